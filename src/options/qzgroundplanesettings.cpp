/*
 * Reads and changes one document's ground plane on behalf of automation clients. Getters of stored
 * values convert a field of the scene options, while geometric answers other than the origin come
 * from a temporary plane built by MakeGroundPlane. A setter builds such a plane, edits it and
 * gives the whole of it to HandOver, which refuses numbers that are not finite before it calls the
 * user interface. ChangePlane runs this sequence for the plain setters and SetExtents; the colour
 * and origin setters write it out because their steps differ. No plane outlives its call.
 */
#include "qzgroundplanesettings.h"

#include <atlcomcli.h>

#include <cmath>
#include <vector>

#include <fbxlocalstylesmanager.h>
#include <fbxsceneoptions.h>
#include <fwxscenedoc.h>
#include <qzcolor.h>
#include <qzcomponentobjects.h>
#include <qzfilerefutil.h>
#include <qzutil.h>
#include <smxgroundplane.h>

#include "apiresult.h"
#include "qzdisplaysettings.h"
#include "qzoptionpattern.h"

using QzOptions::AnswerBool;
using QzOptions::Equal;
using QzOptions::Truth;

namespace QzDocSettings {

// A step that fails gives null and not its error code, so the callers here turn a null plane into
// E_FAIL. A plane that is returned has been through Update and belongs to the caller.
std::unique_ptr<SMxGroundPlane> MakeGroundPlane(_IQzTalmarisDocumentSupport* document) {
  if (!document) return nullptr;
  FWxSceneDoc* scene = nullptr;
  if (FAILED(document->GetSceneDoc(&scene)) || !scene) return nullptr;
  _IQzGraphicsPvtFactory* graphics = nullptr;
  if (FAILED(document->GetGraphicsPvtFactory(&graphics)) || !graphics) return nullptr;
  BBox box;  // empty: the range widens it
  std::vector<ULONG> bodies;
  const HRESULT hr = graphics->ComputeRangeBox(bodies, box, 0);
  // Released before the result is tested, so the failure return below does not leak the factory.
  graphics->Release();
  if (FAILED(hr)) return nullptr;
  const RSeRef<FBxLocalStylesManager> manager = scene->GetLocalStylesManager();
  if (manager.IsEmpty()) return nullptr;
  auto plane = std::make_unique<SMxGroundPlane>(manager);
  // The box has to be in place before Update, so that the update works with the scene's range.
  plane->BoundingBox(box);
  plane->Update();
  return plane;
}

}  // namespace QzDocSettings

namespace {

// The transient-geometry factory of the document (one reference for the caller): its failure, or
// E_FAIL for none.
HRESULT DocumentTransientGeometry(_IQzTalmarisDocumentSupport* document, ATL::CComPtr<_IQzTransientGeomPvtFactory>& factory) {
  QZ_RETURN_IF_NULL(document, E_FAIL);
  QZ_RETURN_IF_FAILED(document->GetTransientGeomPvtFactory(&factory));
  // Success without a factory becomes E_FAIL, so callers can use the pointer after testing the
  // HRESULT alone.
  return factory ? S_OK : E_FAIL;
}

// A fraction put: NaN and infinities are out of range too.
bool IsFraction(double value) { return value >= 0.0 && value <= 1.0; }

// A point read through the native role of transient points.
HRESULT ReadNativePoint(IUnknown* object, BvGePoint3d* point, bool* answered) {
  ATL::CComPtr<_IQzNativePoint> native;
  *answered = SUCCEEDED(object->QueryInterface(IID__IQzNativePoint, reinterpret_cast<void**>(&native))) && native;
  // An object without this interface is no error: the result is S_OK with answered false and the
  // point untouched. Callers must test answered as well; put_Origin then tries another interface,
  // while SetExtents gives up. A failure code means the interface was there but its GetPoint
  // failed.
  return *answered ? native->GetPoint(point) : S_OK;
}

// Whether the scene options can keep the plane: a number that is not finite (a client's NaN, or a
// midpoint of two far corners that overflowed) would leave them unreadable, and with them every
// display and ground-plane setting of the document.
bool IsKeepable(const SMxGroundPlane& plane) {
  // The values are taken after the edits, so one test serves whichever setter ran. put_Offset and
  // put_MinorGridSize have no finiteness test of their own and rely on this one.
  const FBxSceneOptions::GroundPlane v = plane.Values();
  const auto finite = [](const auto& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
  return std::isfinite(v.offset) && std::isfinite(v.minorGridSize) && std::isfinite(v.reflectionBlurFallOff) &&
         std::isfinite(v.reflectivity) && finite(v.origin) && finite(v.lowerLeft) && finite(v.upperRight) &&
         finite(v.frontDirection) && finite(v.upDirection);
}

// The changed plane to the user interface: E_INVALIDARG for one the options cannot keep, E_FAIL
// without a user interface, else its answer.
HRESULT HandOver(_IQzTalmarisDocumentSupport* document, const SMxGroundPlane& plane) {
  // Tested before the user interface is looked up, so a bad number gives E_INVALIDARG even where
  // no user interface exists.
  if (!IsKeepable(plane)) return E_INVALIDARG;
  _IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory();
  QZ_RETURN_IF_NULL(ui, E_FAIL);
  return ui->ApplyGroundPlane(document, plane);
}

}  // namespace

// The parent goes in twice: the base takes it through its object-support face, and m_parent keeps
// the concrete type.
CQzGroundPlaneSettings::CQzGroundPlaneSettings(_IQzTalmarisDocumentSupport* document, CQzDisplaySettings* parent)
    : CQzDocumentSettings(document, static_cast<_IQzObjectSupport*>(parent)), m_parent(parent) {}

// Plane, the change (S_FALSE: nothing changes, S_OK), then the hand-over.
template <class Change>
HRESULT CQzGroundPlaneSettings::ChangePlane(const char* name, Change&& change) {
  // The plane lives inside this lambda. If the change fails, the plane is destroyed with its edits
  // and is not handed over.
  return ApiBody(name, [&]() -> HRESULT {
    std::unique_ptr<SMxGroundPlane> plane = QzDocSettings::MakeGroundPlane(DocumentSupport());
    QZ_RETURN_IF_NULL(plane, E_FAIL);
    const HRESULT hr = change(*plane);
    // S_FALSE is a success code, so the failure test below would let it through and an unchanged
    // plane would be handed over. It is caught first and reported to the client as a plain S_OK.
    if (hr == S_FALSE) return S_OK;
    QZ_RETURN_IF_FAILED(hr);
    return HandOver(DocumentSupport(), *plane);
  });
}

namespace {

using QzDocSettings::ReadSceneOptions;

// Writes through out without a null test, so each getter tests its pointer before it starts the
// read. The cast fits the option's own number type to the out parameter.
template <class T, class Value>
HRESULT Answer(T* out, Value value) {
  *out = static_cast<T>(value);
  return S_OK;
}

}  // namespace

HRESULT CQzGroundPlaneSettings::get_Application(IDispatch** Result) {
  QZ_CHECK_OUT(Result);
  return QzGetApplication(Result);
}

HRESULT CQzGroundPlaneSettings::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kGroundPlaneSettingsObject;
  return S_OK;
}

HRESULT CQzGroundPlaneSettings::get_ResizeType(VARIANT_BOOL* Result) {
  // Tested outside the read, so a null pointer is refused before the document is asked for
  // anything.
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  return ReadSceneOptions("GroundPlaneSettings.ResizeType", DocumentSupport(), [&](const FBxSceneOptions& o) {
    // The stored value is a number, and anything but 0 reads as true: 1 and 2 look the same to the
    // client.
    return AnswerBool(o.GetGroundPlaneResizeType() != 0, Result);
  });
}
HRESULT CQzGroundPlaneSettings::put_ResizeType(VARIANT_BOOL Value) {
  return ChangePlane("GroundPlaneSettings.ResizeType", [&](SMxGroundPlane& plane) -> HRESULT {
    const int32_t wanted = Truth(Value) ? 1 : 0;
    if (plane.ResizeType() == wanted) return S_FALSE;
    plane.ResizeType(wanted);
    return S_OK;
  });
}

HRESULT CQzGroundPlaneSettings::get_PlaneColor(Color** Result) {
  QZ_CHECK_OUT(Result);
  return ReadSceneOptions("GroundPlaneSettings.PlaneColor", DocumentSupport(), [&](const FBxSceneOptions& o) -> HRESULT {
    // No own colour is a successful answer, so a client has to test the pointer as well as the
    // HRESULT.
    if (!o.GetGroundPlaneUseColor()) return S_OK;
    return NewQzColor(o.GetGroundPlaneColor(), Result);
  });
}
HRESULT CQzGroundPlaneSettings::put_PlaneColor(Color* Value) {
  // ChangePlane would answer S_OK for an unchanged plane without looking for the user interface.
  // Here a missing one is E_FAIL before anything is compared, so the sequence is written out.
  return ApiBody("GroundPlaneSettings.PlaneColor", [&]() -> HRESULT {
    std::unique_ptr<SMxGroundPlane> plane = QzDocSettings::MakeGroundPlane(DocumentSupport());
    _IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory();
    if (!plane || !ui) return E_FAIL;
    // A null colour switches the plane's own colour off without writing PlaneColor. If it is
    // already off, nothing is handed over.
    if (!Value) {
      if (!plane->UsePlaneColor()) return S_OK;
      plane->UsePlaneColor(false);
      return HandOver(DocumentSupport(), *plane);
    }
    GRxColor color;
    // As the edge colour: an opacity the scene options cannot keep is refused.
    QZ_RETURN_IF_FAILED(StoredColorToGRxColor(Value, &color));
    // Both parts have to match. The same colour with the switch off is still a change, because
    // get_PlaneColor answers null in that state.
    if (color == plane->PlaneColor() && plane->UsePlaneColor()) return S_OK;
    plane->UsePlaneColor(true);
    plane->PlaneColor(color);
    return HandOver(DocumentSupport(), *plane);
  });
}
// A set by reference acts like a plain put: the colour is turned into a GRxColor during the call,
// and this class keeps no pointer to the client's object.
HRESULT CQzGroundPlaneSettings::putref_PlaneColor(Color* Value) { return put_PlaneColor(Value); }

HRESULT CQzGroundPlaneSettings::get_DisplayGrid(VARIANT_BOOL* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  return ReadSceneOptions("GroundPlaneSettings.DisplayGrid", DocumentSupport(),
                   [&](const FBxSceneOptions& o) { return AnswerBool(o.GetGroundPlaneDisplayGrid(), Result); });
}
HRESULT CQzGroundPlaneSettings::put_DisplayGrid(VARIANT_BOOL Value) {
  return ChangePlane("GroundPlaneSettings.DisplayGrid", [&](SMxGroundPlane& plane) -> HRESULT {
    if (plane.DisplayGrid() == Truth(Value)) return S_FALSE;
    plane.DisplayGrid(Truth(Value));
    return S_OK;
  });
}

HRESULT CQzGroundPlaneSettings::get_Offset(double* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  return ReadSceneOptions("GroundPlaneSettings.Offset", DocumentSupport(),
                   [&](const FBxSceneOptions& o) { return Answer(Result, o.GetGroundPlaneOffset()); });
}
HRESULT CQzGroundPlaneSettings::put_Offset(double Value) {
  return ChangePlane("GroundPlaneSettings.Offset", [&](SMxGroundPlane& plane) -> HRESULT {
    // There is no range test here, so negative offsets go through to the plane. A new value that
    // is not finite is stopped later, in HandOver.
    if (Equal(plane.Offset(), Value)) return S_FALSE;
    plane.Offset(Value);
    return S_OK;
  });
}

HRESULT CQzGroundPlaneSettings::get_MinorGridSize(double* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  return ReadSceneOptions("GroundPlaneSettings.MinorGridSize", DocumentSupport(),
                   [&](const FBxSceneOptions& o) { return Answer(Result, o.GetGroundPlaneMinor()); });
}
HRESULT CQzGroundPlaneSettings::put_MinorGridSize(double Value) {
  return ChangePlane("GroundPlaneSettings.MinorGridSize", [&](SMxGroundPlane& plane) -> HRESULT {
    if (Equal(plane.MinorGridSize(), Value)) return S_FALSE;
    plane.MinorGridSize(Value);
    return S_OK;
  });
}

HRESULT CQzGroundPlaneSettings::get_MajorGridSize(LONG* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  return ReadSceneOptions("GroundPlaneSettings.MajorGridSize", DocumentSupport(),
                   [&](const FBxSceneOptions& o) { return Answer(Result, o.GetGroundPlaneMajor()); });
}
HRESULT CQzGroundPlaneSettings::put_MajorGridSize(LONG Value) {
  // Both ends are allowed: 1 and 512 pass, 0 and 513 are refused.
  if (Value < 1 || Value > 512) return E_INVALIDARG;
  return ChangePlane("GroundPlaneSettings.MajorGridSize", [&](SMxGroundPlane& plane) -> HRESULT {
    if (plane.MajorGridSize() == Value) return S_FALSE;
    plane.MajorGridSize(Value);
    return S_OK;
  });
}

HRESULT CQzGroundPlaneSettings::get_Opacity(double* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  return ReadSceneOptions("GroundPlaneSettings.Opacity", DocumentSupport(),
                   [&](const FBxSceneOptions& o) { return Answer(Result, o.GetGroundPlaneOpacity()); });
}
HRESULT CQzGroundPlaneSettings::put_Opacity(double Value) {
  // NaN fails both comparisons in IsFraction, so it is refused here without a test of its own.
  if (!IsFraction(Value)) return E_INVALIDARG;
  return ChangePlane("GroundPlaneSettings.Opacity", [&](SMxGroundPlane& plane) -> HRESULT {
    // The value is put as a float. 0.3 becomes about 0.3000000119, which is no longer the client's
    // double, so an exact comparison would see a change whenever 0.3 is put again; Equal decides
    // instead.
    if (Equal(static_cast<double>(plane.Opacity()), Value)) return S_FALSE;
    plane.Opacity(static_cast<float>(Value));
    return S_OK;
  });
}

HRESULT CQzGroundPlaneSettings::get_ReflectionBlur(double* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  return ReadSceneOptions("GroundPlaneSettings.ReflectionBlur", DocumentSupport(),
                   [&](const FBxSceneOptions& o) { return Answer(Result, o.GetGroundPlaneReflectionBlur() / 100.0); });
}
HRESULT CQzGroundPlaneSettings::put_ReflectionBlur(double Value) {
  if (!IsFraction(Value)) return E_INVALIDARG;
  return ChangePlane("GroundPlaneSettings.ReflectionBlur", [&](SMxGroundPlane& plane) -> HRESULT {
    // The comparison is made in fractions and the store in percents. With 35 stored, 35 / 100.0
    // gives 0.35, so a put of 0.35 changes nothing. A finer value such as 0.354 cannot be read
    // back exactly from whole percents.
    if (Equal(plane.BlurAmount() / 100.0, Value)) return S_FALSE;
    plane.BlurAmount(SMxFractionToPercent(Value));
    return S_OK;
  });
}

HRESULT CQzGroundPlaneSettings::get_ReflectionBlurFallOff(double* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  return ReadSceneOptions("GroundPlaneSettings.ReflectionBlurFallOff", DocumentSupport(), [&](const FBxSceneOptions& o) {
    return Answer(Result, o.GetGroundPlaneReflectionBlurFallOff());
  });
}
HRESULT CQzGroundPlaneSettings::put_ReflectionBlurFallOff(double Value) {
  if (!IsFraction(Value)) return E_INVALIDARG;
  return ChangePlane("GroundPlaneSettings.ReflectionBlurFallOff", [&](SMxGroundPlane& plane) -> HRESULT {
    // Unlike the blur amount, the fall-off is kept as the fraction itself, so neither the
    // comparison nor the store converts it.
    if (Equal(plane.BlurFallOff(), Value)) return S_FALSE;
    plane.BlurFallOff(Value);
    return S_OK;
  });
}

HRESULT CQzGroundPlaneSettings::get_Reflectivity(double* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  return ReadSceneOptions("GroundPlaneSettings.Reflectivity", DocumentSupport(),
                   [&](const FBxSceneOptions& o) { return Answer(Result, o.GetGroundPlaneReflectivity()); });
}
HRESULT CQzGroundPlaneSettings::put_Reflectivity(double Value) {
  if (!IsFraction(Value)) return E_INVALIDARG;
  return ChangePlane("GroundPlaneSettings.Reflectivity", [&](SMxGroundPlane& plane) -> HRESULT {
    // The plane holds this value in percents as well: with Reflectance at 40, a put of 0.4 is no
    // change.
    if (Equal(plane.Reflectance() / 100.0, Value)) return S_FALSE;
    plane.Reflectance(SMxFractionToPercent(Value));
    return S_OK;
  });
}

HRESULT CQzGroundPlaneSettings::get_Plane(Plane** Result) {
  QZ_CHECK_OUT(Result);
  return ApiBody("GroundPlaneSettings.Plane", [&]() -> HRESULT {
    ATL::CComPtr<_IQzTransientGeomPvtFactory> factory;
    QZ_RETURN_IF_FAILED(DocumentTransientGeometry(DocumentSupport(), factory));
    std::unique_ptr<SMxGroundPlane> plane = QzDocSettings::MakeGroundPlane(DocumentSupport());
    QZ_RETURN_IF_NULL(plane, E_FAIL);
    const BvGePlane geometry = plane->GetPlane();
    BvGePoint3d origin;
    BvGeVector3d axis1, axis2;
    // This call is made for the origin; the two axes are not used further. The client's plane is
    // built from origin and normal alone, so it does not carry the ground plane's directions,
    // which get_FrontDirection and get_UpDirection answer.
    geometry.getCoordSystem(origin, axis1, axis2);
    return factory->CreatePlane(origin, geometry.normal(), IID_Plane, reinterpret_cast<void**>(Result));
  });
}

HRESULT CQzGroundPlaneSettings::get_Origin(IDispatch** Result) {
  QZ_CHECK_OUT(Result);
  return ApiBody("GroundPlaneSettings.Origin", [&]() -> HRESULT {
    QZ_RETURN_IF_NULL(DocumentSupport(), E_FAIL);
    // The stored origin is read straight from the options. Unlike get_Plane and GetExtents, this
    // getter builds no plane, so it does not depend on the scene range or the styles manager.
    FBxSceneOptions options;
    QZ_RETURN_IF_FAILED(SceneOptions(options));
    ATL::CComPtr<_IQzTransientGeomPvtFactory> factory;
    QZ_RETURN_IF_FAILED(DocumentTransientGeometry(DocumentSupport(), factory));
    return factory->CreatePoint(options.GetGroundPlaneOrigin(), IID_IDispatch, reinterpret_cast<void**>(Result));
  });
}

// The point of an object that stands for one: a point owner's point, a transient point, or an
// object that answers the second point role.
HRESULT CQzGroundPlaneSettings::put_Origin(IDispatch* Value) {
  QZ_RETURN_IF_NULL(Value, E_INVALIDARG);
  return ApiBody("GroundPlaneSettings.Origin", [&]() -> HRESULT {
    QZ_RETURN_IF_NULL(DocumentSupport(), E_FAIL);
    BvGePoint3d point;
    bool read = false;
    ATL::CComPtr<_IQzPointOwner> owner;
    // The owner role is asked first, so an object that has it is read through the point it owns
    // and not as a native point itself.
    if (SUCCEEDED(Value->QueryInterface(IID__IQzPointOwner, reinterpret_cast<void**>(&owner))) && owner) {
      ATL::CComPtr<IDispatch> owned;
      QZ_RETURN_IF_FAILED(owner->get_Point(&owned));
      // An owner without a point, or whose point lacks the native interface, leaves read false.
      // The search then goes on below with Value itself, not with the owned point.
      if (owned) QZ_RETURN_IF_FAILED(ReadNativePoint(owned, &point, &read));
    } else {
      QZ_RETURN_IF_FAILED(ReadNativePoint(Value, &point, &read));
    }
    // The flag has to be tested here, because ReadNativePoint also returns S_OK when it read
    // nothing.
    if (!read) {
      ATL::CComPtr<_IQzPoint3d> second;
      if (FAILED(Value->QueryInterface(IID__IQzPoint3d, reinterpret_cast<void**>(&second))) || !second)
        return E_INVALIDARG;
      QZ_RETURN_IF_FAILED(second->GetPoint(&point));
    }
    std::unique_ptr<SMxGroundPlane> plane = QzDocSettings::MakeGroundPlane(DocumentSupport());
    QZ_RETURN_IF_NULL(plane, E_FAIL);
    // There is no comparison with the present origin, so putting the same point again still
    // reaches the user interface.
    plane->Origin(point);
    return HandOver(DocumentSupport(), *plane);
  });
}
HRESULT CQzGroundPlaneSettings::putref_Origin(IDispatch* Value) { return put_Origin(Value); }

HRESULT CQzGroundPlaneSettings::GetExtents(Point** UpperRight, Point** LowerLeft) {
  // Both pointers are tested before either is written, so a call with one null pointer leaves the
  // other out value as it was.
  if (!UpperRight || !LowerLeft) return E_INVALIDARG;
  // Both cleared first: a caller never releases the outs of a failed call.
  *UpperRight = nullptr;
  *LowerLeft = nullptr;
  return ApiBody("GroundPlaneSettings.GetExtents", [&]() -> HRESULT {
    QZ_RETURN_IF_NULL(DocumentSupport(), E_FAIL);
    std::unique_ptr<SMxGroundPlane> plane = QzDocSettings::MakeGroundPlane(DocumentSupport());
    QZ_RETURN_IF_NULL(plane, E_FAIL);
    ATL::CComPtr<_IQzTransientGeomPvtFactory> factory;
    QZ_RETURN_IF_FAILED(DocumentTransientGeometry(DocumentSupport(), factory));
    // The plane keeps its corners in its own coordinates. This matrix takes them to model space;
    // SetExtents uses its inverse for the way back.
    const BvGeMatrix3d toModel = plane->GetMatrix();
    // Both points are held here until the second one exists. If its creation fails, the first is
    // released and the outs stay null; Detach then passes the references to the caller.
    ATL::CComPtr<Point> upper, lower;
    QZ_RETURN_IF_FAILED(
        factory->CreatePoint(transformBy(plane->UpperRight(), toModel), IID_Point, reinterpret_cast<void**>(&upper)));
    QZ_RETURN_IF_FAILED(
        factory->CreatePoint(transformBy(plane->LowerLeft(), toModel), IID_Point, reinterpret_cast<void**>(&lower)));
    *UpperRight = upper.Detach();
    *LowerLeft = lower.Detach();
    return S_OK;
  });
}

HRESULT CQzGroundPlaneSettings::SetExtents(IDispatch* LowerLeft, IDispatch* UpperRight) {
  if (!LowerLeft || !UpperRight) return E_INVALIDARG;
  return ChangePlane("GroundPlaneSettings.SetExtents", [&](SMxGroundPlane& plane) -> HRESULT {
    // Tested before the points are read, so in the other mode the call fails whatever objects were
    // passed.
    if (plane.ResizeType() != 0) return E_FAIL;
    BvGePoint3d a, b;
    // From here on a is the lower-left corner and b the upper-right. Both are read before the
    // plane is edited.
    for (auto [object, point] : {std::pair{LowerLeft, &a}, std::pair{UpperRight, &b}}) {
      bool answered = false;
      QZ_RETURN_IF_FAILED(ReadNativePoint(object, point, &answered));
      // Only the native point interface counts here. An object that put_Origin would accept as a
      // point's owner, without being a native point, gives E_FAIL.
      if (!answered) return E_FAIL;
    }
    // The new origin is the midpoint, dropped onto the present plane: (0,0,0) and (10,4,0) give
    // (5,2,0) before projection. With x at -1e308 and 1e308 the difference is already infinite and
    // halving does not bring it back, so HandOver refuses the plane.
    plane.Origin(orthoProject(a + (b - a) * 0.5, plane.GetPlane()));
    plane.UpdateBounds();
    plane.Update();
    // Plane and matrix are fetched after the origin has moved and Update has run. Values taken
    // earlier would express the corners in the frame the plane had before.
    const BvGePlane onPlane = plane.GetPlane();
    const BvGeMatrix3d toPlane = plane.GetMatrix().inverse();
    // Each corner is projected first, so any height above or below the plane is dropped, and then
    // taken to plane coordinates. The corners are set last, after UpdateBounds and Update have
    // run.
    plane.LowerLeft(transformBy(orthoProject(a, onPlane), toPlane));
    plane.UpperRight(transformBy(orthoProject(b, onPlane), toPlane));
    return S_OK;
  });
}

// One body serves both direction getters; the flag picks the name used for the call and the vector
// that is read.
HRESULT CQzGroundPlaneSettings::Direction(bool front, Vector** Result) {
  QZ_CHECK_OUT(Result);
  return ApiBody(front ? "GroundPlaneSettings.FrontDirection" : "GroundPlaneSettings.UpDirection", [&]() -> HRESULT {
    std::unique_ptr<SMxGroundPlane> plane = QzDocSettings::MakeGroundPlane(DocumentSupport());
    QZ_RETURN_IF_NULL(plane, E_FAIL);
    const BvGeVector3d vector = front ? plane->FrontDirection() : plane->UpDirection();
    ATL::CComPtr<_IQzTransientGeomPvtFactory> factory;
    // The factory is created directly here and not fetched from the document. The HRESULT is not
    // kept: a failed creation shows as a null factory, which the next line turns into E_FAIL.
    QzUtil::CoCreateInstance(CLSID_QzTransientGeometry, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                             IID__IQzTransientGeomPvtFactory, reinterpret_cast<void**>(&factory));
    QZ_RETURN_IF_NULL(factory, E_FAIL);
    return factory->CreateVector(vector, IID_Vector, reinterpret_cast<void**>(Result));
  });
}
HRESULT CQzGroundPlaneSettings::get_FrontDirection(Vector** Result) { return Direction(true, Result); }
HRESULT CQzGroundPlaneSettings::get_UpDirection(Vector** Result) { return Direction(false, Result); }
