/*
 * Writes scene options, with their nested ground plane, as JSON text and reads them back under the
 * same key names. Reading fills a separate default-built object and copies it to the caller only
 * when every step has succeeded. A key added on one side therefore has to be added on the other,
 * with a matching type.
 */
#include "fbxsceneoptions.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "fbxjsonreader.h"

namespace {

using Json = nlohmann::json;
using Reader = FBxJsonReader;

// Position alone carries the meaning here: red, green, blue, then alpha.
Json ColorJson(const GRxColor& c) { return Json::array({c.red, c.green, c.blue, c.alpha}); }
template <class XYZ>
Json CoordinatesJson(const XYZ& v) {
  return Json::array({v.x, v.y, v.z});
}

}  // namespace

std::string FBxSceneOptions::ToJson() const {
  const GroundPlane& p = m_plane;
  // The library turns a braced list into an object only if each element is a pair starting with a
  // string. One malformed element would silently make the whole value an array.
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
  // Without an indent argument the text is a single line. The library writes a NaN or infinite
  // number as null.
  return json.dump();
}

bool FBxSceneOptions::FromJson(const std::string& text, FBxSceneOptions& options, std::string& reason) {
  Json json;
  if (!FBxParseJsonObject(text, json, reason)) return false;
  // Starts from the defaults, so the caller's options stay untouched through the early returns
  // below.
  FBxSceneOptions read;
  Reader r(json, reason, "");
  // The && chain stops at the first value that cannot be read, and nothing after it is attempted.
  if (!(r.Flag("depthDimming", read.m_depthDimming) && r.Flag("silhouettes", read.m_silhouettes) &&
        r.Color("edgeColor", read.m_edgeColor) && r.Flag("partColorForEdges", read.m_usePartColorForEdge) &&
        r.Integer("hiddenEdgeDimmingPercent", read.m_hiddenEdgeDimmingPercent) &&
        r.Integer("renderingMode", read.m_renderingMode) && r.Integer("projectionType", read.m_projectionType) &&
        r.Flag("groundPlane", read.m_groundPlane) && r.Flag("groundReflection", read.m_groundReflection) &&
        r.Integer("hiddenLinePattern", read.m_hiddenLinePattern) && r.Integer("shadowType", read.m_shadowType) &&
        r.Integer("rayTracing", read.m_rayTracing) && r.Flag("textures", read.m_textures)))
    return false;
  // This section is optional: without it the default ground plane stays. If it is present but not
  // an object, the whole read fails.
  if (auto planeJson = json.find("groundPlaneSettings"); planeJson != json.end()) {
    if (!planeJson->is_object()) {
      reason = "groundPlaneSettings is not an object";
      return false;
    }
    // A reference into the local copy, so plane values read before a failure are discarded along
    // with the rest.
    GroundPlane& p = read.m_plane;
    Reader g(*planeJson, reason, "groundPlaneSettings.");
    // Opacity goes through Fraction, while reflectivity and the blur fall-off are read as plain
    // Real values.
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
  // The only write to the caller's object, reached once both levels have been read.
  options = read;
  return true;
}
