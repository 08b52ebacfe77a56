/*
 * Answers queries about the documents open for the API and closes them. A query picks
 * representations from the database's table, by position, by name or by walking the list, and
 * passes each one to the private factory, whose wrapper goes to the caller. Name lookup goes
 * through a cached index, then may swap a model-state member for its factory before the
 * suitability check. The second class works on a list fixed at construction: it owns one reference
 * per non-null slot, and only its sequential reads and clones depend on the cursor.
 */
#include "qzdocuments.h"

#include <cwctype>
#include <new>
#include <unordered_map>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "qzdispatchenum.h"
#include "qzenum.h"
#include "qzfilerefutil.h"
#include "qzpandelipvtfactory.h"
#include "qzmisc.h"
#include "qzutil.h"
#include "fwxapiopenscopes.h"
#include "fwxdocmanager.h"
#include "rsetxn.h"
#include "rsetxnmgr.h"
#include "svxutil.h"
#include "ufrx.h"
#include "ufrxrep.h"
#include "ufrxrepinfo.h"
#include "utxpath.h"

namespace {

ULONG g_documentsTypeInfo = 0xFFFFFFFFu;  // shared by both classes: their dual face is Documents

using CQzVisibleDocuments = CQzNewEnumT<DocumentsEnumerator, Document, CQzDocumentEnum::kObjectType>;

// A name with a representation part compares by its file, letter case ignored: two names match
// when their keys are equal.
std::wstring ComparableKey(const std::wstring& name) {
  UTxPath path(name, UTxPath::kInputName);
  // A name of any other path type is kept whole. Lowering goes character by character, so "Part1"
  // and "PART1" both give "part1"; stored and searched names must both pass through here or they
  // will not meet.
  std::wstring key = path.PathType() == UTxPath::kRepresentationEmbedded ? path.PhysicalDocPath() : name;
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return key;
}

// The first representation of the table, in table order, under each key, among those the search
// looks at (model-state members and those suitable for the API). Rebuilt when the table's
// generation moves (an open, a close, a save-as, a change of suitability), so a lookup between
// changes is one hash probe.
UFRxRep* FirstByKey(const std::wstring& key) {
  // The index owns none of its pointers. They stay usable because a close moves the generation,
  // which forces a rebuild before the next lookup reads them.
  static std::unordered_map<std::wstring, UFRxRep*> index;  // main thread only
  // Starts at the largest value, so that the first call finds a different generation and fills the
  // index.
  static uint64_t built = ~uint64_t{0};
  if (built != UFRxRep::Generation()) {
    index.clear();
    for (UFRxRep* rep : UFRxRep::Reps())
      if (rep->IsLODMemberRep() || rep->IsSuitableForAPI()) index.emplace(ComparableKey(rep->OpenString()), rep);
    // Recorded only after the fill: if an insertion throws, the old value stays and the next call
    // rebuilds instead of trusting half an index.
    built = UFRxRep::Generation();
  }
  auto it = index.find(key);
  return it == index.end() ? nullptr : it->second;
}

// Fetched anew for each request; callers answer E_FAIL when it is null.
_IQzPandeliPvtFactory* Factory() { return QzFileRefUtil::PandeliPvtFactory(); }

}  // namespace

// CQzDocuments.

HRESULT CQzDocuments::InternalQueryInterface(REFIID riid, void** ppv) {
  Documents* face = this;
  return QzFindFace(riid, ppv, {{&IID_Documents, face}, {&IID_IDispatch, face}});
}

ULONG CQzDocuments::TypeInfoId() { return ApiTypeInfoId(IID_Documents, g_documentsTypeInfo); }

// Positions start at 1. A bad index below 1 returns before the output is touched, while one past
// the end gives E_INVALIDARG with the output already null.
HRESULT CQzDocuments::get_Item(LONG index, Document** out) {
  if (!out || index < 1) return E_INVALIDARG;
  *out = nullptr;
  UFRxRep* rep = UFRxRep::GetRepForAPIByIndex(index);
  if (!rep) return E_INVALIDARG;
  _IQzPandeliPvtFactory* factory = Factory();
  if (!factory) return E_FAIL;
  return factory->CreateDocumentWrapper(rep, IID_Document, reinterpret_cast<void**>(out));
}

HRESULT CQzDocuments::get_Type(ObjectTypeEnum* type) {
  if (!type) return E_INVALIDARG;
  *type = static_cast<ObjectTypeEnum>(kObjectType);
  return S_OK;
}

HRESULT CQzDocuments::get_Count(LONG* count) {
  if (!count) return E_INVALIDARG;
  *count = UFRxRep::GetRepsForAPICount();
  return S_OK;
}

// Counts the opened representations, not those offered to the API, so the result may differ from
// get_Count.
HRESULT CQzDocuments::get_LoadedCount(LONG* count) {
  if (!count) return E_INVALIDARG;
  *count = static_cast<LONG>(UFRxRep::OpenedReps().size());
  return S_OK;
}

HRESULT CQzDocuments::get__NewEnum(IUnknown** out) {
  QZ_CHECK_OUT(out);
  return ApiBody("CQzDocuments::get__NewEnum", [&]() -> HRESULT {
    _IQzPandeliPvtFactory* factory = Factory();
    if (!factory) return E_FAIL;
    std::vector<VARIANT> values;
    // Each stored VARIANT owns the reference its wrapper came with, so an early exit has to
    // release them all; one failed wrapper abandons the whole enumeration.
    auto clear = [&values] {
      for (VARIANT& v : values) VariantClear(&v);
      values.clear();
    };
    for (UFRxRep* rep : UFRxRep::GetRepsForAPI(false)) {
      IDispatch* dispatch = nullptr;
      HRESULT hr = factory->CreateDocumentWrapper(rep, IID_IDispatch, reinterpret_cast<void**>(&dispatch));
      if (FAILED(hr)) {
        clear();
        return hr;
      }
      VARIANT v;
      VariantInit(&v);
      v.vt = VT_DISPATCH;
      v.pdispVal = dispatch;
      // If the vector cannot grow, v is not in it yet and clear would miss it, so its reference is
      // released separately before the exception goes on.
      try {
        values.push_back(v);
      } catch (...) {
        VariantClear(&v);
        clear();
        throw;
      }
    }
    HRESULT hr = NewEnumVariant(std::move(values), IID_IUnknown, reinterpret_cast<void**>(out));
    clear();
    return hr;
  });
}

HRESULT CQzDocuments::get_VisibleDocuments(DocumentsEnumerator** out) {
  QZ_CHECK_OUT(out);
  return ApiBody("CQzDocuments::get_VisibleDocuments", [&]() -> HRESULT {
    _IQzPandeliPvtFactory* factory = Factory();
    if (!factory) return E_FAIL;
    // Owns the wrappers while the list is built. The plain pointers in items borrow from it and
    // lose that backing when the lambda returns.
    std::vector<ATL::CComPtr<Document>> held;
    for (UFRxRep* rep : UFRxRep::GetRepsForAPI(false)) {
      // A representation that no view refers to is left out before a wrapper is requested for it.
      if (rep->ViewRefCount() == 0) continue;
      ATL::CComPtr<Document> document;
      HRESULT hr = factory->CreateDocumentWrapper(rep, IID_Document, reinterpret_cast<void**>(&document));
      if (FAILED(hr)) return hr;
      held.push_back(std::move(document));
    }
    std::vector<Document*> items;
    for (auto& d : held) items.push_back(d.p);
    return QzHandOutNewObject(new CQzVisibleDocuments(items, 0), QZ_IID_OF(DocumentsEnumerator),
                              reinterpret_cast<void**>(out));
  });
}

HRESULT CQzDocuments::get_ItemByName(BSTR fullName, Document** out) {
  QZ_CHECK_OUT(out);
  if (!fullName) return E_INVALIDARG;
  return ApiBody("CQzDocuments::get_ItemByName", [&]() -> HRESULT {
    // The length comes from the BSTR itself, so characters after an embedded null still count in
    // the comparison.
    UFRxRep* rep = FindRepForApiByFullName(std::wstring(fullName, SysStringLen(fullName)));
    if (!rep) return E_INVALIDARG;
    _IQzPandeliPvtFactory* factory = Factory();
    if (!factory) return E_FAIL;
    return factory->CreateDocumentWrapper(rep, IID_Document, reinterpret_cast<void**>(out));
  });
}

UFRxRep* CQzDocuments::FindRepForApiByFullName(const std::wstring& fullName) {
  UFRxRep* match = FirstByKey(ComparableKey(fullName));
  if (!match) return nullptr;
  UFRxRep* result = match;
  // Only a model-state member may be replaced; any other match goes straight to the suitability
  // check.
  if (match->IsLODMemberRep()) {
    UFRxDocument* document = match->Document();
    UFRxRep* factory = document->LODFactoryRep();
    // For the last active member the order is: the factory if it has a scene, then the member if
    // it has one, then the factory again, which may be null and so end as not found.
    if (document->LastActiveLODRep() == match) {
      if (factory && factory->SceneDoc(0))
        result = factory;
      else if (match->SceneDoc(0))
        result = match;
      else
        result = factory;
    } else if (!match->IsActivated()) {
      result = factory && factory->RecordedMemberRepID() == match->RepID() ? factory : match;
    }
  }
  // Checked on the final choice, because the index also admits members that are not suitable and
  // the swap may have changed the representation.
  return result && result->IsSuitableForAPI() ? result : nullptr;
}

HRESULT CQzDocuments::CloseAll(VARIANT_BOOL unreferencedOnly) {
  // Closing is the framework's; whatever happens the answer is S_OK.
  ApiBody("CQzDocuments::CloseAll", [&]() -> HRESULT {
    FWxSuspendTranscripting transcript(!QzMisc::TranscriptAPI(), false);
    FWxSVxClientContext* client = FWxSVxClientContext::Get();
    // Told before anything closes, in both modes; the matching call after the close is made only
    // for the unreferenced mode.
    if (client) client->BeforeApiCloseAll();
    RSeTxn* open = RSeTxnMgr::GetTxn(0xFFFFFFFEu);
    if (open && open->IsIdentified()) UFRxCloseDocsOnlyInThisTxn::Enable(true);
    // The Application's SilentOperation is raised around the close when it reads false; the
    // headless server object answers no Application, so there the step is skipped.
    ATL::CComPtr<Application> application;
    {
      // The inner scope drops the generic pointer early; only the Application reference lasts
      // through the close.
      ATL::CComPtr<IDispatch> running;
      if (SUCCEEDED(QzUtil::GetApplication(&running)) && running)
        running->QueryInterface(IID_Application, reinterpret_cast<void**>(&application));
    }
    VARIANT_BOOL silent = VARIANT_FALSE;
    const bool read = application && SUCCEEDED(application->get_SilentOperation(&silent));
    // A flag that already reads true is neither raised here nor lowered afterwards, so the
    // caller's own setting survives.
    if (read && silent == VARIANT_FALSE) application->put_SilentOperation(VARIANT_TRUE);
    if (unreferencedOnly != VARIANT_FALSE) {
      UFRx::CloseUnreferencedDocuments();
      if (client) client->AfterCloseUnreferenced();
    } else if (FWxDocManager* manager = SVxUtil::GetDocManager()) {
      manager->CloseDocumentsForApi(false);
    }
    // Lowered also after a failed read, as the flag's owner expects.
    if (application && (!read || silent == VARIANT_FALSE)) application->put_SilentOperation(VARIANT_FALSE);
    return S_OK;
  });
  return S_OK;
}

// CQzDocumentEnum.

CQzDocumentEnum::CQzDocumentEnum(const std::vector<IUnknown*>& items) : XUnknown(nullptr), m_items(items) {
  // One reference per slot: an object listed twice is held twice, and the destructor releases it
  // twice.
  for (IUnknown* item : m_items)
    if (item) item->AddRef();
}

CQzDocumentEnum::~CQzDocumentEnum() {
  for (IUnknown* item : m_items)
    if (item) item->Release();
}

HRESULT CQzDocumentEnum::InternalQueryInterface(REFIID riid, void** ppv) {
  Documents* face = this;
  // The two faces are separate base subobjects with their own vtables, so each must be converted
  // by type before its address is handed out.
  IEnumUnknown* enumerator = this;
  return QzFindFace(riid, ppv,
                    {{&IID_DocumentsEnumerator, face},
                     {&IID_Documents, face},
                     {&IID_IDispatch, face},
                     {&IID_IEnumUnknown, enumerator}});
}

ULONG CQzDocumentEnum::TypeInfoId() { return ApiTypeInfoId(IID_Documents, g_documentsTypeInfo); }

HRESULT CQzDocumentEnum::Next(ULONG count, IUnknown** items, ULONG* fetched) {
  // A caller may omit the fetched count only when asking for exactly one item, since the return
  // code then tells whether it came.
  if (!items || (!fetched && count != 1)) return E_INVALIDARG;
  ULONG copied = 0;
  // With three items and the cursor at 2, a request for two copies one, moves the cursor to 3 and
  // returns S_FALSE; the second output slot is left untouched. Null items are copied and counted
  // too.
  while (copied < count && m_cursor < m_items.size()) {
    IUnknown* item = m_items[m_cursor++];
    if (item) item->AddRef();
    items[copied++] = item;
  }
  if (fetched) *fetched = copied;
  return copied == count ? S_OK : S_FALSE;
}

HRESULT CQzDocumentEnum::Skip(ULONG count) {
  // The cursor never passes the size, so this cannot wrap, and comparing with the remainder avoids
  // overflow in the addition. With five items and the cursor at 3, skipping 2 gives S_OK, skipping
  // 3 gives S_FALSE; both end at 5.
  const size_t left = m_items.size() - m_cursor;
  if (count > left) {
    m_cursor = m_items.size();
    return S_FALSE;
  }
  m_cursor += count;
  return S_OK;
}

HRESULT CQzDocumentEnum::Reset() {
  m_cursor = 0;
  return S_OK;
}

HRESULT CQzDocumentEnum::Clone(IEnumUnknown** out) {
  QZ_CHECK_OUT(out);
  return ApiBody("CQzDocumentEnum::Clone", [&]() -> HRESULT {
    // The copy takes its own references and starts at the same position; afterwards the two
    // cursors move independently.
    auto* clone = new CQzDocumentEnum(m_items);
    clone->m_cursor = m_cursor;
    return QzHandOutNewObject(clone, IID_IEnumUnknown, reinterpret_cast<void**>(out));
  });
}

HRESULT CQzDocumentEnum::get_Item(LONG index, Document** out) {
  if (!out || index < 1) return E_INVALIDARG;
  *out = nullptr;
  if (static_cast<size_t>(index) > m_items.size()) return E_INVALIDARG;
  // Index 1 is slot 0; the cursor is neither read nor moved.
  IUnknown* item = m_items[static_cast<size_t>(index) - 1];
  if (!item) return S_OK;
  return item->QueryInterface(IID_Document, reinterpret_cast<void**>(out));
}

HRESULT CQzDocumentEnum::get_Type(ObjectTypeEnum* type) {
  if (!type) return E_INVALIDARG;
  *type = static_cast<ObjectTypeEnum>(kObjectType);
  return S_OK;
}

HRESULT CQzDocumentEnum::get_Count(LONG* count) {
  if (!count) return E_INVALIDARG;
  *count = static_cast<LONG>(m_items.size());
  return S_OK;
}

HRESULT CQzDocumentEnum::get__NewEnum(IUnknown** out) {
  QZ_CHECK_OUT(out);
  return ApiBody("CQzDocumentEnum::get__NewEnum", [&]() -> HRESULT {
    std::vector<VARIANT> values;
    HRESULT hr = S_OK;
    for (IUnknown* item : m_items) {
      VARIANT v;
      VariantInit(&v);
      v.vt = VT_DISPATCH;
      v.pdispVal = nullptr;
      // A null item skips the query and keeps the earlier success, so it enters the list as a null
      // dispatch value. The first failed query stops the loop, and the references gathered so far
      // are released below.
      if (item) hr = item->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&v.pdispVal));
      if (FAILED(hr)) break;
      values.push_back(v);
    }
    if (SUCCEEDED(hr)) hr = NewEnumVariant(std::move(values), IID_IUnknown, reinterpret_cast<void**>(out));
    for (VARIANT& v : values) VariantClear(&v);
    return hr;
  });
}
