// The document's graphics and transient-geometry factories (document support positions 47, 48).
#include "qzapidocument.h"

#include "bvgeplane.h"
#include "fbxmodel.h"
#include "fwxscenedoc.h"
#include "qzcomponentobjects.h"
#include "qzcontrol.h"
#include "qzutil.h"

namespace {

// A fault point's answer for a getter of a factory: its code, or success with nothing for code 0.
bool FactoryFails(const char* point, HRESULT* hr) {
  // The code is passed on as it is: with code 0 the getter returns S_OK while its out pointer is
  // still null. ComputeRangeBox differs, turning code 0 into E_FAIL.
  int32_t code = 0;
  if (!QzControl::ShouldFail(point, &code)) return false;
  *hr = code;
  return true;
}

}  // namespace

HRESULT CQzApiDocument::DocumentSupport::GetGraphicsPvtFactory(_IQzGraphicsPvtFactory** factory) {
  if (!factory) return E_INVALIDARG;
  *factory = nullptr;
  HRESULT hr = S_OK;
  if (FactoryFails("CQzApiDocument.GetGraphicsPvtFactory", &hr)) return hr;
  // The factory lives inside the document, so a reference is counted but no object is made.
  m_owner->m_graphicsFactory.AddRef();
  *factory = &m_owner->m_graphicsFactory;
  return S_OK;
}

HRESULT CQzApiDocument::DocumentSupport::GetTransientGeomPvtFactory(_IQzTransientGeomPvtFactory** factory) {
  if (!factory) return E_INVALIDARG;
  *factory = nullptr;
  HRESULT hr = S_OK;
  if (FactoryFails("CQzApiDocument.GetTransientGeomPvtFactory", &hr)) return hr;
  return QzUtil::CoCreateInstance(CLSID_QzTransientGeometry, nullptr, CLSCTX_INPROC_SERVER,
                                  IID__IQzTransientGeomPvtFactory, reinterpret_cast<void**>(factory));
}

HRESULT CQzApiDocument::GraphicsFactory::ComputeRangeBox(std::vector<ULONG>& bodies, BBox& box, LONG) {
  int32_t code = 0;
  if (QzControl::ShouldFail("CQzApiDocument.ComputeRangeBox", &code)) return code ? code : E_FAIL;
  FWxSceneDoc* scene = m_owner->SceneDoc();
  if (!scene) return E_FAIL;
  const FBxModel* model = FBxModel::Find(scene->GetRSeDb());
  // A database without a model is no error: the box and the list come back unchanged.
  if (!model) return S_OK;
  // The index counts bodies, not objects, and also advances for a body without a range. With three
  // bodies of which the second has no range, the list receives 0 and 2.
  ULONG index = 0;
  for (const auto& object : model->Objects()) {
    const auto* body = dynamic_cast<const RDxBody*>(object.get());
    if (!body) continue;
    if (const auto& range = body->GetRange()) {
      // The box is extended and not reset, so extents the caller already had in it remain.
      box.extend(range->low);
      box.extend(range->high);
      bodies.push_back(index);
    }
    ++index;
  }
  return S_OK;
}
