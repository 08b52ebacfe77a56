// _ReplayTranscript: framework transcripts, user-interface command files (".uic") and add-in
// journals (".jtc"), with the add-in equivalence table and the quiet mode of automated runs.
#include <atlcomcli.h>
#include <fwxaddins.h>
#include <fwxapiopenscopes.h>
#include <fwxreplaypreferences.h>
#include <fwxtranscriptmgr.h>
#include <qzfilerefutil.h>
#include <qzmsxml.h>
#include <qzprivateinterfaces.h>
#include <qzutil.h>
#include <shlwapi.h>
#include <svxapp.h>
#include <svxutil.h>
#include <utxutil.h>

#include <cwctype>
#include <filesystem>
#include <string>
#include <system_error>

#include "apiresult.h"
#include "qzapplicationbase.h"
#include "qztext.h"

namespace {

// The locale of the add-in's "ReplayJournal" lookup and call.
constexpr LCID kJournalLocale = 0x800;
constexpr const wchar_t* kEquivalenceRows = L"requestvalidationxml/addinequivalency/equivalent";

bool SameTextIgnoringCase(const wchar_t* a, const wchar_t* b) {
  a = a ? a : L"";
  b = b ? b : L"";
  for (; *a && *b; ++a, ++b)
    if (std::towlower(static_cast<wint_t>(*a)) != std::towlower(static_cast<wint_t>(*b))) return false;
  return *a == *b;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Neither a URL (a scheme of two characters or more, then ":") nor a network path.
bool IsLocal(const std::wstring& path) {
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return false;
  const size_t colon = path.find(L':');
  if (colon == std::wstring::npos || colon < 2) return true;
  if (!std::iswalpha(static_cast<wint_t>(path[0]))) return true;
  for (size_t k = 1; k < colon; ++k) {
    const wchar_t c = path[k];
    if (!std::iswalnum(static_cast<wint_t>(c)) && c != L'+' && c != L'-' && c != L'.') return true;
  }
  return false;
}

std::filesystem::path FilePath(const std::wstring& path) {
#if defined(_WIN32)
  return std::filesystem::path(path);
#else
  return std::filesystem::path(QzText::ToUtf8(path));
#endif
}

bool IsExistingLocalFile(const std::wstring& path) {
  std::error_code ec;
  return IsLocal(path) && std::filesystem::is_regular_file(FilePath(path), ec);
}

bool IsFullLocalPath(const std::wstring& path) { return !path.empty() && IsLocal(path) && FilePath(path).is_absolute(); }

// A DOM document that reads no DTD and resolves nothing external.
HRESULT MakeDocument(ATL::CComPtr<IXMLDOMDocument>& document) {
  QZ_RETURN_IF_FAILED(QzUtil::CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_ALL, IID_IXMLDOMDocument,
                                               reinterpret_cast<void**>(&document.p)));
  QZ_RETURN_IF_NULL(document, E_FAIL);
  QZ_RETURN_IF_FAILED(document->put_async(VARIANT_FALSE));
  QZ_RETURN_IF_FAILED(document->put_validateOnParse(VARIANT_FALSE));
  QZ_RETURN_IF_FAILED(document->put_resolveExternals(VARIANT_FALSE));
  ATL::CComPtr<IXMLDOMDocument2> document2;
  QZ_RETURN_IF_FAILED(document->QueryInterface(IID_IXMLDOMDocument2, reinterpret_cast<void**>(&document2.p)));
  ATL::CComVariant prohibit(true);
  return document2->setProperty(ATL::CComBSTR(L"ProhibitDTD"), prohibit);
}

// load's own result; loaded tells whether the document holds what it read.
HRESULT Load(IXMLDOMDocument* document, const std::wstring& path, bool* loaded) {
  *loaded = false;
  ATL::CComVariant source(path.c_str());
  VARIANT_BOOL successful = VARIANT_FALSE;
  const HRESULT hr = document->load(source, &successful);
  *loaded = SUCCEEDED(hr) && successful != VARIANT_FALSE;
  return hr;
}

// The parse error's code of a load that read nothing; E_FAIL when it names no failure.
HRESULT LoadFailure(IXMLDOMDocument* document) {
  ATL::CComPtr<IXMLDOMParseError> error;
  LONG code = 0;
  if (SUCCEEDED(document->get_parseError(&error.p)) && error) error->get_errorCode(&code);
  return FAILED(code) ? static_cast<HRESULT>(code) : E_FAIL;
}

HRESULT StringAttribute(IXMLDOMElement* element, const wchar_t* name, ATL::CComVariant& value) {
  QZ_RETURN_IF_FAILED(element->getAttribute(ATL::CComBSTR(name), &value));
  return value.vt == VT_BSTR ? S_OK : E_FAIL;
}

// The equivalence table: the first row whose "addinguid" is the id gives its non-empty
// "equivalentaddinguid" instead. Any failure on the way leaves the id as it is.
void ApplyEquivalence(IXMLDOMDocument* document, ATL::CComBSTR& id) {
  if (!id.m_str) return;
  const std::wstring path = FWxReplayPreferences::GetAddInEquivalenceFilePath();
  if (!IsFullLocalPath(path)) return;
  bool loaded = false;
  if (FAILED(Load(document, path, &loaded)) || !loaded) return;
  ATL::CComPtr<IXMLDOMElement> root;
  if (FAILED(document->get_documentElement(&root.p)) || !root) return;
  ATL::CComPtr<IXMLDOMNodeList> rows;
  if (FAILED(root->selectNodes(ATL::CComBSTR(kEquivalenceRows), &rows.p)) || !rows) return;
  LONG count = 0;
  if (FAILED(rows->get_length(&count))) return;
  for (LONG k = 0; k < count; ++k) {
    ATL::CComPtr<IXMLDOMNode> node;
    ATL::CComPtr<IXMLDOMElement> row;
    if (FAILED(rows->get_item(k, &node.p)) || !node ||
        FAILED(node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&row.p))))
      return;
    ATL::CComVariant guid;
    if (FAILED(StringAttribute(row, L"addinguid", guid))) return;
    if (!SameTextIgnoringCase(guid.bstrVal, id.m_str)) continue;
    ATL::CComVariant equivalent;
    if (SUCCEEDED(StringAttribute(row, L"equivalentaddinguid", equivalent)) && SysStringLen(equivalent.bstrVal) > 0)
      id = equivalent.bstrVal;
    return;
  }
}

// The active add-in whose class id reads as the id; E_FAIL when there is none.
HRESULT FindActiveAddIn(CQzApplicationBase& application, const wchar_t* id, ATL::CComPtr<IUnknown>& found) {
  ATL::CComPtr<ApplicationAddIns> addIns;
  QZ_RETURN_IF_FAILED(application.get_ApplicationAddIns(&addIns.p));
  QZ_RETURN_IF_NULL(addIns, E_FAIL);
  ATL::CComPtr<IEnumUnknown> enumerator;
  QZ_RETURN_IF_FAILED(addIns->QueryInterface(IID_IEnumUnknown, reinterpret_cast<void**>(&enumerator.p)));
  QZ_RETURN_IF_FAILED(enumerator->Reset());
  for (;;) {
    ATL::CComPtr<IUnknown> item;
    ULONG fetched = 0;
    if (enumerator->Next(1, &item.p, &fetched) != S_OK || !item) return E_FAIL;
    ATL::CComPtr<IFWxAddIn> addIn;
    QZ_RETURN_IF_FAILED(item->QueryInterface(IID_IFWxAddIn, reinterpret_cast<void**>(&addIn.p)));
    VARIANT_BOOL active = VARIANT_FALSE;
    QZ_RETURN_IF_FAILED(addIn->get_Activated(&active));
    if (active == VARIANT_FALSE) continue;
    CLSID clsid{};
    QZ_RETURN_IF_FAILED(addIn->GetClassId(&clsid));
    wchar_t text[39] = {};
    if (StringFromGUID2(clsid, text, 39) == 0) return E_FAIL;
    if (SameTextIgnoringCase(text, id)) {
      found = item;
      return S_OK;
    }
  }
}

// Steps J1 to J10. reached is set once the add-in's "ReplayJournal" was called.
HRESULT ReplayJournal(CQzApplicationBase& application, const std::wstring& path, bool* reached) {
  ATL::CComPtr<IXMLDOMDocument> document;
  QZ_RETURN_IF_FAILED(MakeDocument(document));
  bool loaded = false;
  QZ_RETURN_IF_FAILED(Load(document, path, &loaded));
  if (!loaded) return LoadFailure(document);

  ATL::CComPtr<IXMLDOMElement> root;
  QZ_RETURN_IF_FAILED(document->get_documentElement(&root.p));
  QZ_RETURN_IF_NULL(root, E_FAIL);
  ATL::CComPtr<IXMLDOMNode> node;
  QZ_RETURN_IF_FAILED(root->selectSingleNode(ATL::CComBSTR(L"AddIn"), &node.p));
  QZ_RETURN_IF_NULL(node, E_FAIL);
  ATL::CComPtr<IXMLDOMElement> element;
  if (FAILED(node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element.p))) || !element) return E_FAIL;

  ATL::CComBSTR record;
  QZ_RETURN_IF_FAILED(element->get_xml(&record.m_str));
  ATL::CComVariant idValue;
  QZ_RETURN_IF_FAILED(element->getAttribute(ATL::CComBSTR(L"Id"), &idValue));
  if (idValue.vt != VT_BSTR) return E_FAIL;
  ATL::CComBSTR id(idValue.bstrVal);

  ApplyEquivalence(document, id);

  ATL::CComPtr<IUnknown> found;
  QZ_RETURN_IF_FAILED(FindActiveAddIn(application, id.m_str, found));
  ATL::CComPtr<ApplicationAddIn> addIn;
  QZ_RETURN_IF_FAILED(found->QueryInterface(IID_ApplicationAddIn, reinterpret_cast<void**>(&addIn.p)));
  ATL::CComPtr<IDispatch> automation;
  QZ_RETURN_IF_FAILED(addIn->get_Automation(&automation.p));
  QZ_RETURN_IF_NULL(automation, E_FAIL);

  LPOLESTR names[] = {const_cast<LPOLESTR>(L"ReplayJournal")};
  DISPID replay = DISPID_UNKNOWN;
  QZ_RETURN_IF_FAILED(automation->GetIDsOfNames(IID_NULL, names, 1, kJournalLocale, &replay));
  VARIANT argument;
  argument.vt = VT_BSTR;
  argument.bstrVal = record.m_str;
  DISPPARAMS parameters{&argument, nullptr, 1, 0};
  *reached = true;
  return automation->Invoke(replay, IID_NULL, kJournalLocale, DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr);
}

}  // namespace

HRESULT CQzApplicationBase::_ReplayTranscript(BSTR FileName) {
  return ApiBody("_ReplayTranscript", [&]() -> HRESULT {
    FWxTranscriptMgr* manager = SVxUtil::GetTranscriptMgr();
    if (!manager || !manager->IsReplayTranscriptOk()) return S_FALSE;
    if (!FileName || !*FileName) return E_INVALIDARG;
    const std::wstring path(FileName);
    const wchar_t* extension = PathFindExtensionW(FileName);
    const bool journal = SameTextIgnoringCase(extension, L".jtc");
    const bool commandFile = SameTextIgnoringCase(extension, L".uic");
    // Journals are read by this library: nothing but an existing local file.
    if (journal && !IsExistingLocalFile(path)) return E_INVALIDARG;
    // Headless there is no client context to run a command file.
    FWxSVxClientContext* client = FWxSVxClientContext::Get();
    if (commandFile && !client) return E_FAIL;
    SVxApp* app = SVxApp::Get();
    QZ_RETURN_IF_NULL(app, E_FAIL);

    app->SetReplayingTranscriptOn(true);
    app->SetTranscriptingOn(true);
    const bool quiet = UTxUtil::IsEnvVarDefined(L"TALMARIS_NO_ERROR_DIALOG");
    if (quiet) app->SetSuppressTranscriptErrors(true);

    HRESULT hr = S_OK;
    bool forcible = true;  // whether quiet mode turns the result into S_OK
    if (journal) {
      bool reached = false;
      hr = ReplayJournal(*this, path, &reached);
      forcible = reached;
    } else if (commandFile) {
      client->ReplayCommandFile(path, true);
    } else {
      // The manager leaves what was wrong with the file as the thread's error information.
      SetErrorInfo(0, nullptr);
      hr = manager->ReplayTranscript(path, false).IsSuccess() ? S_OK : E_FAIL;
      if (SUCCEEDED(hr)) SetErrorInfo(0, nullptr);
    }

    if (quiet) {
      if (forcible) hr = S_OK;
      if (SVxApp* now = SVxApp::Get()) now->SetSuppressTranscriptErrors(false);
    }
    if (_IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory()) ui->OnTranscriptReplayEnd();
    return hr;
  });
}
