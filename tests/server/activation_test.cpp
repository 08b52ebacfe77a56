// Reaching the server Application as a client does: the ProgID through the library's manifest or
// through registry rows, one Application per process, and what each creation starts.
#include <gtest/gtest.h>

#include <cstdlib>

#include <afxwin.h>

#include "grxdriversettings.h"
#include "qzpandelipvtfactory.h"
#include "qzstate.h"
#include "qzcontrol.h"
#include "qzutil.h"
#include "server_fixture.h"
#include "svxapp.h"
#include "utxutil.h"

namespace {

using QzServerTest::ByName;
using QzServerTest::LibraryFile;
using QzServerTest::ManifestContext;
using QzServerTest::ServerProcess;

// Writes the unnamed (default) value of a key under HKEY_CURRENT_USER, creating the key and
// missing parents first. ASSERT_EQ returns only from this helper, so after a failure the calling
// test records the error and still runs on.
void SetDefault(const std::wstring& key, const std::wstring& value) {
  HKEY handle = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           &handle, nullptr));
  // The null value name selects the key's default value. REG_SZ data is counted in bytes with its
  // terminator, so a value of 3 characters is written as 4 wchar_t.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
  RegCloseKey(handle);
}

std::wstring GuidText(REFGUID guid) {
  // A GUID in braces takes 38 characters and a terminator, 39 in all, so 40 leaves room.
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

TEST(ServerActivation, TheProgIdResolvesThroughTheManifestOrRegistryRows) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  // The manifest and the registry rows are switched separately, so each source is tried alone. The
  // unknown ProgID has both switched on: its refusal comes from the name and not from a source
  // that is absent.
  struct Case {
    const char* name;
    bool manifest;
    bool registryRows;
    const wchar_t* progId;
    HRESULT expected;
  };
  const Case cases[] = {
      {"through the manifest", true, false, L"Talmaris.TalmarisServer", S_OK},
      {"letter case ignored", true, false, L"talmaris.talmarisserver", S_OK},
      {"through fixture rows", false, true, L"Talmaris.TalmarisServer", S_OK},
      {"neither", false, false, L"Talmaris.TalmarisServer", CO_E_CLASSSTRING},
      {"unknown ProgID", true, true, L"Talmaris.NoSuchServer", CO_E_CLASSSTRING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.registryRows) {
      // Resolution takes two steps, and each needs its row: the ProgID's CLSID key gives the class
      // id, then that id's InprocServer32 key gives the library that CoGetClassObject loads.
      SetDefault(L"Software\\Classes\\Talmaris.TalmarisServer\\CLSID", GuidText(CLSID_TalmarisServer));
      SetDefault(L"Software\\Classes\\CLSID\\" + GuidText(CLSID_TalmarisServer) + L"\\InprocServer32", LibraryFile());
    }
    {
      // The context ends with this inner block, before the rows are removed and the next case
      // begins. If it stayed active, the "neither" case would find the ProgID through it.
      std::unique_ptr<ManifestContext> context;
      if (c.manifest) {
        context = std::make_unique<ManifestContext>();
        ASSERT_TRUE(context->Active());
      }
      // Starts as another class's id, so the failing cases show that CLSIDFromProgID wrote
      // GUID_NULL and did not just leave the variable alone.
      CLSID clsid = CLSID_PandeliApiServer;
      EXPECT_EQ(c.expected, CLSIDFromProgID(c.progId, &clsid));
      EXPECT_EQ(c.expected == S_OK ? CLSID_TalmarisServer : GUID_NULL, clsid);
      if (c.expected == S_OK) {
        // The class is served in-process, for the contexts clients ask with.
        for (DWORD context : {DWORD{3}, DWORD{23}}) {
          IClassFactory* factory = nullptr;
          // 3 is CLSCTX_INPROC_SERVER with CLSCTX_INPROC_HANDLER (1 + 2); 23 adds the local and
          // remote server bits (4 + 16), which makes CLSCTX_ALL.
          EXPECT_EQ(S_OK, CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
          if (factory) factory->Release();
        }
      }
    }
    if (c.registryRows) {
      // RegDeleteKeyW refuses a key that still has subkeys, so each child goes before its parent.
      // Rows left behind would let the "neither" case that follows resolve.
      RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Classes\\Talmaris.TalmarisServer\\CLSID");
      RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Classes\\Talmaris.TalmarisServer");
      const std::wstring key = L"Software\\Classes\\CLSID\\" + GuidText(CLSID_TalmarisServer);
      RegDeleteKeyW(HKEY_CURRENT_USER, (key + L"\\InprocServer32").c_str());
      RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
    }
  }
  CoUninitialize();
}

TEST(ServerActivation, ContextsAreDeactivatedInOrderAndAMissingManifestIsRefused) {
  ACTCTXW request = {};
  request.cbSize = sizeof request;
  // Without this flag lpResourceName is ignored, and the manifest resource would not be looked up
  // by its number.
  request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  const std::wstring missing = LibraryFile() + L".gone";
  request.lpSource = missing.c_str();
  request.lpResourceName = MAKEINTRESOURCEW(2);
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateActCtxW(&request));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());

  ManifestContext outer;
  ASSERT_TRUE(outer.Active());
  // lpSource holds only a pointer, so the path needs a named string that outlives the call; a
  // temporary from LibraryFile() would be gone by then.
  const std::wstring library = LibraryFile();
  // Nothing but the source path differs from the refused request above, so the missing file alone
  // accounts for that refusal.
  request.lpSource = library.c_str();
  HANDLE inner = CreateActCtxW(&request);
  ASSERT_NE(INVALID_HANDLE_VALUE, inner);
  ULONG_PTR cookie = 0;
  ASSERT_TRUE(ActivateActCtx(inner, &cookie));
  ReleaseActCtx(inner);  // the activation holds it
  CLSID clsid = {};
  EXPECT_EQ(S_OK, CLSIDFromProgID(L"Talmaris.TalmarisServer", &clsid));
  EXPECT_TRUE(DeactivateActCtx(0, cookie));
  // The first call used up the cookie, so the same cookie no longer names an activation on this
  // thread's stack.
  EXPECT_FALSE(DeactivateActCtx(0, cookie));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SXS_INVALID_DEACTIVATION), GetLastError());
}

class ServerCreation : public ServerProcess {};

TEST_F(ServerCreation, TwoRequestsGiveOneApplicationAndStartFrameworkAndKitOnce) {
  // The counts below start from no Application, so one left by an earlier test has to stop this
  // one here.
  ASSERT_EQ(nullptr, SVxApp::Get());
  ATL::CComPtr<IUnknown> first;
  ATL::CComPtr<IUnknown> second;
  ASSERT_EQ(S_OK, NewServer(IID_IUnknown, reinterpret_cast<void**>(&first)));
  ASSERT_EQ(S_OK, NewServer(IID_IUnknown, reinterpret_cast<void**>(&second)));
  // COM requires an object to answer IID_IUnknown with the same pointer each time, so equal
  // pointers here mean one object.
  EXPECT_EQ(first.p, second.p);
  ASSERT_NE(nullptr, SVxApp::Get());
  EXPECT_EQ(1, QzControl::CallCount("SVxApp::InitializeAsServer"));
  EXPECT_EQ(1, QzControl::CallCount("InitializeGzdRealKit"));

  // The private factory's route hands out the same object.
  IUnknown* fromFactory = nullptr;
  ASSERT_EQ(S_OK, SVxApp::Get()->GetPvtFactory()->GetServerApplication(&fromFactory));
  ATL::CComPtr<IUnknown> identity;
  fromFactory->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  EXPECT_EQ(first.p, identity.p);
  // Released by hand because the smart pointer would otherwise hold the Application to the end of
  // the test, and the check for its end below would fail. CComPtr clears itself, so its destructor
  // does not release twice.
  identity.Release();
  fromFactory->Release();
  EXPECT_EQ(1, QzControl::CallCount("InitializeGzdRealKit"));

  // After the last release the next request makes a new one, starting the kit again.
  first.Release();
  second.Release();
  EXPECT_EQ(nullptr, SVxApp::Get());
  EXPECT_EQ(apiObjects_, QzControl::Live("api.objects"));
  ATL::CComPtr<IUnknown> again;
  ASSERT_EQ(S_OK, NewServer(IID_IUnknown, reinterpret_cast<void**>(&again)));
  // The counts run on through the test: 2 is one start for each of the two Applications made.
  EXPECT_EQ(2, QzControl::CallCount("InitializeGzdRealKit"));
  EXPECT_EQ(2, QzControl::CallCount("SVxApp::InitializeAsServer"));
}

TEST_F(ServerCreation, RefusalsLeaveNoApplication) {
  struct Case {
    const char* name;
    bool alternativeHost;
    bool kitFails;
    HRESULT expected;
  };
  const Case cases[] = {
      {"alternative host", true, false, E_FAIL},
      {"2D-format kit does not start", false, true, static_cast<HRESULT>(0x80040201u)},
  };
  // The library fixes its module state at its first entry: that entry is made here, before the
  // alternative host's variable is set, so the refusal cannot fix it for the rest of the process.
  _AFX_THREAD_STATE* thread = AfxGetThreadState();
  // The inner call runs first, and what it returns goes straight back through the outer call, so
  // the thread's state is set and then handed back in one statement.
  QzState::pfnSetTalmarisModuleState(thread, QzState::pfnSetTalmarisModuleState(thread, nullptr, true), false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.alternativeHost) setenv("TALMARIS_EDITION_X", "1", 1);
    if (c.kitFails) QzControl::FailNext("InitializeGzdRealKit", 1, 0);
    // A non-null start value shows that the refusal itself clears the out pointer.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(c.expected, NewServer(IID_IDispatch, &out));
    EXPECT_EQ(nullptr, out);
    // Runs for both cases and does nothing if the variable is not set. Left set, it would carry
    // the alternative host into the kit case, which expects its own error code and not E_FAIL.
    unsetenv("TALMARIS_EDITION_X");
    IDispatch* application = nullptr;
    EXPECT_EQ(E_FAIL, QzUtil::GetApplication(&application));
    // The kit row started the framework first: the refusal stops it again, private factory and all.
    EXPECT_EQ(nullptr, SVxApp::Get());
    // EXPECT_EQ lets the test go on after a failure, so an Application that is still there is
    // ended here and cannot spoil the counts that follow.
    if (SVxApp::Get()) SVxApp::TerminateServer();
    EXPECT_EQ(apiObjects_, QzControl::Live("api.objects"));
  }
}

}  // namespace
