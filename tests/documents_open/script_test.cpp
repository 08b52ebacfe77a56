// The collection driven by name as a script drives it: Application.Documents, Open two files,
// For Each over them, ItemByName, Add from the default template, CloseAll.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atlcomcli.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QzTalmaris.h>

#include "fwxdocmanager.h"
#include "fwxpreferences.h"
#include "pandelimodule.h"
#include "qztest_application.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "svxapp.h"
#include "svxutil.h"

namespace {

// Calls a member by name with positional arguments (given first to last).
HRESULT ByName(IDispatch* object, const wchar_t* name, WORD flags, std::vector<CComVariant> args, CComVariant* result) {
  // IDispatch finds members by DISPID, so the name is resolved first. An unknown name returns its
  // error here, before anything is invoked.
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> reversed;
  // Invoke takes positional arguments last to first, so (path, false) is passed as {false, path}.
  // The copies are plain VARIANTs that borrow the strings held by args. They are not cleared here,
  // and args has to outlive the call.
  for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(*it);
  DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  VARIANT out;
  VariantInit(&out);
  hr = object->Invoke(id, IID_NULL, 0, flags, &params, &out, nullptr, nullptr);
  // Attach clears what result held and takes over the new value without copying it. A caller can
  // therefore reuse one CComVariant for several calls, as the test does with opened, and nothing
  // leaks when result is null.
  if (result) result->Attach(&out); else VariantClear(&out);
  return hr;
}

// A failed call or a value of another type gives "?", so that a mismatch in the test can be told
// from a document whose name is empty.
std::wstring FullFileName(IDispatch* document) {
  CComVariant name;
  if (FAILED(ByName(document, L"FullFileName", DISPATCH_PROPERTYGET, {}, &name)) || name.vt != VT_BSTR) return L"?";
  return name.bstrVal ? name.bstrVal : L"";
}

TEST(DocumentsScript, OpenWalkFindAddCloseByName) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qz_documents_script_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "templates");
  // ASSERT_EQ needs a function that returns void, as this lambda does. A failure leaves the lambda
  // only, and the test body goes on.
  auto write = [&](const std::filesystem::path& path, int type) {
    RSeDocumentRecord record;
    record.documentType = type;
    ASSERT_EQ(S_OK, RSeDocumentFile::Write(QzText::FromUtf8(path.string()), record));
  };
  write(folder / "bolt.zpf", 1);
  write(folder / "frame.zaf", 2);
  write(folder / "templates" / "Standard.zdf", 4);
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  ASSERT_EQ(S_OK, DllRegisterServer());
  {
    // The inner block ends before DllUnregisterServer and CoUninitialize, so the smart pointers
    // declared in it release their objects while COM is still initialised.
    CComPtr<IUnknown> client;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_PandeliApiServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&client)));
    ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
    FWxPreferences::GetFilePreferences()->templateDir = QzText::FromUtf8((folder / "templates").string());
    CComPtr<TalmarisServerObject> server;
    server.Attach(QzTest::TestApplication::Create());
    CComQIPtr<IDispatch> app(server);

    CComVariant documents;
    ASSERT_EQ(S_OK, ByName(app, L"Documents", DISPATCH_PROPERTYGET, {}, &documents));
    ASSERT_EQ(VT_DISPATCH, documents.vt);
    // A borrowed pointer: documents owns the reference and is cleared only after the last call
    // through docs.
    IDispatch* docs = documents.pdispVal;

    const std::wstring bolt = QzText::FromUtf8((folder / "bolt.zpf").string());
    const std::wstring frame = QzText::FromUtf8((folder / "frame.zaf").string());
    CComVariant opened;
    ASSERT_EQ(S_OK, ByName(docs, L"Open", DISPATCH_METHOD, {CComVariant(bolt.c_str())}, &opened));  // visible by default
    // The member name is in lower case here, so name lookup has to ignore case. The second
    // argument opens the file invisibly, and the first document's reference in opened is dropped
    // when the new value is attached.
    ASSERT_EQ(S_OK, ByName(docs, L"open", DISPATCH_METHOD, {CComVariant(frame.c_str()), CComVariant(false)}, &opened));

    // For Each.
    CComVariant walk;
    ASSERT_EQ(S_OK, ByName(docs, L"_NewEnum", DISPATCH_PROPERTYGET, {}, &walk));
    CComQIPtr<IEnumVARIANT> each(walk.punkVal);
    ASSERT_TRUE(each);
    std::vector<std::wstring> names;
    VARIANT item;
    VariantInit(&item);
    // Next returns S_FALSE at the end of the collection, which ends the loop. Each item holds a
    // reference that must be cleared before the VARIANT is filled again.
    while (each->Next(1, &item, nullptr) == S_OK) {
      names.push_back(FullFileName(item.pdispVal));
      VariantClear(&item);
    }
    // The walk gives the documents in the order they were opened, the invisible one included.
    EXPECT_EQ((std::vector<std::wstring>{bolt, frame}), names);

    CComVariant found;
    // The path is searched for in upper case, yet the document found reports the spelling it was
    // opened with.
    std::wstring upper = frame;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
    ASSERT_EQ(S_OK, ByName(docs, L"ItemByName", DISPATCH_PROPERTYGET, {CComVariant(upper.c_str())}, &found));
    EXPECT_EQ(frame, FullFileName(found.pdispVal));

    CComVariant added;
    ASSERT_EQ(S_OK, ByName(docs, L"Add", DISPATCH_METHOD, {CComVariant(static_cast<LONG>(kDrawingDocumentObject))}, &added));
    CComVariant type;
    ASSERT_EQ(S_OK, ByName(added.pdispVal, L"DocumentType", DISPATCH_PROPERTYGET, {}, &type));
    EXPECT_EQ(kDrawingDocumentObject, type.lVal);
    CComVariant count;
    ASSERT_EQ(S_OK, ByName(docs, L"Count", DISPATCH_PROPERTYGET, {}, &count));
    // bolt, frame and the added drawing make three.
    EXPECT_EQ(3, count.lVal);

    // The test drops its own references to the documents and the enumerator first, so CloseAll
    // does not run while they are held from here.
    opened.Clear();
    found.Clear();
    added.Clear();
    type.Clear();
    walk.Clear();
    each.Release();
    ASSERT_EQ(S_OK, ByName(docs, L"CloseAll", DISPATCH_METHOD, {}, nullptr));
    ASSERT_EQ(S_OK, ByName(docs, L"Count", DISPATCH_PROPERTYGET, {}, &count));
    EXPECT_EQ(0, count.lVal);
    documents.Clear();
    server.Release();
    SVxApp::TerminateServer();
    FWxPreferences::GetFilePreferences()->templateDir.clear();
  }
  DllUnregisterServer();
  CoUninitialize();
  std::filesystem::remove_all(folder);
}

}  // namespace
