/*
 * Implements the print component as one object with two COM faces: the component face takes the
 * document and hands out the print interface, which holds the settings and runs the jobs. The
 * setters only change members; nothing reaches the printer until a run calls Spool, which opens
 * the printer afresh, writes the current values as text and closes it again. One static class
 * object creates the components, whether it is reached through a ClassObject scope or through the
 * built-in table on Linux.
 */
#include "qzprinting.h"

#include <winspool.h>

#ifndef _WIN32
#include "qzbuiltinclasses.h"
#endif

#include <cmath>
#include <string>

#include "qzclassobject.h"
#include "qzcontrol.h"
#include "qzprintcomponent.h"
#include "qztext.h"

namespace {

constexpr LONG kPortrait = 13569;
constexpr LONG kMonochrome = 13314;
constexpr LONG kColor = 13315;

std::wstring DefaultPrinter() {
  DWORD length = 0;
  // The first call has no buffer and only asks for the length, which stays 0 when there is no
  // default printer.
  GetDefaultPrinterW(nullptr, &length);
  if (!length) return {};
  std::wstring name(length, L'\0');
  if (!GetDefaultPrinterW(name.data(), &length)) return {};
  // The length counts the terminating null, which the string must not keep: a name of 5 characters
  // reports 6 and is cut back to 5.
  name.resize(length - 1);
  return name;
}

class PrintComponent : public QzCounted<IQzPrintComponent>, public IQzPrintInterface {
 public:
  // Without a default printer the name stays empty, and Spool fails until put_PrinterName
  // succeeds.
  PrintComponent() : QzCounted("printing.objects") { m_printer = DefaultPrinter(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    // IUnknown must give the same pointer whichever face is asked, as COM compares identity by it,
    // so it is tied to the component face. IDispatch belongs to the print interface.
    if (riid == IID_IUnknown || riid == IID_IQzPrintComponent)
      *ppv = static_cast<IQzPrintComponent*>(this);
    else if (riid == IID_IQzPrintInterface || riid == IID_IDispatch)
      *ppv = static_cast<IQzPrintInterface*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // The print interface's face shares the component's count.
  ULONG STDMETHODCALLTYPE AddRef() override { return QzCounted::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return QzCounted::Release(); }

  // The document is kept without a reference: its print manager owns this component.
  HRESULT STDMETHODCALLTYPE Initialize(LONG version, IUnknown* document) override {
    // Version 1 is the only one accepted; another leaves the earlier document in place.
    if (version != 1) return E_INVALIDARG;
    m_document = document;
    QzControl::Log("printing", "Initialize");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPrintInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    // Narrower than QueryInterface: even the identifiers the object otherwise answers to are
    // refused here.
    if (riid != IID_IQzPrintInterface) return E_NOINTERFACE;
    return QueryInterface(riid, ppv);
  }

  // The print interface is called early-bound only.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    // A count of 0 tells clients that there is no type information, in line with the failures of
    // the other IDispatch methods.
    if (!count) return E_INVALIDARG;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override { return Out(type, kPrintManagerObject); }
  HRESULT STDMETHODCALLTYPE get_PrinterName(BSTR* name) override {
    if (!name) return E_INVALIDARG;
    *name = SysAllocStringLen(m_printer.data(), static_cast<UINT>(m_printer.size()));
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  // Only a printer the spooler knows.
  HRESULT STDMETHODCALLTYPE put_PrinterName(BSTR name) override {
    // SysStringLen gives 0 for a null BSTR, so null and empty names are both refused here.
    if (!SysStringLen(name)) return E_INVALIDARG;
    // A copy of its own, because OpenPrinterW takes a pointer to non-const characters.
    std::wstring candidate(name, SysStringLen(name));
    HANDLE printer = nullptr;
    if (!OpenPrinterW(candidate.data(), &printer, nullptr)) return E_FAIL;
    ClosePrinter(printer);
    // Reached only after the spooler opened the printer, so a refused name leaves the previous one
    // in use.
    m_printer = candidate;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NumberOfCopies(LONG* copies) override { return Out(copies, m_copies); }
  // The count is only written into the job text; a run still spools one job.
  HRESULT STDMETHODCALLTYPE put_NumberOfCopies(LONG copies) override {
    if (copies < 1) return E_INVALIDARG;
    m_copies = copies;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Orientation(LONG* orientation) override { return Out(orientation, m_orientation); }
  HRESULT STDMETHODCALLTYPE put_Orientation(LONG orientation) override {
    m_orientation = orientation;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PaperSize(LONG* size) override { return Out(size, m_paperSize); }
  HRESULT STDMETHODCALLTYPE put_PaperSize(LONG size) override {
    m_paperSize = size;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PaperHeight(double* height) override { return Out(height, m_height); }
  HRESULT STDMETHODCALLTYPE put_PaperHeight(double height) override { return Length(height, m_height); }
  HRESULT STDMETHODCALLTYPE get_PaperWidth(double* width) override { return Out(width, m_width); }
  HRESULT STDMETHODCALLTYPE put_PaperWidth(double width) override { return Length(width, m_width); }
  HRESULT STDMETHODCALLTYPE get_PaperSource(LONG* source) override { return Out(source, m_source); }
  HRESULT STDMETHODCALLTYPE put_PaperSource(LONG source) override {
    m_source = source;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ColorMode(LONG* mode) override { return Out(mode, m_color); }
  HRESULT STDMETHODCALLTYPE put_ColorMode(LONG mode) override {
    // Checked against the two known modes; a refused value leaves the old one.
    if (mode != kMonochrome && mode != kColor) return E_INVALIDARG;
    m_color = mode;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RunDocumentOperation() override { return Spool(nullptr); }
  HRESULT STDMETHODCALLTYPE RunDocumentOperationWithText(BSTR text) override {
    // A null or empty text is refused, so a job from this method has a text line, unlike one from
    // RunDocumentOperation.
    if (!SysStringLen(text)) return E_INVALIDARG;
    return Spool(text);
  }
  HRESULT STDMETHODCALLTYPE ServerOnlyOperation() override {
    QzControl::Log("printing", "ServerOnlyOperation");
    return S_OK;
  }
  // The value of the document the component was initialised with (one component per document).
  HRESULT STDMETHODCALLTYPE get_DocumentValue(LONG* value) override {
    if (!value) return E_INVALIDARG;
    // Both accessors fail until Initialize has been given a document, so the initial 0 is never
    // reported as a document's value.
    if (!m_document) return E_FAIL;
    *value = m_documentValue;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DocumentValue(LONG value) override {
    if (!m_document) return E_FAIL;
    m_documentValue = value;
    return S_OK;
  }

 private:
  template <class T, class V>
  static HRESULT Out(T* out, V value) {
    if (!out) return E_INVALIDARG;
    *out = static_cast<T>(value);
    return S_OK;
  }
  static HRESULT Length(double centimetres, double& field) {
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused along with zero and negatives; isfinite then stops infinity. The field changes only
    // on success.
    if (!(centimetres > 0.0) || !std::isfinite(centimetres)) return E_INVALIDARG;
    field = centimetres;
    return S_OK;
  }

  // The document's name for the job: its file when it has one.
  std::wstring DocumentName() const {
    // An empty result covers no document, an object that is not a Document and a failed name call
    // alike; Spool then uses a general title.
    if (!m_document) return L"";
    Document* document = nullptr;
    if (FAILED(m_document->QueryInterface(IID_Document, reinterpret_cast<void**>(&document))) || !document) return L"";
    BSTR name = nullptr;
    std::wstring text;
    if (SUCCEEDED(document->get_FullFileName(&name)) && name) text.assign(name, SysStringLen(name));
    // Freed on both paths; SysFreeString accepts null.
    SysFreeString(name);
    document->Release();
    return text;
  }

  // Text is null for a plain run, which leaves out the text line. From the successful open onwards
  // there is no early return, so the handle is closed on every path.
  HRESULT Spool(const wchar_t* text) {
    if (m_printer.empty()) return E_FAIL;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(m_printer.data(), &printer, nullptr)) return E_FAIL;
    std::wstring documentName = DocumentName();
    // Title must outlive the StartDocPrinterW call, since info only points into it. The job text
    // still gets the empty document name, not this fallback.
    std::wstring title = documentName.empty() ? std::wstring(L"Document") : documentName;
    DOC_INFO_1W info{title.data(), nullptr, nullptr};
    HRESULT hr = E_FAIL;
    // StartDocPrinterW returns the job id, and 0 means that no job began, so there is nothing to
    // end.
    if (StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info)) != 0) {
      std::string job = "document=" + QzText::ToUtf8(documentName) + "\n";
      job += "printer=" + QzText::ToUtf8(m_printer) + "\n";
      job += "copies=" + std::to_string(m_copies) + "\n";
      job += "orientation=" + std::to_string(m_orientation) + "\n";
      job += "paperSize=" + std::to_string(m_paperSize) + "\n";
      // std::to_string writes doubles with six decimals, so in the "C" locale the default height
      // gives paperHeight=29.700000.
      job += "paperHeight=" + std::to_string(m_height) + "\n";
      job += "paperWidth=" + std::to_string(m_width) + "\n";
      job += "paperSource=" + std::to_string(m_source) + "\n";
      job += "colorMode=" + std::to_string(m_color) + "\n";
      if (text) job += "text=" + QzText::ToUtf8(text) + "\n";
      DWORD written = 0;
      // A short write counts as a failure too, hence the comparison with the full size.
      const bool wrote = WritePrinter(printer, job.data(), static_cast<DWORD>(job.size()), &written) &&
                         written == job.size();
      // EndDocPrinter stands first so that the started job is ended even when the write failed;
      // success needs both.
      hr = EndDocPrinter(printer) && wrote ? S_OK : E_FAIL;
    }
    ClosePrinter(printer);
    QzControl::Log("printing", std::string("Spool ") + (SUCCEEDED(hr) ? "ok" : "failed"));
    return hr;
  }

  IUnknown* m_document = nullptr;
  std::wstring m_printer;
  LONG m_copies = 1;
  LONG m_orientation = kPortrait;
  LONG m_paperSize = 14341;
  // Height and width start as an A4 sheet in centimetres, upright to match the portrait default.
  double m_height = 29.7;
  double m_width = 21.0;
  LONG m_source = 7;
  LONG m_color = kColor;
  LONG m_documentValue = 0;
};

// Static, so the registration and the built-in table can hold its address without owning it.
QzStaticClassObject<PrintComponent> g_factory;

#ifndef _WIN32
IClassFactory* PrintClassObject() { return &g_factory; }
// On Linux no installation registers the component: it is served in every process that loads it.
const QzWin::BuiltInClass g_builtIn(CLSID_QzPrintComponent, &PrintClassObject);
#endif

}  // namespace

namespace QzPrinting {

ClassObject::ClassObject() {
  // A constructor can't return the result, so it is kept for Result() and for the destructor.
  m_result = CoRegisterClassObject(CLSID_QzPrintComponent, &g_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                   &m_cookie);
}

ClassObject::~ClassObject() {
  // The cookie is meaningful only after a successful registration.
  if (SUCCEEDED(m_result)) CoRevokeClassObject(m_cookie);
}

}  // namespace QzPrinting
