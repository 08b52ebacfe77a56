// The document's attributes private factory (document support position 15).
#include <cstdio>
#include <new>

#include "fwxscenedoc.h"
#include "qzapidocument.h"
#include "qzcontrol.h"

namespace {

// The constructor and destructor share this counter name, so its value is the number of companions
// alive.
constexpr const char* kCompanions = "documents.companions";

// What the document keeps beside an API object: the type it was made for; nothing to dispatch.
class Companion final : public IDispatch {
 public:
  explicit Companion(LONG type) : m_type(type) { QzControl::CountUp(kCompanions); }
  ~Companion() { QzControl::CountDown(kCompanions); }
  // A copy would skip the counting constructor and duplicate the reference count, so copying is
  // ruled out.
  Companion(const Companion&) = delete;
  Companion& operator=(const Companion&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    // Both ids return the same pointer, which keeps the COM identity rule that IUnknown compares
    // equal.
    if (riid != IID_IUnknown && riid != IID_IDispatch) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  // The count is a plain integer, not an interlocked one, so a companion must be used from one
  // thread.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is saved first because m_refs no longer exists after the delete.
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_INVALIDARG;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
    // Each requested id is set to DISPID_UNKNOWN, so a caller that ignores the result doesn't use
    // an uninitialized id.
    for (UINT i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  LONG Type() const { return m_type; }

 private:
  // Starts at 1: the creator already holds a reference and needs no AddRef of its own.
  ULONG m_refs = 1;
  LONG m_type;
};

}  // namespace

HRESULT CQzApiDocument::AttributesFactory::QueryInterface(REFIID riid, void** ppv) {
  return m_owner->ExternalQueryInterface(riid, ppv);
}
ULONG CQzApiDocument::AttributesFactory::AddRef() { return m_owner->ExternalAddRef(); }
ULONG CQzApiDocument::AttributesFactory::Release() { return m_owner->ExternalRelease(); }

// Returns one companion per pathed object, kept by the document and reused on later calls.
HRESULT CQzApiDocument::AttributesFactory::CreateCompanion(const FBxPathedObject& object, _IQzObjectSupport*,
                                                           LONG type, IUnknown** companion) {
  if (!companion) return E_INVALIDARG;
  *companion = nullptr;
  int32_t code = 0;
  if (QzControl::ShouldFail("CQzApiDocument.CreateCompanion", &code)) return code ? code : E_FAIL;
  if (!m_owner->m_scene) return E_FAIL;
  if (!object.Object()) return E_INVALIDARG;
  char hex[16];
  // The text needs 11 bytes with its terminator, so 16 are enough: type 255 gives "0x000000FF",
  // and -1 gives "0xFFFFFFFF".
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(type));
  // The search compares the object alone. If a companion was made with type 5, a call with type 9
  // gets that same one, and only the log shows the 9.
  for (auto& [known, kept] : m_owner->m_companions)
    if (known == object) {
      QzControl::Log("documents", std::string("CreateCompanion ") + hex + " kept");
      kept->AddRef();
      *companion = kept;
      return S_OK;
    }
  auto* made = new (std::nothrow) Companion(type);
  if (!made) return E_OUTOFMEMORY;
  m_owner->m_companions.emplace_back(object, made);
  QzControl::Log("documents", std::string("CreateCompanion ") + hex + " new");
  // The list has the creation reference, so the caller gets a second one and can release it
  // without ending the kept companion.
  made->AddRef();
  *companion = made;
  return S_OK;
}
