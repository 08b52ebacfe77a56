#include "fbxsceneoptions.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// Reads one optional member into its field; false (with the reason) for a member that does not fit.
class Reader {
 public:
  Reader(const Json& object, std::string& reason, const char* where) : m_object(object), m_reason(reason), m_where(where) {}

  bool Flag(const char* name, bool& field) {
    const Json* value = Find(name);
    if (!value) return m_ok;
    if (!value->is_boolean()) return Fail(name, "a true or false");
    field = value->get<bool>();
    return true;
  }
  template <class T>
  bool Integer(const char* name, T& field) {
    const Json* value = Find(name);
    if (!value) return m_ok;
    if (value->is_number_unsigned()) {
      const auto number = value->get<uint64_t>();
      if (number > static_cast<uint64_t>(std::numeric_limits<T>::max())) return Fail(name, "a number of its range");
      field = static_cast<T>(number);
      return true;
    }
    if (!value->is_number_integer()) return Fail(name, "a whole number");
    const auto number = value->get<int64_t>();
    if (number < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        number > static_cast<int64_t>(std::numeric_limits<T>::max()))
      return Fail(name, "a number of its range");
    field = static_cast<T>(number);
    return true;
  }
  bool Real(const char* name, double& field) {
    const Json* value = Find(name);
    if (!value) return m_ok;
    if (!value->is_number() || !std::isfinite(value->get<double>())) return Fail(name, "a finite number");
    field = value->get<double>();
    return true;
  }
  bool Fraction(const char* name, float& field) {
    double number = field;
    if (!Real(name, number)) return false;
    if (number < 0.0 || number > 1.0) return Fail(name, "a number from 0 to 1");
    field = static_cast<float>(number);
    return true;
  }
  bool Color(const char* name, GRxColor& field) {
    const Json* value = Find(name);
    if (!value) return m_ok;
    if (!value->is_array() || value->size() != 4) return Fail(name, "four channels");
    float channels[4];
    for (size_t i = 0; i < 4; ++i) {
      const Json& channel = (*value)[i];
      if (!channel.is_number()) return Fail(name, "four channels");
      const double number = channel.get<double>();
      if (!(number >= 0.0 && number <= 1.0)) return Fail(name, "channels from 0 to 1");
      channels[i] = static_cast<float>(number);
    }
    field = GRxColor{channels[0], channels[1], channels[2], channels[3]};
    return true;
  }
  template <class XYZ>
  bool Coordinates(const char* name, XYZ& field) {
    const Json* value = Find(name);
    if (!value) return m_ok;
    if (!value->is_array() || value->size() != 3) return Fail(name, "three coordinates");
    double xyz[3];
    for (size_t i = 0; i < 3; ++i) {
      const Json& c = (*value)[i];
      if (!c.is_number() || !std::isfinite(c.get<double>())) return Fail(name, "three finite coordinates");
      xyz[i] = c.get<double>();
    }
    field.x = xyz[0];
    field.y = xyz[1];
    field.z = xyz[2];
    return true;
  }

 private:
  const Json* Find(const char* name) const {
    auto it = m_object.find(name);
    return it == m_object.end() ? nullptr : &*it;
  }
  bool Fail(const char* name, const char* expected) {
    m_ok = false;
    m_reason = std::string(m_where) + name + " is not " + expected;
    return false;
  }

  const Json& m_object;
  std::string& m_reason;
  const char* m_where;
  bool m_ok = true;
};

Json ColorJson(const GRxColor& c) { return Json::array({c.red, c.green, c.blue, c.alpha}); }
template <class XYZ>
Json CoordinatesJson(const XYZ& v) {
  return Json::array({v.x, v.y, v.z});
}

}  // namespace

std::string FBxSceneOptions::ToJson() const {
  const GroundPlane& p = m_plane;
  Json plane = {{"resizeType", p.resizeType},
                {"useColor", p.useColor},
                {"color", ColorJson(p.color)},
                {"displayGrid", p.displayGrid},
                {"offset", p.offset},
                {"minorGridSize", p.minorGridSize},
                {"majorGridSize", p.majorGridSize},
                {"opacity", p.opacity},
                {"origin", CoordinatesJson(p.origin)},
                {"reflectionBlur", p.reflectionBlur},
                {"reflectionBlurFallOff", p.reflectionBlurFallOff},
                {"reflectivity", p.reflectivity},
                {"lowerLeft", CoordinatesJson(p.lowerLeft)},
                {"upperRight", CoordinatesJson(p.upperRight)},
                {"frontDirection", CoordinatesJson(p.frontDirection)},
                {"upDirection", CoordinatesJson(p.upDirection)}};
  Json json = {{"depthDimming", m_depthDimming},
               {"silhouettes", m_silhouettes},
               {"edgeColor", ColorJson(m_edgeColor)},
               {"partColorForEdges", m_usePartColorForEdge},
               {"hiddenEdgeDimmingPercent", m_hiddenEdgeDimmingPercent},
               {"renderingMode", m_renderingMode},
               {"projectionType", m_projectionType},
               {"groundPlane", m_groundPlane},
               {"groundReflection", m_groundReflection},
               {"hiddenLinePattern", m_hiddenLinePattern},
               {"shadowType", m_shadowType},
               {"rayTracing", m_rayTracing},
               {"textures", m_textures},
               {"groundPlaneSettings", std::move(plane)}};
  return json.dump();
}

bool FBxSceneOptions::FromJson(const std::string& text, FBxSceneOptions& options, std::string& reason) {
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    reason = "not a JSON object";
    return false;
  }
  FBxSceneOptions read;
  Reader r(json, reason, "");
  if (!(r.Flag("depthDimming", read.m_depthDimming) && r.Flag("silhouettes", read.m_silhouettes) &&
        r.Color("edgeColor", read.m_edgeColor) && r.Flag("partColorForEdges", read.m_usePartColorForEdge) &&
        r.Integer("hiddenEdgeDimmingPercent", read.m_hiddenEdgeDimmingPercent) &&
        r.Integer("renderingMode", read.m_renderingMode) && r.Integer("projectionType", read.m_projectionType) &&
        r.Flag("groundPlane", read.m_groundPlane) && r.Flag("groundReflection", read.m_groundReflection) &&
        r.Integer("hiddenLinePattern", read.m_hiddenLinePattern) && r.Integer("shadowType", read.m_shadowType) &&
        r.Integer("rayTracing", read.m_rayTracing) && r.Flag("textures", read.m_textures)))
    return false;
  if (auto planeJson = json.find("groundPlaneSettings"); planeJson != json.end()) {
    if (!planeJson->is_object()) {
      reason = "groundPlaneSettings is not an object";
      return false;
    }
    GroundPlane& p = read.m_plane;
    Reader g(*planeJson, reason, "groundPlaneSettings.");
    if (!(g.Integer("resizeType", p.resizeType) && g.Flag("useColor", p.useColor) && g.Color("color", p.color) &&
          g.Flag("displayGrid", p.displayGrid) && g.Real("offset", p.offset) &&
          g.Real("minorGridSize", p.minorGridSize) && g.Integer("majorGridSize", p.majorGridSize) &&
          g.Fraction("opacity", p.opacity) && g.Coordinates("origin", p.origin) &&
          g.Integer("reflectionBlur", p.reflectionBlur) && g.Real("reflectionBlurFallOff", p.reflectionBlurFallOff) &&
          g.Real("reflectivity", p.reflectivity) && g.Coordinates("lowerLeft", p.lowerLeft) &&
          g.Coordinates("upperRight", p.upperRight) && g.Coordinates("frontDirection", p.frontDirection) &&
          g.Coordinates("upDirection", p.upDirection)))
      return false;
  }
  options = read;
  return true;
}
