// The setter sequence of the save and presentation options as one table: each row sets up the
// owner, the store, the framework application and a refusal, puts one value late-bound, and reads
// what happened: the result, the request the framework ran (with its fields), the save, the store.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include <fwxpreferences.h>
#include <svxapp.h>

#include "options_fixture.h"

namespace {

using namespace QzOptionsTest;

enum class Owner { Present, Cleared };
enum class Store { Present, Absent };
enum class Framework { Present, Absent };
enum class Refused { No, Yes };

struct StepRow {
  const wchar_t* object;    // the Application property
  const wchar_t* property;  // the setter
  CComVariant value;
  Owner owner;
  Store store;
  Framework framework;
  Refused refused;
  HRESULT result;
  bool sent;              // ProcessNoTxnRequest was called
  const char* fields;     // what the request run wrote ("" when it did not run)
  bool saved;
  std::string stored;     // the store's value afterwards
};

// The store's value behind each setter, as text.
std::string Stored(const wchar_t* property) {
  const FWxFilePreferences& f = FWxPreferences::Store().file;
  const std::wstring p = property;
  if (p == L"SaveFlag3") return f.saveFlag3 ? "1" : "0";
  if (p == L"SaveNumberEnabled") return std::to_string(f.saveNumberEnabled);
  if (p == L"SaveChoice") return std::to_string(f.saveChoice);
  if (p == L"SaveNumber") return std::to_string(f.saveNumber);
  if (p == L"PresentationFileFlag") return f.presentationFileFlag ? "1" : "0";
  return "?";
}

constexpr auto P = Owner::Present;
constexpr auto C = Owner::Cleared;
constexpr auto SP = Store::Present;
constexpr auto SA = Store::Absent;
constexpr auto FP = Framework::Present;
constexpr auto FA = Framework::Absent;
constexpr auto RN = Refused::No;
constexpr auto RY = Refused::Yes;

// Defaults: save flags false, the number 5, enabled (byte 1), choice 1, presentation flag false.
std::vector<StepRow> Rows() {
  const CComVariant on(true), off(false);
  return {
      // Flags: Equality before Owner.
      {L"SaveOptions", L"SaveFlag3", on, P, SP, FP, RN, S_OK, true, "FWxDefaultSaveOptionsRequest saveFlag3=1", true, "1"},
      {L"SaveOptions", L"SaveFlag3", off, P, SP, FP, RN, S_OK, false, "", false, "0"},
      {L"SaveOptions", L"SaveFlag3", off, C, SP, FP, RN, S_OK, false, "", false, "0"},
      {L"SaveOptions", L"SaveFlag3", on, C, SP, FP, RN, E_FAIL, false, "", false, "0"},
      {L"SaveOptions", L"SaveFlag3", on, P, SA, FP, RN, E_FAIL, false, "", false, "0"},
      {L"SaveOptions", L"SaveFlag3", on, P, SP, FA, RN, E_FAIL, false, "", false, "0"},
      {L"SaveOptions", L"SaveFlag3", on, P, SP, FP, RY, E_FAIL, true, "", false, "0"},
      // Any non-zero input is true.
      {L"SaveOptions", L"SaveFlag3", CComVariant(static_cast<LONG>(5)), P, SP, FP, RN, S_OK, true,
       "FWxDefaultSaveOptionsRequest saveFlag3=1", true, "1"},
      // SaveNumberEnabled: owner-first with a store test.
      {L"SaveOptions", L"SaveNumberEnabled", on, C, SP, FP, RN, E_FAIL, false, "", false, "1"},
      {L"SaveOptions", L"SaveNumberEnabled", on, P, SA, FP, RN, E_FAIL, false, "", false, "1"},
      {L"SaveOptions", L"SaveNumberEnabled", on, P, SP, FP, RN, S_OK, false, "", false, "1"},
      {L"SaveOptions", L"SaveNumberEnabled", off, P, SP, FP, RN, S_OK, true,
       "FWxDefaultSaveOptionsRequest saveNumberEnabled=0", true, "0"},
      {L"SaveOptions", L"SaveNumberEnabled", off, P, SP, FP, RY, E_FAIL, true, "", false, "1"},
      // SaveChoice: Owner, Store, Validate, Equality.
      {L"SaveOptions", L"SaveChoice", CComVariant(0x1A502L), C, SP, FP, RN, E_FAIL, false, "", false, "1"},
      {L"SaveOptions", L"SaveChoice", CComVariant(0x1A500L), P, SA, FP, RN, E_FAIL, false, "", false, "1"},
      {L"SaveOptions", L"SaveChoice", CComVariant(0x1A500L), P, SP, FP, RN, E_INVALIDARG, false, "", false, "1"},
      {L"SaveOptions", L"SaveChoice", CComVariant(0x1A504L), P, SP, FP, RN, E_INVALIDARG, false, "", false, "1"},
      {L"SaveOptions", L"SaveChoice", CComVariant(0x1A502L), P, SP, FP, RN, S_OK, false, "", false, "1"},
      {L"SaveOptions", L"SaveChoice", CComVariant(0x1A503L), P, SP, FP, RN, S_OK, true,
       "FWxDefaultSaveOptionsRequest saveChoice=2", true, "2"},
      {L"SaveOptions", L"SaveChoice", CComVariant(0x1A501L), P, SP, FA, RN, E_FAIL, false, "", false, "1"},
      // SaveNumber: Validate, Store, Owner with the enabling test; no Equality test.
      {L"SaveOptions", L"SaveNumber", CComVariant(0.5), C, SA, FP, RN, E_INVALIDARG, false, "", false, "5"},
      {L"SaveOptions", L"SaveNumber", CComVariant(7.0), C, SA, FP, RN, E_FAIL, false, "", false, "5"},
      {L"SaveOptions", L"SaveNumber", CComVariant(7.0), C, SP, FP, RN, E_FAIL, false, "", false, "5"},
      {L"SaveOptions", L"SaveNumber", CComVariant(5.0), P, SP, FP, RN, S_OK, true,
       "FWxDefaultSaveOptionsRequest saveNumber=5", true, "5"},
      {L"SaveOptions", L"SaveNumber", CComVariant(7.0), P, SP, FP, RY, E_FAIL, true, "", false, "5"},
      // PresentationFileFlag: no owner test, no equality test.
      {L"PresentationOptions", L"PresentationFileFlag", off, P, SP, FP, RN, S_OK, true,
       "FWxFileOptionsRequest presentationFileFlag=0", true, "0"},
      {L"PresentationOptions", L"PresentationFileFlag", on, C, SP, FP, RN, S_OK, true,
       "FWxFileOptionsRequest presentationFileFlag=1", true, "1"},
      {L"PresentationOptions", L"PresentationFileFlag", on, P, SP, FA, RN, E_FAIL, false, "", false, "0"},
      // The framework refuses while the store is absent: nothing saved.
      {L"PresentationOptions", L"PresentationFileFlag", on, P, SA, FP, RN, E_FAIL, true, "", false, "0"},
      {L"PresentationOptions", L"PresentationFileFlag", on, P, SP, FP, RY, E_FAIL, true, "", false, "0"},
  };
}

class SetterSteps : public OptionsSession {};

TEST_F(SetterSteps, EveryOrderAndDepartureAsOneTable) {
  int index = 0;
  for (const StepRow& row : Rows()) {
    SCOPED_TRACE("row " + std::to_string(index++) + " " + Narrow(row.property));
    // A server start reads the saved options: each row starts from none.
    DeleteSavedOptions();
    if (!SVxApp::Get()) ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
    FWxPreferences::Store().Reset();
    if (!server_) {
      server_.Attach(QzTest::TestApplication::Create());
      app_ = server_;
    }
    CComPtr<IDispatch> options = Object(app_, row.object);
    ASSERT_TRUE(options);
    if (row.owner == Owner::Cleared) ReleaseApplication();
    if (row.framework == Framework::Absent) SVxApp::TerminateServer();
    if (row.store == Store::Absent) QzControl::FailNext("SVxUtil::GetPreferences", 1000, 0);
    if (row.refused == Refused::Yes) QzControl::FailNext("SVxApp::ProcessNoTxnRequest", 1, static_cast<int32_t>(E_FAIL));
    QzControl::ClearAllLogs();
    const unsigned saves = FWxPreferences::SaveCount();
    const int64_t requests = QzControl::Live("framework.requests");

    EXPECT_EQ(row.result, Write(options, row.property, row.value));
    QzControl::ResetFaults();

    EXPECT_EQ(row.sent ? 1 : 0, Entries("framework", "ProcessNoTxnRequest "));
    const std::vector<std::string> runs = RequestFields();
    if (*row.fields) {
      ASSERT_EQ(1u, runs.size());
      EXPECT_EQ(row.fields, runs[0]);
    } else {
      EXPECT_TRUE(runs.empty());
    }
    EXPECT_EQ(row.saved ? saves + 1 : saves, FWxPreferences::SaveCount());
    EXPECT_EQ(row.stored, Stored(row.property));
    EXPECT_EQ(requests, QzControl::Live("framework.requests"));
    options.Release();
  }
}

}  // namespace
