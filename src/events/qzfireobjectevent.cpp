/*
 * Collects the records and paths of an edit and turns them into the NameValueMap that goes with
 * the event. BeginEditRecords opens a collection, AddEditRecord and SetEditPaths fill it, and a
 * Build function writes the entries through SetContextValue and sets m_contextBuilt, so a second
 * build in the same collection does nothing. QueryEventContext then hands the map out. The free
 * functions find what surrounds a fire: the Document, an object's API object, the change context
 * and the assembly document that hears the event too.
 */
#include "qzfireobjectevent.h"

#include <qzprivateinterfaces.h>
#include <qzutil.h>

#include "apiids.h"
#include "apiresult.h"
#include "fwxdocchangecontext.h"
#include "fwxfileaccesseventsmgr.h"
#include "fwxscenedoc.h"
#include "qzapidocument.h"
#include "svxapp.h"
#include "svxdocutil.h"
#include "ufrxrep.h"

namespace QzFamilyChecks {

HRESULT RequireDocument(FWxDocChangeContext* context, ATL::CComPtr<Document>& document) {
  document.Release();
  if (!context) return E_INVALIDARG;
  FWxSceneDoc* scene = context->Document();
  IUnknown* outer = scene ? scene->GetControllingUnknown() : nullptr;
  // A query that succeeds but leaves the pointer null counts as a failure too, so S_OK guarantees
  // the caller a usable document.
  if (!outer || FAILED(outer->QueryInterface(kQzDocumentIid, reinterpret_cast<void**>(&document))) || !document) {
    document.Release();
    return E_FAIL;
  }
  return S_OK;
}

HRESULT ApiObjectOf(IUnknown* document, const FBxPathedObject& object, ATL::CComPtr<IDispatch>& api) {
  api.Release();
  ATL::CComPtr<_IQzDocumentSupport> support;
  if (!document || FAILED(document->QueryInterface(IID__IQzDocumentSupport, reinterpret_cast<void**>(&support))) ||
      !support)
    return E_FAIL;
  const HRESULT hr = support->GetObjectInstance(object, IID_IDispatch, reinterpret_cast<void**>(&api));
  if (FAILED(hr)) {
    api.Release();
    return hr;
  }
  // A lookup that reports success without an object becomes E_FAIL, so callers need to test only
  // the HRESULT.
  return api ? S_OK : E_FAIL;
}

}  // namespace QzFamilyChecks

// Without clear, the records and context entries of the last collection stay and the new ones join
// them. Resetting m_contextBuilt is what lets the next Build function run again. The paths are
// kept in both cases, until SetEditPaths replaces them.
void CQzFireObjectEvent::BeginEditRecords(bool clear) {
  if (clear) ClearEditRecords();
  m_collecting = true;
  m_contextBuilt = false;
}

void CQzFireObjectEvent::SetContextObject(const std::wstring& name, const FBxPathedObject& object) {
  if (object.IsEmpty()) return;
  RSeDatabase* database = FBxObject::Database(object);
  FWxSceneDoc* document = database ? SVxDocUtil::DocumentOf(database) : nullptr;
  if (!document) return;
  ATL::CComPtr<IDispatch> api;
  if (FAILED(QzFamilyChecks::ApiObjectOf(document->GetControllingUnknown(), object, api))) return;
  // A plain VARIANT takes no reference and releases none; api keeps the object alive until
  // SetContextValue has returned.
  VARIANT value;
  value.vt = VT_DISPATCH;
  value.pdispVal = api;
  SetContextValue(name.c_str(), value);
}

void CQzFireObjectEvent::AddEditRecord(FBxObjectEditRecord* record) {
  if (record) m_records.emplace_back(record);
}

// Drops only the records and the map. The paths stay, and so does m_contextBuilt, which
// BeginEditRecords resets.
void CQzFireObjectEvent::ClearEditRecords() {
  m_records.clear();
  m_context.Release();
}

void CQzFireObjectEvent::SetEditPaths(const std::vector<FBxPathedObject>& paths) {
  if (&paths != &m_paths) m_paths = paths;
}

// The map is made by the first entry, so a collection without entries leaves m_context null and
// QueryEventContext answers S_OK with null. When Add fails for whatever reason, put_Value is tried
// and its result is the one returned.
HRESULT CQzFireObjectEvent::SetContextValue(const wchar_t* name, const VARIANT& value) {
  if (!m_context) {
    ATL::CComPtr<NameValueMap> made;
    QZ_RETURN_IF_FAILED(QzUtil::GetNameValueMap(&made));
    if (!made) return E_FAIL;
    m_context = made;
  }
  ATL::CComBSTR key(name);
  if (SUCCEEDED(m_context->Add(key, value))) return S_OK;
  return m_context->put_Value(key, value);
}

HRESULT CQzFireObjectEvent::SetContextString(const wchar_t* name, const std::wstring& value) {
  ATL::CComVariant text(value.c_str());
  return SetContextValue(name, text);
}

HRESULT CQzFireObjectEvent::SetContextLong(const wchar_t* name, LONG value) {
  VARIANT number;
  number.vt = VT_I4;
  number.lVal = value;
  return SetContextValue(name, number);
}

HRESULT CQzFireObjectEvent::QueryEventContext(ATL::CComPtr<NameValueMap>& out) const {
  out.Release();
  if (!m_context) return S_OK;
  return m_context->QueryInterface(IID_NameValueMap, reinterpret_cast<void**>(&out));
}

// The base rule needs neither the document nor the DISPID; both are there for the families whose
// entries depend on them.
void CQzFireObjectEvent::BuildEditContext(FWxSceneDoc*, LONG) { BuildBaseContext(); }

void CQzFireObjectEvent::BuildBaseContext() {
  if (m_contextBuilt) return;
  // ConsumeRecords empties the list, so the records can't be read again after this; their values
  // live on only in the map.
  ConsumeRecords([this](const FBxObjectEditRecord& record) {
    SetContextString(record.Name().c_str(), record.AsString());
  });
  m_contextBuilt = true;
}

void CQzFireObjectEvent::BuildModelingContext() {
  if (m_contextBuilt) return;
  ConsumeRecords([this](const FBxObjectEditRecord& record) {
    const std::wstring& name = record.Name();
    // These two keep their type as VT_BOOL, so a sink reads a Boolean where the base rule would
    // give it text.
    if (name == L"ExposedAsProperty" || name == L"IsKey") {
      VARIANT flag;
      flag.vt = VT_BOOL;
      flag.boolVal = record.AsBool() ? VARIANT_TRUE : VARIANT_FALSE;
      SetContextValue(name.c_str(), flag);
    } else if (name == L"ModelValueType") {
      const int64_t kind = record.AsInteger();
      // Kinds 1, 2 and 3 become 0x7B02, 0x7B03 and 0x7B04; any other number, such as 0 or 7,
      // becomes 0x7B01.
      SetContextLong(name.c_str(), kind == 1 ? 0x7B02 : kind == 2 ? 0x7B03 : kind == 3 ? 0x7B04 : 0x7B01);
    } else {
      SetContextString(name.c_str(), record.AsString());
    }
  });
  m_contextBuilt = true;
}

void CQzFireObjectEvent::BuildAssemblyContext(FWxSceneDoc*, LONG dispid) {
  if (m_contextBuilt) return;
  // Every other assembly event takes its entries from the records; 0x06001004 takes them from the
  // paths, whose order matters: the definition first, the occurrence second.
  if (dispid != 0x06001004) return BuildBaseContext();
  // The records stay until the next clear.
  if (!m_paths.empty()) SetContextObject(L"ComponentDefinition", m_paths[0]);
  // With a single path only ComponentDefinition is stored. With none the context counts as built
  // all the same, without entries from here.
  if (m_paths.size() >= 2) SetContextObject(L"OriginalOccurrence", m_paths[1]);
  m_contextBuilt = true;
}

void CQzFireObjectEvent::BuildSketchContext(FWxSceneDoc*, LONG dispid) {
  if (m_contextBuilt) return;
  // Stored before the base rule runs, because that sets m_contextBuilt. Only a list of exactly one
  // path names a parent; with two paths the entry is left out.
  if (dispid == 0x03012D16 && m_paths.size() == 1) SetContextObject(L"Parent", m_paths[0]);
  BuildBaseContext();
}

void CQzFireObjectEvent::BuildRepresentationContext(FWxSceneDoc* document, LONG) {
  if (m_contextBuilt) return;
  IUnknown* outer = document ? document->GetControllingUnknown() : nullptr;
  ATL::CComPtr<_IQzDocumentSupport> support;
  ATL::CComPtr<_IQzGeometryService> geometry;
  // Without the service nothing is done: the records stay and the context is not built.
  if (!outer || FAILED(outer->QueryInterface(IID__IQzDocumentSupport, reinterpret_cast<void**>(&support))) ||
      !support || FAILED(support->GetGeometryService(&geometry)) || !geometry)
    return;
  // The defaults hold when a record is missing: without a "Type" record the view type stays
  // kSectionViewNone and no plane is made.
  ULONG type = kSectionViewNone;
  BvGePoint3d roots[2];
  BvGeVector3d normals[2];
  // The plane data is only gathered here, since "Type" may come after the points and normals in
  // the list. The planes are made once all the records have been read. Records with other names go
  // into the map as text.
  ConsumeRecords([&](const FBxObjectEditRecord& record) {
    const std::wstring& name = record.Name();
    if (name == L"Type")
      type = static_cast<ULONG>(record.AsUnsigned());
    else if (name == L"Plane1RootPoint")
      roots[0] = record.AsPoint();
    else if (name == L"Plane2RootPoint")
      roots[1] = record.AsPoint();
    else if (name == L"Plane1Normal")
      normals[0] = record.AsVector();
    else if (name == L"Plane2Normal")
      normals[1] = record.AsVector();
    else
      SetContextString(name.c_str(), record.AsString());
  });
  // Written for every type, kSectionViewNone included, and before the planes, so a sink finds the
  // type even if a plane can't be made.
  SetContextLong(L"SectionViewType", static_cast<LONG>(type));
  auto store = [&](int plane, const wchar_t* key) {
    ATL::CComPtr<IDispatch> made;
    // A plane the service can't make is left out of the map; the other entries are still stored.
    if (FAILED(geometry->MakePlane(roots[plane], normals[plane], IID_Plane, reinterpret_cast<void**>(&made))) || !made)
      return false;
    VARIANT value;
    value.vt = VT_DISPATCH;
    value.pdispVal = made;
    SetContextValue(key, value);
    return true;
  };
  // For example, type 0x1B102 stores the first plane only, 0x1B101 and 0x1B103 store both, and
  // 0x1B104 or an unlisted value stores none, even when records gave points and normals.
  if (type == kSectionViewFirstPlane) {
    store(0, L"FirstSectionPlane");
  } else if (type == kSectionViewTwoPlanes || type == kSectionViewTwoPlanesOther) {
    store(0, L"FirstSectionPlane");
    store(1, L"SecondSectionPlane");
  }
  m_contextBuilt = true;
}

bool GetDocChangeContextOfRep(UFRxRep* rep, FWxDocChangeContext** context) {
  *context = nullptr;
  FWxFileAccessEventsMgr* manager = SVxApp::Get() ? SVxApp::GetFileAccessEventsMgr() : nullptr;
  // Without a manager or a representation the caller gets a null context together with true, so it
  // must test the context and not the result.
  if (!manager || !rep) return true;
  *context = rep->IsDatabaseLoaded() ? manager->GetDocChangeCtxt(rep->SceneDoc(0), 0)
                                     : manager->GetDocChangeCtxt(rep->Document(), 0);
  return true;
}

// Differs from GetDocChangeContextOfRep when the representation is null or its database isn't
// loaded: the manager's current context is given instead of null or the one of its document.
bool GetChangeContextOfRep(UFRxRep* rep, FWxDocChangeContext** context) {
  *context = nullptr;
  FWxFileAccessEventsMgr* manager = SVxApp::Get() ? SVxApp::GetFileAccessEventsMgr() : nullptr;
  if (!manager) return true;
  *context = rep && rep->IsDatabaseLoaded() ? manager->GetDocChangeCtxt(rep->SceneDoc(0), 0)
                                            : manager->GetChangeContext();
  return true;
}

HRESULT QzForwardToAssemblyDocument(DISPID dispid, Document* document, IDispatch* object, EventTimingEnum timing,
                                    NameValueMap* context, HandlingCodeEnum* code) {
  if (!document) return S_OK;
  ATL::CComPtr<AssemblyDocument> assembly;
  if (FAILED(document->QueryInterface(IID_AssemblyDocument, reinterpret_cast<void**>(&assembly))) || !assembly)
    return S_OK;
  // Only a document implemented by CQzAssyDocument has FireAssemblyEvent; another object that
  // answers for AssemblyDocument is passed over with S_OK.
  auto* own = dynamic_cast<CQzAssyDocument*>(XUnknown::FromInterface(assembly));
  if (!own) return S_OK;
  // Remembered before the call because FireAssemblyEvent gets the same code pointer and may
  // overwrite it. If a family sink answered 515 and the document's own sinks then leave 513, the
  // caller still reads 515. A null code is allowed and is not written here.
  const bool cancelled = code && *code == kEventCanceled;
  own->FireAssemblyEvent(dispid, document, object, timing, context, code);
  if (cancelled) *code = kEventCanceled;
  return S_OK;
}
