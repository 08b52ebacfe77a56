// What the change-definition tests share: the Application with its ChangeManager, a recording
// ChangeDefinitionSink, and late-bound calls by name.
#pragma once

#include <gtest/gtest.h>

#include <atlcomcli.h>
#include <ocidl.h>
#include <oleauto.h>

#include <QzTalmaris.h>

#include <functional>
#include <string>
#include <vector>

#include "qzcontrol.h"
#include "qztest_advise.h"
#include "qztest_application.h"
#include "qztest_byname.h"
#include "qztest_fakes.h"

namespace QzDefsTest {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComQIPtr;
using ATL::CComVariant;

// A BSTR for the length of the whole literal, embedded NULs included.
inline CComBSTR Counted(std::wstring_view text) {
  CComBSTR b;
  b.Attach(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
  return b;
}

inline std::wstring Text(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

using QzTest::ById;
using QzTest::ByName;

// One recorded OnCreateChangeProcessor (or any other call made on the sink).
struct SinkCall {
  DISPID dispid = DISPID_UNKNOWN;
  IID riid = GUID_NULL;
  WORD flags = 0;
  UINT namedArgs = 0;
  std::vector<VARTYPE> types;  // as passed: the last argument first
  IDispatch* context = nullptr;
  IDispatch** processorOut = nullptr;
  GUID client = GUID_NULL;
  // Whether the fire passed a result VARIANT, exception information, an argument-error index.
  bool gotResult = false;
  bool gotExcepInfo = false;
  bool gotArgErr = false;
};

// A ChangeDefinitionSink that records each call, runs body (which may store a processor through
// the by-reference argument) and answers answer.
class DefinitionSink : public QzTest::FakeObject<IDispatch> {
 public:
  DefinitionSink() : FakeObject<IDispatch>({DIID_ChangeDefinitionSink}) {}

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* excepInfo, UINT* argErr) override;

  std::vector<SinkCall> calls;
  std::function<void(DISPPARAMS&)> body;
  HRESULT answer = S_OK;
};

using QzTest::Advised;

// The test Application with its ChangeManager; at the end every API object made is gone.
class DefinitionsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The Application lets go of everything; the test's own references stay.
  void ReleaseApplication();

  CComPtr<ChangeDefinitions> AddClient(const wchar_t* clientId);
  CComPtr<ChangeDefinitionObject> AddDefinition(ChangeDefinitions* definitions, const wchar_t* name,
                                                const wchar_t* display = L"Display");
  static int64_t LiveObjects() { return QzControl::Live("api.objects"); }

  TalmarisServerObject* m_server = nullptr;
  CComPtr<ChangeManager> m_manager;
  int64_t m_liveAtStart = 0;
};

}  // namespace QzDefsTest
