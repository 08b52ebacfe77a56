// The options tests' session: the server framework up, a test Application registered as the
// process's, the preference store at its defaults and no saved options, and late-bound access to
// the option objects by name.
#pragma once

#include <gtest/gtest.h>

#include <atlcomcli.h>
#include <oaidl.h>
#include <winreg.h>

#include <string>
#include <vector>

#include <fwxpreferences.h>
#include <qzcomponents.h>
#include <qzcontrol.h>

#include "qztest_application.h"
#include "qztest_byname.h"
#include "qztest_server.h"

namespace QzOptionsTest {

using ATL::CComPtr;
using ATL::CComVariant;
using QzTest::ByName;

inline constexpr const wchar_t* kFileKey = L"Software\\Talmaris\\Framework\\File";

// The entries of the channel that begin with the text, in order.
inline std::vector<std::string> EntriesOf(const std::string& channel, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& e : QzControl::LogEntries(channel))
    if (e.rfind(prefix, 0) == 0) found.push_back(e);
  return found;
}
// Count of entries of the channel that begin with the text.
inline int Entries(const std::string& channel, const std::string& prefix) {
  return static_cast<int>(EntriesOf(channel, prefix).size());
}

// The entries of the request runs (their fields), in order.
inline std::vector<std::string> RequestFields() {
  std::vector<std::string> runs;
  for (const std::string& e : QzControl::LogEntries("framework.preferences"))
    if (e.rfind("FWx", 0) == 0 && e.find("Request") != std::string::npos && e.find(" refused") == std::string::npos)
      runs.push_back(e);
  return runs;
}

// The runs of the requests whose class names begin with the prefix ("" for every entry but the
// refused ones), in order: what was sent.
inline std::vector<std::string> RunsOf(const std::string& prefix) {
  std::vector<std::string> runs;
  for (const std::string& e : QzControl::LogEntries("framework.preferences"))
    if (e.rfind(prefix, 0) == 0 && e.find(" refused") == std::string::npos) runs.push_back(e);
  return runs;
}
// The members a run carries.
inline int MemberCount(const std::string& run) {
  int n = 0;
  for (char c : run) n += c == '=';
  return n;
}

// The option areas' registry keys gone (every area the store saves: a value one test saved would
// be loaded by the next test's session).
inline void DeleteSavedOptions() {
  for (const wchar_t* area : {L"File", L"Display", L"Txn", L"VBA", L"ContentCenter", L"Folders", L"FileNames",
                              L"Selection", L"HUD", L"Report", L"Ribbon", L"GripSnap", L"SpellCheck", L"ColorSchemes", L"Catalog", L"Notebook", L"Sketch",
                              L"Part", L"Assembly", L"Zorbic", L"Drawing"})
    RegDeleteKeyW(HKEY_CURRENT_USER, (std::wstring(L"Software\\Talmaris\\Framework\\") + area).c_str());
}

// A DWORD of the file area's key, or -1 when it is not there.
inline long long SavedDword(const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, kFileKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
    return -1;
  return value;
}

// What an option object's identity must answer: its own interface, IDispatch and IUnknown, the
// object-support face only where it has one, and its Type.
struct FacesRow {
  IDispatch* object;
  const IID* own;
  bool objectSupport;
  LONG type;
};
inline void ExpectFaces(const FacesRow& row) {
  for (const IID* iid : {row.own, &IID_IDispatch, &IID_IUnknown}) {
    CComPtr<IUnknown> face;
    EXPECT_EQ(S_OK, row.object->QueryInterface(*iid, reinterpret_cast<void**>(&face))) << row.type;
  }
  CComPtr<IUnknown> support;
  EXPECT_EQ(row.objectSupport ? S_OK : E_NOINTERFACE,
            row.object->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support)))
      << row.type;
  CComVariant type;
  EXPECT_EQ(S_OK, ByName(row.object, L"Type", DISPATCH_PROPERTYGET, {}, &type));
  EXPECT_EQ(row.type, type.lVal);
}

class OptionsSession : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteSavedOptions();
    FWxPreferences::Store().Reset();
    ASSERT_EQ(S_OK, session_.Start());
    classObjects_ = std::make_unique<QzComponents::ClassObjects>();
    ASSERT_EQ(S_OK, classObjects_->Result());
    server_.Attach(QzTest::TestApplication::Create());
    app_ = server_;
    requests_ = QzControl::Live("framework.requests");
    QzControl::ClearAllLogs();
  }
  void TearDown() override {
    QzControl::ResetFaults();
    app_.Release();
    server_.Release();
    classObjects_.reset();
    session_.Stop();
    EXPECT_EQ(requests_, QzControl::Live("framework.requests"));
    FWxPreferences::Store().Reset();
    DeleteSavedOptions();
  }

  // A property of an object that answers an object, by name.
  static CComPtr<IDispatch> Object(IDispatch* object, const wchar_t* name) {
    CComVariant value;
    EXPECT_EQ(S_OK, ByName(object, name, DISPATCH_PROPERTYGET, {}, &value));
    return value.vt == VT_DISPATCH ? CComPtr<IDispatch>(value.pdispVal) : nullptr;
  }
  static CComVariant Read(IDispatch* object, const wchar_t* name, HRESULT expected = S_OK) {
    CComVariant value;
    EXPECT_EQ(expected, ByName(object, name, DISPATCH_PROPERTYGET, {}, &value)) << "get " << Narrow(name);
    return value;
  }
  static HRESULT Write(IDispatch* object, const wchar_t* name, const CComVariant& value) {
    return ByName(object, name, DISPATCH_PROPERTYPUT, {value});
  }
  static std::string Narrow(const wchar_t* text) { return std::string(text, text + wcslen(text)); }

  FWxFilePreferences& File() { return FWxPreferences::Store().file; }
  // The Application gone: its destructor clears the option objects' back pointers.
  void ReleaseApplication() {
    app_.Release();
    server_.Release();
  }

  QzTest::ServerSession session_;
  std::unique_ptr<QzComponents::ClassObjects> classObjects_;
  CComPtr<TalmarisServerObject> server_;
  CComPtr<IDispatch> app_;
  int64_t requests_ = 0;
};

}  // namespace QzOptionsTest
