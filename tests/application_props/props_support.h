// Shared pieces of the Application property tests: late-bound calls by name and a fixture with
// COM, the components' class objects and a test Application.
#pragma once

#include <gtest/gtest.h>

#include <oaidl.h>
#include <qzcomponents.h>
#include <qzcontrol.h>
#include <svxapp.h>

#include <string>
#include <vector>

#include "qztest_application.h"

namespace QzPropsTest {

inline std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) out += static_cast<char>(*text);
  return out;
}

inline HRESULT IdOf(IDispatch* dispatch, const wchar_t* name, DISPID* id) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  return dispatch->GetIDsOfNames(IID_NULL, names, 1, 0x0409, id);
}

// Invoke by name with the arguments in their natural order (reversed here for DISPPARAMS).
inline HRESULT Call(IDispatch* dispatch, const wchar_t* name, WORD flags, std::vector<VARIANT> args, VARIANT* result) {
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = IdOf(dispatch, name, &id);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), flags == DISPATCH_PROPERTYPUT ? &named : nullptr,
                    static_cast<UINT>(reversed.size()), flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
  return dispatch->Invoke(id, IID_NULL, 0x0409, flags, &params, result, nullptr, nullptr);
}

inline HRESULT GetByName(IDispatch* dispatch, const wchar_t* name, VARIANT* result) {
  return Call(dispatch, name, DISPATCH_PROPERTYGET, {}, result);
}

// COM, the components' class objects and one test Application; optionally the framework
// application. Everything is gone again after each test.
class ApplicationFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    classObjects_ = new QzComponents::ClassObjects;
    ASSERT_EQ(S_OK, classObjects_->Result());
    server_ = QzTest::TestApplication::Create();
  }
  void TearDown() override {
    if (server_) {
      EXPECT_EQ(0u, server_->Release());
    }
    server_ = nullptr;
    SVxApp::Destroy();
    delete classObjects_;
    CoUninitialize();
    EXPECT_EQ(0, QzControl::Live("components.objects"));
  }
  CQzApplicationBase& App() { return *QzTest::TestApplication::From(server_); }

  TalmarisServerObject* server_ = nullptr;
  QzComponents::ClassObjects* classObjects_ = nullptr;
};

}  // namespace QzPropsTest
