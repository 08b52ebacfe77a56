// GroundPlaneSettings: the display settings' one child, holding them (and the document) while a
// client holds it; scalar reads from the scene options, every change through a ground plane made
// for the call and handed to the user interface; its geometry in plane and model coordinates.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "docsettings_fixture.h"
#include "fbxmodel.h"
#include "qzcolor.h"
#include "qzobjectsupport.h"
#include "qztest_byname.h"
#include "smxgroundplane.h"

namespace {

using ATL::CComPtr;
using ATL::CComVariant;
using QzDocSettingsTest::SettingsFixture;

// An IDispatch that answers some of the private point roles, each alone or together.
class PointRoles : public IDispatch {
 public:
  // With braces, the members not named keep their defaults: {true} is a native point only, {false,
  // true} the second role only, and {} a plain IDispatch that answers no role. The owned pointer
  // is borrowed, so the object behind it must outlive this one.
  struct Roles {
    bool native = false;
    bool second = false;
    IDispatch* owned = nullptr;  // answers the owner role with this point when set
  };
  PointRoles(Roles roles, BvGePoint3d point) : m_roles(roles), m_point(point) {}

  // Each role is answered by its own member object, but all of them count on this object. A query
  // that finds nothing clears the out value and takes no reference.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch) *ppv = static_cast<IDispatch*>(this);
    if (riid == IID__IQzNativePoint && m_roles.native) *ppv = &m_native;
    if (riid == IID__IQzPoint3d && m_roles.second) *ppv = &m_second;
    if (riid == IID__IQzPointOwner && m_roles.owned) *ppv = &m_owner;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // The tests keep these objects on the stack, so Release only counts and never deletes. The count
  // starts at 1 for the test itself, and Refs() back at 1 after a call means every reference taken
  // was given back.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  ULONG Refs() const { return m_refs; }
  // Returned by the native role's GetPoint when it is a failure code; the second role ignores it.
  HRESULT readFailure = S_OK;

 private:
  // The common IUnknown part of each role. Forwarding to the owner gives every role the same
  // identity and the same count, as COM requires of the interfaces of one object.
  template <class Role>
  struct Face : Role {
    explicit Face(PointRoles* o) : owner(o) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { return owner->QueryInterface(riid, ppv); }
    ULONG STDMETHODCALLTYPE AddRef() override { return owner->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner->Release(); }
    PointRoles* owner;
  };
  struct Native : Face<_IQzNativePoint> {
    using Face::Face;
    HRESULT STDMETHODCALLTYPE GetPoint(BvGePoint3d* point) override {
      // Fails before writing, so the caller's point stays as it was.
      if (FAILED(owner->readFailure)) return owner->readFailure;
      *point = owner->m_point;
      return S_OK;
    }
  };
  struct Second : Face<_IQzPoint3d> {
    using Face::Face;
    HRESULT STDMETHODCALLTYPE GetPoint(BvGePoint3d* point) override {
      *point = owner->m_point;
      return S_OK;
    }
  };
  struct Owner : Face<_IQzPointOwner> {
    using Face::Face;
    // The caller gets a reference of its own, as with any COM out value. The pointer needs no null
    // check because QueryInterface hands this role out only when an owned point is set.
    HRESULT STDMETHODCALLTYPE get_Point(IDispatch** point) override {
      *point = owner->m_roles.owned;
      (*point)->AddRef();
      return S_OK;
    }
  };

  Roles m_roles;
  BvGePoint3d m_point;
  ULONG m_refs = 1;
  Native m_native{this};
  Second m_second{this};
  Owner m_owner{this};
};

// Tests set the stored values behind the object's back with StorePlane, call the object, and then
// look at what was stored and at how many ground planes reached the user interface.
class GroundPlane : public SettingsFixture {
 protected:
  CComPtr<GroundPlaneSettings> PlaneOf(DisplaySettings* settings) {
    CComPtr<GroundPlaneSettings> plane;
    EXPECT_EQ(S_OK, settings->get_GroundPlaneSettings(&plane));
    return plane;
  }
  FBxSceneOptions::GroundPlane StoredPlane() { return Stored().GetGroundPlane(); }
  // Reads the whole options, replaces the ground plane and writes them back, so the document's
  // other display options stay as they are.
  void StorePlane(const FBxSceneOptions::GroundPlane& plane) {
    FBxSceneOptions options = Stored();
    options.SetGroundPlane(plane);
    Store(options);
  }
  // The list only grows while a test runs, so tests compare the count before and after a call
  // rather than its absolute value.
  size_t PlaneApplies() const { return ui_.AppliedGroundPlanes().size(); }
  static BvGePoint3d Read(Point* point) {
    BvGePoint3d p;
    EXPECT_EQ(S_OK, point->get_X(&p.x));
    EXPECT_EQ(S_OK, point->get_Y(&p.y));
    EXPECT_EQ(S_OK, point->get_Z(&p.z));
    return p;
  }
  // Projection and the change between plane and model coordinates are floating-point work, hence a
  // tolerance in place of equality.
  static void ExpectNear(const BvGePoint3d& want, const BvGePoint3d& got, const char* what) {
    EXPECT_NEAR(want.x, got.x, 1e-9) << what;
    EXPECT_NEAR(want.y, got.y, 1e-9) << what;
    EXPECT_NEAR(want.z, got.z, 1e-9) << what;
  }
};

TEST_F(GroundPlane, HeldAloneItKeepsTheDisplaySettingsAndTheDocument) {
  Document* document = Doc();
  const ULONG base = RefsOf(document);
  CComPtr<DisplaySettings> settings = SettingsOf(document);
  EXPECT_EQ(base + 1, RefsOf(document));
  // A raw pointer, so that the test can add and release references by hand and see each step.
  GroundPlaneSettings* plane = nullptr;
  ASSERT_EQ(S_OK, settings->get_GroundPlaneSettings(&plane));
  CComPtr<GroundPlaneSettings> again = PlaneOf(settings);
  EXPECT_EQ(plane, again.p) << "one child for the parent's life";
  again.Release();
  // Two AddRefs, then two Releases. The document's count stays at base + 1 throughout: however
  // many clients hold the plane, they add nothing to the one reference the settings keep on the
  // document.
  const std::vector<std::pair<bool, ULONG>> steps = {{true, base + 1}, {true, base + 1}, {false, base + 1},
                                                     {false, base + 1}};
  for (size_t i = 0; i < steps.size(); ++i) {
    steps[i].first ? plane->AddRef() : plane->Release();
    EXPECT_EQ(steps[i].second, RefsOf(document)) << "step " << i;
  }
  // The plane's last reference now carries the settings, and through them the document. If the
  // child did not hold its parent, the count would already fall to base here.
  settings.Release();
  EXPECT_EQ(base + 1, RefsOf(document)) << "the plane holds the settings, they the document";
  plane->Release();
  EXPECT_EQ(base, RefsOf(document));

  // Only the plane left to the client: settings and document stay until it goes, then all three go.
  settings = SettingsOf(document);
  ASSERT_EQ(S_OK, settings->get_GroundPlaneSettings(&plane));
  settings.Release();
  // Taken while the plane, the settings and the document all live, so the count after the last
  // release must be three lower.
  const auto alive = QzControl::Counter("api.objects").load();
  ReleaseDocuments();
  LONG major = 0;
  EXPECT_EQ(S_OK, plane->get_MajorGridSize(&major));
  ObjectTypeEnum type{};
  EXPECT_EQ(S_OK, plane->get_Type(&type));
  EXPECT_EQ(0x03019800, type);
  void* support = reinterpret_cast<void*>(0x1);
  // This child does not answer the object support interface, and the failed query must still clear
  // the out value.
  EXPECT_EQ(E_NOINTERFACE, plane->QueryInterface(IID__IQzObjectSupport, &support));
  EXPECT_EQ(nullptr, support);
  plane->Release();
  EXPECT_EQ(alive - 3, QzControl::Counter("api.objects").load());
}

// One property call over known stored values: stored edits a set of defaults, applies is the
// number of ground planes the call should hand to the user interface, and after looks at the
// stored result, or is null when the row has nothing to add.
struct Case {
  const char* name;
  std::function<void(FBxSceneOptions::GroundPlane&)> stored;
  std::function<HRESULT(GroundPlaneSettings*)> call;
  HRESULT result;
  size_t applies;
  std::function<bool(const FBxSceneOptions::GroundPlane&)> after;
};

TEST_F(GroundPlane, PropertiesByTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const auto none = [](FBxSceneOptions::GroundPlane&) {};
  const auto major = [](LONG v) { return [v](GroundPlaneSettings* g) { return g->put_MajorGridSize(v); }; };
  const auto opacity = [](double v) { return [v](GroundPlaneSettings* g) { return g->put_Opacity(v); }; };
  const auto blur = [](double v) { return [v](GroundPlaneSettings* g) { return g->put_ReflectionBlur(v); }; };
  // Folds the value check into the result: a wrong value comes back as E_UNEXPECTED, which matches
  // no row, so reads fit in the same table as puts.
  const auto readBlur = [](double want) {
    return [want](GroundPlaneSettings* g) {
      double v = -1;
      const HRESULT hr = g->get_ReflectionBlur(&v);
      return v == want ? hr : E_UNEXPECTED;
    };
  };
  // The rows rest on the defaults: major grid 10, opacity 0.5, blur 20 percent, reflectivity 0.3,
  // resize type 1. Putting the value already stored succeeds without an apply. Blur is a fraction
  // outside and a whole percent inside: 0.555 gives 55.5 and stores 55, while 0.29 times 100 is
  // just under 29 in binary and must still store 29. The row with 1.0 over a stored 1 fails if the
  // fraction is compared with the percent, since 1.0 means 100.
  const std::vector<Case> cases = {
      {"major 1", none, major(1), S_OK, 1, [](const auto& p) { return p.majorGridSize == 1; }},
      {"major 512", none, major(512), S_OK, 1, [](const auto& p) { return p.majorGridSize == 512; }},
      {"major 0", none, major(0), E_INVALIDARG, 0, [](const auto& p) { return p.majorGridSize == 10; }},
      {"major 513", none, major(513), E_INVALIDARG, 0, nullptr},
      {"major unchanged", none, major(10), S_OK, 0, nullptr},
      {"opacity -0.01", none, opacity(-0.01), E_INVALIDARG, 0, nullptr},
      {"opacity 0", none, opacity(0.0), S_OK, 1, [](const auto& p) { return p.opacity == 0.0f; }},
      {"opacity 1", none, opacity(1.0), S_OK, 1, [](const auto& p) { return p.opacity == 1.0f; }},
      {"opacity NaN", none, opacity(nan), E_INVALIDARG, 0, [](const auto& p) { return p.opacity == 0.5f; }},
      {"blur 0.555 stores 55", none, blur(0.555), S_OK, 1, [](const auto& p) { return p.reflectionBlur == 55; }},
      {"blur reads 0.55", [](auto& p) { p.reflectionBlur = 55; }, readBlur(0.55), S_OK, 0, nullptr},
      {"blur 1.0 over 1", [](auto& p) { p.reflectionBlur = 1; }, blur(1.0), S_OK, 1,
       [](const auto& p) { return p.reflectionBlur == 100; }},
      {"blur 0.29 stores 29", none, blur(0.29), S_OK, 1, [](const auto& p) { return p.reflectionBlur == 29; }},
      {"blur NaN", none, blur(nan), E_INVALIDARG, 0, [](const auto& p) { return p.reflectionBlur == 20; }},
      {"blur infinite", none, blur(inf), E_INVALIDARG, 0, nullptr},
      {"fall-off NaN", none, [nan](GroundPlaneSettings* g) { return g->put_ReflectionBlurFallOff(nan); }, E_INVALIDARG,
       0, nullptr},
      {"reflectivity NaN", none, [nan](GroundPlaneSettings* g) { return g->put_Reflectivity(nan); }, E_INVALIDARG, 0,
       nullptr},
      {"reflectivity unchanged", none, [](GroundPlaneSettings* g) { return g->put_Reflectivity(0.3); }, S_OK, 0,
       nullptr},
      {"reflectivity 0.29", none, [](GroundPlaneSettings* g) { return g->put_Reflectivity(0.29); }, S_OK, 1,
       [](const auto& p) { return p.reflectivity == 0.29; }},
      {"resize true over 2", [](auto& p) { p.resizeType = 2; },
       [](GroundPlaneSettings* g) { return g->put_ResizeType(VARIANT_TRUE); }, S_OK, 1,
       [](const auto& p) { return p.resizeType == 1; }},
      {"resize true over 1", none, [](GroundPlaneSettings* g) { return g->put_ResizeType(VARIANT_TRUE); }, S_OK, 0,
       nullptr},
      {"offset has no range", none, [](GroundPlaneSettings* g) { return g->put_Offset(-1e6); }, S_OK, 1,
       [](const auto& p) { return p.offset == -1e6; }},
      {"plane colour null while not used", [](auto& p) { p.color = GRxColor{1, 0, 0, 1}; },
       [](GroundPlaneSettings* g) {
         // The stored colour is set but not in use, so the right answer is success with a null
         // colour. Any colour object returned turns the result into a failure.
         CComPtr<Color> color;
         const HRESULT hr = g->get_PlaneColor(&color);
         return color ? E_UNEXPECTED : hr;
       },
       S_OK, 0, nullptr},
      {"grid off", none, [](GroundPlaneSettings* g) { return g->put_DisplayGrid(VARIANT_FALSE); }, S_OK, 1,
       [](const auto& p) { return !p.displayGrid; }},
  };
  CComPtr<DisplaySettings> settings = SettingsOf(Doc());
  CComPtr<GroundPlaneSettings> plane = PlaneOf(settings);
  for (const Case& c : cases) {
    // Fresh defaults for each row, so that no row depends on what an earlier one stored.
    FBxSceneOptions::GroundPlane values;
    c.stored(values);
    StorePlane(values);
    const size_t before = PlaneApplies();
    EXPECT_EQ(c.result, c.call(plane)) << c.name;
    EXPECT_EQ(c.applies, PlaneApplies() - before) << c.name;
    if (c.result == E_INVALIDARG) {
      EXPECT_EQ(0, TakeReads()) << c.name << ": refused before the document is read";
    }
    if (c.after) {
      EXPECT_TRUE(c.after(StoredPlane())) << c.name;
    }
  }
}

// The percent of a stored fraction: whole numbers kept from rounding away; a file's reflectivity
// far outside 0 to 1 still has one (the nearer end of the range).
TEST(GroundPlaneValues, EveryFractionHasAPercent) {
  // The percent is cut toward zero: 0.555 gives 55 and -0.005 gives 0, while 0.29 is kept from
  // falling to 28. 3e7 would be 3e9 percent, above the int32_t maximum of 2147483647, so it takes
  // that end of the range; converting such a double directly is undefined in C++. NaN has no
  // nearer end and gives 0.
  const struct {
    double fraction;
    int32_t percent;
  } rows[] = {
      {0.29, 29}, {0.555, 55}, {1.0, 100}, {0.0, 0}, {-0.005, 0}, {-0.29, -29}, {5.0, 500},
      {3e7, std::numeric_limits<int32_t>::max()}, {1e300, std::numeric_limits<int32_t>::max()},
      {-3e7, std::numeric_limits<int32_t>::min()}, {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& row : rows) EXPECT_EQ(row.percent, SMxFractionToPercent(row.fraction)) << row.fraction;
  // Made from such stored values, the ground plane keeps the fraction it was not asked to change.
  FBxSceneOptions::GroundPlane values;
  // The limited percent must not flow back into the stored values: Reflectance() reports the
  // maximum while the fraction remains 3e7.
  values.reflectivity = 3e7;
  SMxGroundPlane plane(values);
  EXPECT_EQ(std::numeric_limits<int32_t>::max(), plane.Reflectance());
  EXPECT_EQ(3e7, plane.Values().reflectivity);
}

TEST_F(GroundPlane, PlaneColourNeedsTheUserInterface) {
  CComPtr<GroundPlaneSettings> plane = PlaneOf(SettingsOf(Doc()));
  CComPtr<Color> grey;
  ASSERT_EQ(S_OK, CQzColor::Create(128, 128, 128, 1.0, &grey));
  ASSERT_EQ(S_OK, plane->put_PlaneColor(grey));
  EXPECT_TRUE(StoredPlane().useColor);
  CComPtr<Color> read;
  ASSERT_EQ(S_OK, plane->get_PlaneColor(&read));
  ASSERT_TRUE(read);
  const size_t applies = PlaneApplies();
  // The colour survives the trip out and back exactly, so it compares equal and nothing is
  // applied.
  EXPECT_EQ(S_OK, plane->put_PlaneColor(read)) << "the colour read, put back";
  EXPECT_EQ(applies, PlaneApplies());
  // A null object put by reference is how a late-bound client clears the colour; it turns the use
  // of the colour off.
  ASSERT_EQ(S_OK, QzTest::ByName(CComQIPtr<IDispatch>(plane), L"PlaneColor", DISPATCH_PROPERTYPUTREF,
                                 {CComVariant(static_cast<IDispatch*>(nullptr))}));
  EXPECT_FALSE(StoredPlane().useColor);
  ui_.Uninstall();
  // The colour is already off, so this changes nothing, yet it fails without the user interface.
  // The grid size differs: 64 is a change and fails, but 10 is the stored value and succeeds,
  // because that put finds nothing to change before it needs the interface.
  EXPECT_EQ(E_FAIL, plane->put_PlaneColor(nullptr)) << "unchanged, and still refused";
  EXPECT_EQ(E_FAIL, plane->put_MajorGridSize(64));
  EXPECT_EQ(S_OK, plane->put_MajorGridSize(10));
}

// Both colour puts keep what a client's own Color answers as the stored alpha: an opacity the
// scene options cannot hold would leave every setting of the document unreadable (and a file saved
// with it would not open), so both refuse it after reading the colour.
TEST_F(GroundPlane, ColourPutsRefuseAnOpacityTheOptionsCannotKeep) {
  CComPtr<DisplaySettings> settings = SettingsOf(Doc());
  CComPtr<GroundPlaneSettings> plane = PlaneOf(settings);
  // Two setters on two objects that must keep the same rule, run over the same rows.
  struct Put {
    const char* name;
    std::function<HRESULT(Color*)> put;
  };
  const Put puts[] = {
      {"EdgeColor", [&](Color* c) { return settings->put_EdgeColor(c); }},
      {"PlaneColor", [&](Color* c) { return plane->put_PlaneColor(c); }},
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    double opacity;
    HRESULT result;
  };
  // The last values before the accepted ones sit just outside the range. The check must be made on
  // the double: -1e-300 becomes negative zero as a float, which compares equal to 0 and would pass
  // if the value were narrowed first.
  const Row rows[] = {
      {1.5, E_INVALIDARG},     {-0.1, E_INVALIDARG}, {nan, E_INVALIDARG},   {inf, E_INVALIDARG},
      {-inf, E_INVALIDARG},    {1e300, E_INVALIDARG}, {1.0000001, E_INVALIDARG}, {-1e-300, E_INVALIDARG},
      {0.0, S_OK},             {1.0, S_OK},
  };
  for (const Put& p : puts) {
    for (const Row& row : rows) {
      StorePlane({});
      FBxSceneOptions plain = Stored();
      // Sets a known start in which the edges use the part colour, so putting an edge colour is a
      // real change. The copy in plain is what a refused put must leave untouched.
      plain.UsePartColorForEdge(true);
      Store(plain);
      CComPtr<Color> color;
      // The colour object itself accepts an opacity outside 0 to 1, so the range has to be checked
      // by the puts.
      ASSERT_EQ(S_OK, CQzColor::Create(10, 20, 30, row.opacity, &color));
      // The two puts are applied by different routes. The sum of both counts lets one check cover
      // them and also catches an apply by the wrong route.
      const size_t applies = Applies() + PlaneApplies();
      // Drops the entries made while the row was set up, so anything found below comes from the
      // put or from the read after it.
      QzControl::ClearLog("sceneoptions");
      EXPECT_EQ(row.result, p.put(color)) << p.name << " " << row.opacity;
      EXPECT_EQ(SUCCEEDED(row.result) ? 1u : 0u, Applies() + PlaneApplies() - applies) << p.name << " " << row.opacity;
      // Read as the document reads them: a value that no longer reads is logged.
      const FBxSceneOptions now = Manager()->GetSceneOptions();
      for (const std::string& entry : QzControl::LogEntries("sceneoptions"))
        EXPECT_EQ(std::string::npos, entry.find("unreadable")) << p.name << " " << row.opacity << ": " << entry;
      QzControl::ClearLog("sceneoptions");
      if (FAILED(row.result)) {
        EXPECT_EQ(plain, now) << p.name << " " << row.opacity;
        continue;
      }
      // The options keep alpha as a float, so the expected value is narrowed in the same way
      // before the comparison.
      EXPECT_EQ(static_cast<float>(row.opacity),
                std::string(p.name) == "EdgeColor" ? now.EdgeColor().alpha : now.GetGroundPlaneColor().alpha)
          << p.name;
    }
  }
}

// Offset and MinorGridSize have no range, and a point may lie anywhere; but a number that is not
// finite cannot be kept: handed on, it would leave the document's scene options unreadable (every
// display and ground-plane setting back at its default, a file saved with them refused).
TEST_F(GroundPlane, ValuesTheOptionsCannotKeepAreRefused) {
  CComPtr<GroundPlaneSettings> plane = PlaneOf(SettingsOf(Doc()));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const auto offset = [](double v) { return [v](GroundPlaneSettings* g) { return g->put_Offset(v); }; };
  const auto minor = [](double v) { return [v](GroundPlaneSettings* g) { return g->put_MinorGridSize(v); }; };
  // The point lives on the stack for the length of the call, so the setter has to take its
  // coordinates and not keep the object.
  const auto origin = [](BvGePoint3d p) {
    return [p](GroundPlaneSettings* g) {
      PointRoles point({true}, p);
      return g->put_Origin(&point);
    };
  };
  const auto extents = [](BvGePoint3d a, BvGePoint3d b) {
    return [a, b](GroundPlaneSettings* g) {
      PointRoles first({true}, a), second({true}, b);
      return g->SetExtents(&first, &second);
    };
  };
  struct Row {
    const char* name;
    std::function<HRESULT(GroundPlaneSettings*)> call;
    HRESULT result;
  };
  // Finite corners are not enough for the extents. From -1.5e308 to 1.5e308 is 3e308, beyond the
  // largest double of about 1.8e308, so a midpoint worked out from that distance is no longer
  // finite and the put is refused.
  const Row rows[] = {
      {"offset NaN", offset(nan), E_INVALIDARG},
      {"offset infinite", offset(inf), E_INVALIDARG},
      {"offset -infinite", offset(-inf), E_INVALIDARG},
      {"offset huge but finite", offset(1e300), S_OK},
      {"minor grid NaN", minor(nan), E_INVALIDARG},
      {"minor grid infinite", minor(inf), E_INVALIDARG},
      {"origin with a NaN", origin({nan, 0, 0}), E_INVALIDARG},
      {"origin with an infinity", origin({0, -inf, 0}), E_INVALIDARG},
      {"origin far but finite", origin({1e300, 0, 0}), S_OK},
      {"extents with a NaN corner", extents({0, 0, 0}, {1, nan, 0}), E_INVALIDARG},
      {"extents whose midpoint overflows", extents({-1.5e308, 0, 0}, {1.5e308, 0, 0}), E_INVALIDARG},
  };
  for (const Row& row : rows) {
    FBxSceneOptions::GroundPlane values;
    // SetExtents refuses a plane that resizes itself with E_FAIL, which would hide the
    // E_INVALIDARG these rows look for.
    values.resizeType = 0;
    StorePlane(values);
    // Kept as read back from the document, so a refused call can be compared with the whole of the
    // options and not just the ground plane.
    const FBxSceneOptions kept = Stored();
    const size_t applies = PlaneApplies();
    EXPECT_EQ(row.result, row.call(plane)) << row.name;
    EXPECT_EQ(SUCCEEDED(row.result) ? 1u : 0u, PlaneApplies() - applies) << row.name;
    QzControl::ClearLog("sceneoptions");
    const FBxSceneOptions now = Manager()->GetSceneOptions();
    for (const std::string& entry : QzControl::LogEntries("sceneoptions"))
      EXPECT_EQ(std::string::npos, entry.find("unreadable")) << row.name << ": " << entry;
    QzControl::ClearLog("sceneoptions");
    if (FAILED(row.result)) {
      EXPECT_EQ(kept, now) << row.name;
    }
  }
}

TEST_F(GroundPlane, ExtentsInPlaneAndModelCoordinates) {
  CComPtr<GroundPlaneSettings> plane = PlaneOf(SettingsOf(Doc()));
  FBxSceneOptions::GroundPlane values;
  values.resizeType = 0;
  StorePlane(values);
  // The default plane is z = 0, so the heights 5 and -3 drop out. That leaves (0,0,0) and (4,2,0),
  // whose midpoint (2,1,0) becomes the origin.
  PointRoles a({true}, {0, 0, 5}), b({true}, {4, 2, -3});
  ASSERT_EQ(S_OK, plane->SetExtents(&a, &b));
  ExpectNear({2, 1, 0}, StoredPlane().origin, "the origin at the projected midpoint");
  CComPtr<Point> first, second;
  // The corners come back as given and not sorted: the second argument of SetExtents is the first
  // result here, and the first argument the second.
  ASSERT_EQ(S_OK, plane->GetExtents(&first, &second));
  ExpectNear({4, 2, 0}, Read(first), "upper right first: B projected");
  ExpectNear({0, 0, 0}, Read(second), "then lower left: A projected");
  // GetExtents writes through the address of the pointer, and CComPtr expects to be empty when its
  // address is taken; a point still held would be overwritten and leaked.
  first.Release();
  second.Release();
  EXPECT_EQ(1u, a.Refs());

  // A plane standing on its side: corners come back in model coordinates all the same.
  values = StoredPlane();
  // Up along x with the origin at x = 3 makes the plane x = 3. Projection then replaces only x:
  // (7,-1,-1) becomes (3,-1,-1) and (-5,1,1) becomes (3,1,1).
  values.upDirection = {1, 0, 0};
  values.frontDirection = {0, 0, 1};
  values.origin = {3, 0, 0};
  StorePlane(values);
  PointRoles c({true}, {7, -1, -1}), d({true}, {-5, 1, 1});
  ASSERT_EQ(S_OK, plane->SetExtents(&c, &d));
  ASSERT_EQ(S_OK, plane->GetExtents(&first, &second));
  ExpectNear({3, 1, 1}, Read(first), "B on the plane x = 3");
  ExpectNear({3, -1, -1}, Read(second), "A on the plane x = 3");
  first.Release();
  second.Release();

  // Refusals: a resizing plane, an argument without the native point, a failing point read.
  const size_t applies = PlaneApplies();
  values.resizeType = 1;
  StorePlane(values);
  EXPECT_EQ(E_FAIL, plane->SetExtents(&c, &d));
  values.resizeType = 0;
  StorePlane(values);
  // SetExtents wants the native role and nothing else, unlike the Origin put, which also accepts
  // the second role.
  PointRoles secondOnly({false, true}, {1, 1, 1});
  EXPECT_EQ(E_FAIL, plane->SetExtents(&c, &secondOnly));
  // The code of a failing point read is passed on unchanged, not turned into E_FAIL.
  c.readFailure = E_ACCESSDENIED;
  EXPECT_EQ(E_ACCESSDENIED, plane->SetExtents(&c, &d));
  EXPECT_EQ(E_INVALIDARG, plane->SetExtents(nullptr, &d));
  EXPECT_EQ(applies, PlaneApplies());
  Point* untouched = reinterpret_cast<Point*>(0x1);
  EXPECT_EQ(E_INVALIDARG, plane->GetExtents(nullptr, &untouched));
}

TEST_F(GroundPlane, GetExtentsLeavesBothOutsNullWhenTheSecondPointFails) {
  CComPtr<GroundPlaneSettings> plane = PlaneOf(SettingsOf(Doc()));
  // The first point is created and only the second fails, which is the case where a finished
  // result has to be given back.
  QzControl::FailNth("TransientGeometry.CreatePoint", 2, E_OUTOFMEMORY);
  // Non-null markers: finding null in both shows that the call cleared them, including the one it
  // had already made a point for.
  Point* first = reinterpret_cast<Point*>(0x1);
  Point* second = reinterpret_cast<Point*>(0x1);
  const auto points = QzControl::Counter("qzutil.objects").load();
  EXPECT_EQ(E_OUTOFMEMORY, plane->GetExtents(&first, &second));
  EXPECT_EQ(nullptr, first);
  EXPECT_EQ(nullptr, second);
  EXPECT_EQ(points, QzControl::Counter("qzutil.objects").load()) << "the first point went again";
}

TEST_F(GroundPlane, OriginPutByRole) {
  CComPtr<GroundPlaneSettings> plane = PlaneOf(SettingsOf(Doc()));
  // The coordinates tell where the origin came from: (1,2,3) is the owner's point, (4,5,6) the
  // argument's own. The plain owned point answers no role, so its (9,9,9) must never appear.
  PointRoles ownedNative({true}, {1, 2, 3});
  PointRoles ownedPlain({}, {9, 9, 9});
  struct Row {
    const char* name;
    PointRoles::Roles roles;
    HRESULT result;
    BvGePoint3d origin;
  };
  // The owner role is asked first and its point must be native. If it is not, only the argument's
  // second role is tried: the row with a native argument and a plain owned point is refused,
  // although the same argument without an owner is accepted.
  const Row rows[] = {
      {"native point", {true, false, nullptr}, S_OK, {4, 5, 6}},
      {"second role alone", {false, true, nullptr}, S_OK, {4, 5, 6}},
      {"owner of a native point", {false, false, &ownedNative}, S_OK, {1, 2, 3}},
      {"owner first, before the argument's own point", {true, true, &ownedNative}, S_OK, {1, 2, 3}},
      {"owner of a plain point falls to the second role", {false, true, &ownedPlain}, S_OK, {4, 5, 6}},
      {"owner of a plain point, no second role", {true, false, &ownedPlain}, E_INVALIDARG, {}},
      {"no role", {}, E_INVALIDARG, {}},
  };
  for (const Row& row : rows) {
    // Back to the default origin, so that each accepted row is a change and counts one apply.
    StorePlane({});
    PointRoles value(row.roles, {4, 5, 6});
    const size_t applies = PlaneApplies();
    EXPECT_EQ(row.result, plane->put_Origin(&value)) << row.name;
    EXPECT_EQ(SUCCEEDED(row.result) ? 1u : 0u, PlaneApplies() - applies) << row.name;
    if (SUCCEEDED(row.result)) ExpectNear(row.origin, StoredPlane().origin, row.name);
    // The setter queries up to three roles, and on every path, refusals included, it must give
    // back what it took.
    EXPECT_EQ(1u, value.Refs()) << row.name;
  }
  EXPECT_EQ(1u, ownedNative.Refs());
  EXPECT_EQ(E_INVALIDARG, plane->put_Origin(nullptr));
}

TEST_F(GroundPlane, GeometricReads) {
  CComPtr<DisplaySettings> settings = SettingsOf(Doc());
  CComPtr<GroundPlaneSettings> plane = PlaneOf(settings);
  FBxSceneOptions::GroundPlane values;
  values.origin = {1.5, 2, -3};
  // The length 2 is deliberate: the Plane get returns a unit normal with z = 1, while the
  // UpDirection get further down returns the stored vector with z = 2.
  values.upDirection = {0, 0, 2};
  StorePlane(values);
  CComPtr<Plane> geometry;
  ASSERT_EQ(S_OK, plane->get_Plane(&geometry));
  CComPtr<Point> root;
  CComPtr<Vector> normal;
  ASSERT_EQ(S_OK, geometry->get_RootPoint(&root));
  ASSERT_EQ(S_OK, geometry->get_Normal(&normal));
  ExpectNear({1.5, 2, -3}, Read(root), "the plane through the origin");
  double z = 0;
  ASSERT_EQ(S_OK, normal->get_Z(&z));
  EXPECT_DOUBLE_EQ(1.0, z) << "along the up direction";

  // Late-bound, as a script chains them.
  CComVariant origin, x;
  ASSERT_EQ(S_OK, QzTest::ByName(CComQIPtr<IDispatch>(plane), L"Origin", DISPATCH_PROPERTYGET, {}, &origin));
  ASSERT_EQ(S_OK, QzTest::ByName(origin.pdispVal, L"X", DISPATCH_PROPERTYGET, {}, &x));
  // The dispatch result carries a Point object, and its X is read from that object by a second
  // late-bound call.
  EXPECT_EQ(1.5, x.dblVal);
  CComVariant up, upZ;
  ASSERT_EQ(S_OK, QzTest::ByName(CComQIPtr<IDispatch>(plane), L"UpDirection", DISPATCH_PROPERTYGET, {}, &up));
  ASSERT_EQ(S_OK, QzTest::ByName(up.pdispVal, L"Z", DISPATCH_PROPERTYGET, {}, &upZ));
  EXPECT_EQ(2.0, upZ.dblVal);
  CComVariant type;
  ASSERT_EQ(S_OK, QzTest::ByName(CComQIPtr<IDispatch>(settings), L"GroundPlaneSettings", DISPATCH_PROPERTYGET, {},
                                 &type));
  // The origin a client holds is a point the geometry factory made: put back, it is taken as is.
  ASSERT_EQ(S_OK, QzTest::ByName(CComQIPtr<IDispatch>(plane), L"Origin", DISPATCH_PROPERTYPUTREF, {origin}));
  ExpectNear({1.5, 2, -3}, StoredPlane().origin, "the origin put back");

  // The directions come from the factory made by class id.
  QzControl::FailNext("QzUtil::CoCreateInstance", 1, E_NOINTERFACE);
  CComPtr<Vector> front;
  EXPECT_EQ(E_FAIL, plane->get_FrontDirection(&front));
  EXPECT_EQ(nullptr, front.p);
  ASSERT_EQ(S_OK, plane->get_FrontDirection(&front));
  double y = 0;
  ASSERT_EQ(S_OK, front->get_Y(&y));
  // The test stored no front direction, so this is the default, pointing along negative y.
  EXPECT_EQ(-1.0, y);
}

TEST_F(GroundPlane, ResizingPlanesFitTheModelsRange) {
  RSeDatabase* database = Scene()->GetRSeDb();
  FBxModel* model = FBxModel::Of(database);
  RDxBody* body = model->AddBody(L"Solid1");
  // Both plane axes run against the model's, so the ends change places: x from -2 to 6 becomes -6
  // to 2, and y from -1 to 3 becomes -3 to 1. The z range does not count in the plane.
  ASSERT_TRUE(model->SetBodyRange(body, {-2, -1, 0}, {6, 3, 4}));
  // A body without a range must not affect the fit, for example by adding an empty box at the
  // origin.
  model->AddBody(L"NoRange");
  // The lower x of 1 is above the upper x of 0, so the range is refused. The fit below still
  // matches the earlier one, so the refusal did not disturb it.
  EXPECT_FALSE(model->SetBodyRange(body, {1, 0, 0}, {0, 1, 1}));
  CComPtr<GroundPlaneSettings> plane = PlaneOf(SettingsOf(Doc()));
  ASSERT_EQ(S_OK, plane->put_MajorGridSize(20));  // a change: the plane made for it is fitted
  const FBxSceneOptions::GroundPlane fitted = StoredPlane();
  // Plane x runs along front x up = (0,-1,0) x (0,0,1) = (-1,0,0), y along front (0,-1,0).
  ExpectNear({-6, -3, 0}, fitted.lowerLeft, "the range's lower left in the plane");
  ExpectNear({2, 1, 0}, fitted.upperRight, "the range's upper right in the plane");
}

TEST_F(GroundPlane, FailuresChangeNothing) {
  CComPtr<DisplaySettings> settings = SettingsOf(Doc());
  CComPtr<GroundPlaneSettings> plane = PlaneOf(settings);
  const ULONG documentRefs = RefsOf(Doc());
  // The fault point and its code, with the results expected of a put that changes a value and of
  // the Plane get.
  struct Row {
    const char* name;
    const char* point;
    int32_t code;
    HRESULT put;    // MajorGridSize = 64
    HRESULT plane;  // the Plane get
  };
  // The first four services are needed to make a ground plane, which both calls do, and any
  // failure there becomes E_FAIL. Transient geometry is needed only to build the returned Plane,
  // so the put does not notice it and the get passes its code on.
  const Row rows[] = {
      {"GetSceneDoc", "CQzApiDocument.GetSceneDoc", E_ACCESSDENIED, E_FAIL, E_FAIL},
      {"graphics factory", "CQzApiDocument.GetGraphicsPvtFactory", E_ACCESSDENIED, E_FAIL, E_FAIL},
      {"range box", "CQzApiDocument.ComputeRangeBox", E_ACCESSDENIED, E_FAIL, E_FAIL},
      {"styles manager", "FWxSceneDoc.GetLocalStylesManager", 0, E_FAIL, E_FAIL},
      {"transient geometry", "CQzApiDocument.GetTransientGeomPvtFactory", E_ACCESSDENIED, S_OK, E_ACCESSDENIED},
  };
  for (const Row& row : rows) {
    // Restores the grid size of 10, so that 64 is a change in every row. An unchanged value would
    // succeed without making a plane and never meet the fault.
    StorePlane({});
    QzControl::FailNext(row.point, 1, row.code);
    const size_t applies = PlaneApplies();
    EXPECT_EQ(row.put, plane->put_MajorGridSize(64)) << row.name;
    EXPECT_EQ(SUCCEEDED(row.put) ? 1u : 0u, PlaneApplies() - applies) << row.name;
    // Armed again because each fault is good for one call and the put may have used it.
    QzControl::FailNext(row.point, 1, row.code);
    CComPtr<Plane> geometry;
    EXPECT_EQ(row.plane, plane->get_Plane(&geometry)) << row.name;
    EXPECT_EQ(nullptr, geometry.p) << row.name;
    QzControl::ResetFaults();
    // A call that stops halfway must not leave a reference on the document behind.
    EXPECT_EQ(documentRefs, RefsOf(Doc())) << row.name;
  }
  // A getter passes GetSceneDoc's code on; a refusal of the user interface is the answer.
  QzControl::FailNext("CQzApiDocument.GetSceneDoc", 1, E_ACCESSDENIED);
  LONG major = 0;
  // A plain getter passes the code through, whereas the put in the first row above turns the same
  // failure into E_FAIL.
  EXPECT_EQ(E_ACCESSDENIED, plane->get_MajorGridSize(&major));
  StorePlane({});
  ui_.SetResult(29, E_ABORT);
  // The put does not store the value itself but relies on the user interface to apply the plane,
  // so a refusal there leaves the old 10 in place.
  EXPECT_EQ(E_ABORT, plane->put_MajorGridSize(64));
  ASSERT_EQ(S_OK, plane->get_MajorGridSize(&major));
  EXPECT_EQ(10, major) << "the old value";
}

}  // namespace
