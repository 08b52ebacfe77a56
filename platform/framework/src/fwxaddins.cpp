/*
 * Keeps the process's list of registered add-ins and hands it out as COM objects. Register adds an
 * add-in to the list, and NewEnumerator copies the list into an enumerator that can be walked
 * through IEnumUnknown or used as a dispatch collection. The copy holds its own references, so a
 * later Register or Clear does not alter an enumerator already given out. The add-in objects
 * themselves are shared, so a SetActive call does show through it.
 */
#include "fwxaddins.h"

#include <QzTalmaris.h>
#include <atlcomcli.h>
#include <oleauto.h>

#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "qzcontrol.h"
#include "qzsnapshotenum.h"
#include "qztext.h"
#include "qzutil.h"
#include "xdispatch.h"
#include "xunknown.h"

namespace {

std::wstring GuidText(const GUID& guid) {
  // A guid in braces takes 38 characters and a terminator, 39 in all, so 40 is enough and the call
  // cannot run short.
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

// The interface table of an object with one plain face and one dispatch face (also IDispatch).
HRESULT TwoFaces(REFIID riid, void** ppv, REFIID plainId, IUnknown* plain, REFIID dispatchId, IUnknown* dispatch) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  // The two faces are different base subobjects with different addresses, so the caller passes
  // each one already cast. IID_IUnknown is not matched here and would get E_NOINTERFACE.
  IUnknown* face = nullptr;
  if (riid == plainId) {
    face = plain;
  } else if (riid == dispatchId || riid == IID_IDispatch) {
    face = dispatch;
  } else {
    return E_NOINTERFACE;
  }
  // The reference belongs to the caller, who must release it.
  face->AddRef();
  *ppv = face;
  return S_OK;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class FWxAddIn final : public XUnknown, public IFWxAddIn, public XDispatchT3<ApplicationAddIn> {
 public:
  FWxAddIn(const CLSID& clsid, bool active, IDispatch* automation)
      : XUnknown(nullptr), m_clsid(clsid), m_active(active), m_automation(automation) {
    // Paired with the destructor's CountDown, so the counter tells how many add-in objects are
    // alive, whether held by the list or by an outside caller.
    QzControl::CountUp("framework.addins");
  }
  ~FWxAddIn() override { QzControl::CountDown("framework.addins"); }

  // These three override the IUnknown methods of both COM bases at once, so either face leads to
  // the same reference count.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { return ExternalQueryInterface(riid, ppv); }
  ULONG STDMETHODCALLTYPE AddRef() override { return ExternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return ExternalRelease(); }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override {
    return TwoFaces(riid, ppv, IID_IFWxAddIn, static_cast<IFWxAddIn*>(this), IID_ApplicationAddIn,
                    static_cast<ApplicationAddIn*>(this));
  }
  const IID& PrimaryType() override { return IID_ApplicationAddIn; }
  ULONG TypeInfoId() override { return TypeIndex(); }
  XUnknown* GetXUnknown() override { return this; }

  // IFWxAddIn.
  HRESULT STDMETHODCALLTYPE get_Activated(VARIANT_BOOL* activated) override {
    if (!activated) return E_INVALIDARG;
    *activated = m_active ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetClassId(CLSID* clsid) override {
    if (!clsid) return E_INVALIDARG;
    *clsid = m_clsid;
    QzControl::Log("framework.addins", "GetClassId " + QzText::ToUtf8(GuidText(m_clsid)));
    return S_OK;
  }

  // ApplicationAddIn (Activated is the same method for both faces).
  HRESULT STDMETHODCALLTYPE get_ClassIdString(BSTR* Result) override {
    // The caller owns the string that is returned and frees it with SysFreeString.
    if (!Result) return E_INVALIDARG;
    *Result = SysAllocString(GuidText(m_clsid).c_str());
    return *Result ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_Automation(IDispatch** Result) override {
    if (!Result) return E_INVALIDARG;
    *Result = m_automation.p;
    // An add-in registered without an automation object gives null with S_OK, so callers must test
    // the pointer as well as the result.
    if (*Result) (*Result)->AddRef();
    return S_OK;
  }

  const CLSID& ClassId() const { return m_clsid; }
  void SetActive(bool active) { m_active = active; }

 private:
  CLSID m_clsid;
  bool m_active;
  ATL::CComPtr<IDispatch> m_automation;
};

// A snapshot of the list: the dispatch collection and IEnumUnknown over the same add-ins.
class FWxAddInEnum final : public XUnknown, public IEnumUnknown, public XDispatchT3<ApplicationAddIns> {
 public:
  // Copying the vector adds a reference to each add-in, which keeps them alive for as long as this
  // snapshot lives, even after FWxAddIns::Clear.
  explicit FWxAddInEnum(std::vector<ATL::CComPtr<FWxAddIn>> items) : XUnknown(nullptr), m_items(std::move(items)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { return ExternalQueryInterface(riid, ppv); }
  ULONG STDMETHODCALLTYPE AddRef() override { return ExternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return ExternalRelease(); }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override {
    return TwoFaces(riid, ppv, IID_IEnumUnknown, static_cast<IEnumUnknown*>(this), IID_ApplicationAddIns,
                    static_cast<ApplicationAddIns*>(this));
  }
  const IID& PrimaryType() override { return IID_ApplicationAddIns; }
  ULONG TypeInfoId() override { return TypeIndex(); }
  XUnknown* GetXUnknown() override { return this; }

  // IEnumUnknown: each add-in as its IUnknown.
  HRESULT STDMETHODCALLTYPE Next(ULONG celt, IUnknown** items, ULONG* fetched) override {
    // The count may be left out only when one item is asked for, since the result code then tells
    // by itself whether it came.
    if (!items || (celt != 1 && !fetched)) return E_INVALIDARG;
    ULONG n = 0;
    // Stops at the end of the list or when the request is met. With three add-ins and the position
    // at 2, Next(2) stores one item, sets fetched to 1 and returns S_FALSE; the entry items[1] is
    // not written.
    while (n < celt && m_position < m_items.size()) {
      items[n] = nullptr;
      m_items[m_position]->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&items[n]));
      ++m_position;
      ++n;
    }
    if (fetched) *fetched = n;
    return n == celt ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override {
    // The position never passes the size, so this cannot wrap. Comparing celt with what is left
    // also avoids an overflowing sum: with five add-ins at position 3, Skip(2) ends at 5 with
    // S_OK, while Skip(4) also ends at 5 but returns S_FALSE.
    const size_t left = m_items.size() - m_position;
    if (celt > left) {
      m_position = m_items.size();
      return S_FALSE;
    }
    m_position += celt;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    m_position = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumUnknown** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    auto* clone = new (std::nothrow) FWxAddInEnum(m_items);
    if (!clone) return E_OUTOFMEMORY;
    // The clone goes on from the same place as this enumerator, and from then on the two move
    // independently.
    clone->m_position = m_position;
    HRESULT hr = clone->ExternalQueryInterface(IID_IEnumUnknown, reinterpret_cast<void**>(out));
    // After a failed query nobody holds a reference that could free the clone, so it is deleted
    // directly.
    if (FAILED(hr)) delete clone;
    return hr;
  }

  // ApplicationAddIns.
  HRESULT STDMETHODCALLTYPE get_Count(LONG* Result) override {
    if (!Result) return E_INVALIDARG;
    *Result = static_cast<LONG>(m_items.size());
    return S_OK;
  }
  // A 1-based number, or a class id's text (letter case ignored).
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT Index, ApplicationAddIn** Result) override {
    if (!Result) return E_INVALIDARG;
    *Result = nullptr;
    QzUtil::StringOrLong index;
    HRESULT hr = QzUtil::GetStringOrLong(Index, index);
    if (FAILED(hr)) return hr;
    FWxAddIn* found = nullptr;
    if (index.isString) {
      CLSID clsid;
      if (!index.string || FAILED(CLSIDFromString(index.string, &clsid))) return E_INVALIDARG;
      // The loop need not stop at a match, because Register refuses a class id that is already
      // listed.
      for (const auto& item : m_items)
        if (item->ClassId() == clsid) found = item.p;
    } else if (index.number >= 1 && static_cast<size_t>(index.number) <= m_items.size()) {
      // With three add-ins, 1 gives m_items[0] and 3 gives m_items[2], while 0 and 4 find nothing
      // and end in E_INVALIDARG. Testing for at least 1 first keeps a negative number from turning
      // into a huge size_t.
      found = m_items[static_cast<size_t>(index.number) - 1].p;
    }
    if (!found) return E_INVALIDARG;
    return found->QueryInterface(IID_ApplicationAddIn, reinterpret_cast<void**>(Result));
  }
  // A script's For Each: each add-in by its ApplicationAddIn face.
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** Result) override {
    // These are plain pointers without references of their own; m_items keeps the add-ins alive
    // during the call. The walk covers the whole snapshot, wherever Next has got to.
    std::vector<IDispatch*> faces;
    faces.reserve(m_items.size());
    for (const auto& item : m_items) faces.push_back(static_cast<ApplicationAddIn*>(item.p));
    return QzNewDispatchSnapshotEnum(faces, Result);
  }

 private:
  std::vector<ATL::CComPtr<FWxAddIn>> m_items;
  size_t m_position = 0;
};

#pragma GCC diagnostic pop

std::vector<ATL::CComPtr<FWxAddIn>>& List() {
  // The vector is never deleted, so add-ins still listed at process exit are not released by
  // static destruction; Clear is what lets them go.
  static auto* list = new std::vector<ATL::CComPtr<FWxAddIn>>;
  return *list;
}

}  // namespace

HRESULT FWxAddIns::Register(const CLSID& clsid, bool active, IDispatch* automation) {
  // Class ids must stay unique, because SetActive stops at the first match.
  for (const auto& item : List())
    if (item->ClassId() == clsid) return E_INVALIDARG;
  auto* addIn = new (std::nothrow) FWxAddIn(clsid, active, automation);
  if (!addIn) return E_OUTOFMEMORY;
  // Building the CComPtr from the raw pointer adds the list's own reference.
  List().emplace_back(addIn);
  QzControl::Log("framework.addins", "Register " + QzText::ToUtf8(GuidText(clsid)) + (active ? " active" : " inactive"));
  return S_OK;
}

HRESULT FWxAddIns::SetActive(const CLSID& clsid, bool active) {
  for (const auto& item : List()) {
    if (item->ClassId() == clsid) {
      item->SetActive(active);
      return S_OK;
    }
  }
  return E_INVALIDARG;
}

// Drops only the list's references; an add-in still held by an enumerator or another caller lives
// on.
void FWxAddIns::Clear() { List().clear(); }

size_t FWxAddIns::Count() { return List().size(); }

HRESULT FWxAddIns::NewEnumerator(IUnknown** enumerator) {
  if (!enumerator) return E_INVALIDARG;
  *enumerator = nullptr;
  // Passing the list by value takes the snapshot.
  auto* made = new (std::nothrow) FWxAddInEnum(List());
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = made->ExternalQueryInterface(IID_IEnumUnknown, reinterpret_cast<void**>(enumerator));
  if (FAILED(hr)) delete made;
  return hr;
}
