// SaveOptions and PresentationOptions through the server Application, late-bound by name: the
// seventeen flags' mapping, the number and choice conversions, the objects after the Application
// is gone, and changes made while an API transaction is open.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <fwxpreferences.h>

#include "options_fixture.h"
#include "qztest_vtable.h"

namespace {

using namespace QzOptionsTest;

// The store's field behind SaveFlag<n>, by interface number.
constexpr bool FWxFilePreferences::*kFlagFields[] = {
    &FWxFilePreferences::saveFlag1,  &FWxFilePreferences::saveFlag2,  &FWxFilePreferences::saveFlag3,
    &FWxFilePreferences::saveFlag4,  &FWxFilePreferences::saveFlag5,  &FWxFilePreferences::saveFlag6,
    &FWxFilePreferences::saveFlag7,  &FWxFilePreferences::saveFlag8,  &FWxFilePreferences::saveFlag9,
    &FWxFilePreferences::saveFlag10, &FWxFilePreferences::saveFlag11, &FWxFilePreferences::saveFlag12,
    &FWxFilePreferences::saveFlag13, &FWxFilePreferences::saveFlag14, &FWxFilePreferences::saveFlag15,
    &FWxFilePreferences::saveFlag16, &FWxFilePreferences::saveFlag17};

// Numbers start at 1, as in the interface; kFlagFields starts at 0, hence the n - 1 wherever the
// two meet.
std::wstring FlagName(int n) { return L"SaveFlag" + std::to_wstring(n); }

// Holds the SaveOptions object for each test. It has to be released before the base class tears
// the session down, so TearDown runs in the reverse order of SetUp.
class SaveOptionsTest : public OptionsSession {
 protected:
  void SetUp() override {
    OptionsSession::SetUp();
    save_ = Object(app_, L"SaveOptions");
    ASSERT_TRUE(save_);
  }
  void TearDown() override {
    save_.Release();
    OptionsSession::TearDown();
  }
  CComPtr<IDispatch> save_;
};

TEST_F(SaveOptionsTest, EachFlagPutChangesExactlyThatFlagAndCarriesOnlyItsField) {
  for (int n = 1; n <= 17; ++n) {
    SCOPED_TRACE(n);
    // Back to the defaults, in which all seventeen flags are off; otherwise the flags of earlier
    // rounds would still be on.
    File() = FWxFilePreferences();
    QzControl::ClearAllLogs();
    ASSERT_EQ(S_OK, Write(save_, FlagName(n).c_str(), CComVariant(true)));
    const std::vector<std::string> runs = RequestFields();
    ASSERT_EQ(1u, runs.size());
    // The whole line is compared, so a second field carried by the request would fail here.
    EXPECT_EQ("FWxDefaultSaveOptionsRequest saveFlag" + std::to_string(n) + "=1", runs[0]);
    // All seventeen are checked after each put, in the store and through the getter, so two flags
    // with swapped fields cannot pass unnoticed.
    for (int m = 1; m <= 17; ++m) {
      SCOPED_TRACE(m);
      EXPECT_EQ(m == n, File().*kFlagFields[m - 1]);
      const CComVariant value = Read(save_, FlagName(m).c_str());
      // The type is checked first, since boolVal means something only in a VT_BOOL variant.
      ASSERT_EQ(VT_BOOL, value.vt);
      EXPECT_EQ(m == n ? VARIANT_TRUE : VARIANT_FALSE, value.boolVal);
    }
  }
}

TEST_F(SaveOptionsTest, FlagOneIsAtTheSlotsTheFileAccessEventsName) {
  CComPtr<SaveOptions> early;
  // Slots are counted in the table of the SaveOptions interface itself, so a plain IDispatch
  // pointer will not do.
  ASSERT_EQ(S_OK, save_->QueryInterface(IID_SaveOptions, reinterpret_cast<void**>(&early)));
  // Set in the store, while value starts as false, so the true below can only have come from the
  // call.
  File().saveFlag1 = true;
  VARIANT_BOOL value = VARIANT_FALSE;
  // Slot 11 of the interface is get_SaveFlag1, slot 12 its put.
  EXPECT_EQ(S_OK, QzTest::CallAtPosition(early.p, 11, &value));
  EXPECT_EQ(VARIANT_TRUE, value);
  // The cast fixes the argument's type to the one the put takes.
  EXPECT_EQ(S_OK, QzTest::CallAtPosition(early.p, 12, static_cast<VARIANT_BOOL>(VARIANT_FALSE)));
  EXPECT_FALSE(File().saveFlag1);
}

TEST_F(SaveOptionsTest, SaveNumberRangeTruncationAndUnchangedValue) {
  struct Case {
    double put;
    HRESULT result;
    uint32_t stored;
  };
  // The range is checked on the number as given, and only then is the fraction cut off. So 9999.5
  // is refused although it would become 9999, and 0.999 is refused although it is nearly 1, while
  // 12.7 is stored as 12. NaN needs a check that does not let it through merely because every
  // comparison with it is false.
  const Case cases[] = {{1.0, S_OK, 1},
                        {9999.0, S_OK, 9999},
                        {0.999, E_INVALIDARG, 5},
                        {9999.5, E_INVALIDARG, 5},
                        {std::numeric_limits<double>::quiet_NaN(), E_INVALIDARG, 5},
                        {-std::numeric_limits<double>::infinity(), E_INVALIDARG, 5},
                        {12.7, S_OK, 12},
                        {9.99, S_OK, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.put);
    // No accepted row gives 5, so a 5 afterwards means that the store was left alone.
    File().saveNumber = 5;
    EXPECT_EQ(c.result, Write(save_, L"SaveNumber", CComVariant(c.put)));
    EXPECT_EQ(c.stored, File().saveNumber);
  }
  // An unchanged number is still sent.
  QzControl::ClearAllLogs();
  // The last row left 9 in the store, so this puts the same number again.
  EXPECT_EQ(S_OK, Write(save_, L"SaveNumber", CComVariant(9.0)));
  EXPECT_EQ(1u, RequestFields().size());
  const CComVariant back = Read(save_, L"SaveNumber");
  ASSERT_EQ(VT_R8, back.vt);
  EXPECT_EQ(9.0, back.dblVal);
  // Disabled: refused even for a valid number.
  File().saveNumberEnabled = 0;
  EXPECT_EQ(E_FAIL, Write(save_, L"SaveNumber", CComVariant(20.0)));
  // Still the 9 from before, not the refused 20.
  EXPECT_EQ(9u, File().saveNumber);
}

TEST_F(SaveOptionsTest, ChoiceAndEnablingByteReadAsTheirTables) {
  // The stored 0, 1 and 2 have a constant each. A number outside the table, such as 7, reads as
  // 0x1A502, the same as a stored 1.
  const std::pair<uint32_t, LONG> choices[] = {{0, 0x1A501}, {1, 0x1A502}, {2, 0x1A503}, {7, 0x1A502}};
  for (const auto& [stored, answered] : choices) {
    SCOPED_TRACE(stored);
    File().saveChoice = stored;
    const CComVariant value = Read(save_, L"SaveChoice");
    ASSERT_EQ(VT_I4, value.vt);
    EXPECT_EQ(answered, value.lVal);
  }
  // A byte of 2 is not on, and putting false then sends nothing.
  File().saveNumberEnabled = 2;
  EXPECT_EQ(VARIANT_FALSE, Read(save_, L"SaveNumberEnabled").boolVal);
  QzControl::ClearAllLogs();
  // The put compares with what the getter answers, not with the raw byte. A 2 reads as false, so
  // false counts as unchanged and the 2 stays in the store.
  EXPECT_EQ(S_OK, Write(save_, L"SaveNumberEnabled", CComVariant(false)));
  EXPECT_EQ(0, Entries("framework", "ProcessNoTxnRequest"));
  EXPECT_EQ(2, File().saveNumberEnabled);
}

TEST_F(SaveOptionsTest, GettersAndStubsAnswerAsTheirRowsSay) {
  EXPECT_EQ(0x03012E00, Read(save_, L"Type").lVal);
  EXPECT_EQ(VT_DISPATCH, Read(save_, L"Application").vt);
  for (const wchar_t* stub : {L"InactiveSaveSetting1", L"InactiveSaveSetting2"}) {
    SCOPED_TRACE(Narrow(stub));
    // S_FALSE is a success code, so a script sees no error from the inactive settings.
    EXPECT_EQ(S_FALSE, Write(save_, stub, CComVariant(true)));
    CComVariant value;
    EXPECT_EQ(S_FALSE, ByName(save_, stub, DISPATCH_PROPERTYGET, {}, &value));
  }
  CComPtr<SaveOptions> early;
  ASSERT_EQ(S_OK, save_->QueryInterface(IID_SaveOptions, reinterpret_cast<void**>(&early)));
  // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so it shows whether the getter wrote to its
  // argument.
  VARIANT_BOOL sentinel = 7;
  EXPECT_EQ(S_FALSE, early->get_InactiveSaveSetting2(&sentinel));
  EXPECT_EQ(7, sentinel);
  EXPECT_EQ(E_INVALIDARG, early->get_SaveFlag4(nullptr));
  EXPECT_EQ(E_INVALIDARG, early->get_SaveChoice(nullptr));
  // The store absent: every getter that reads it fails.
  QzControl::FailNext("SVxUtil::GetPreferences", 100, 0);
  for (const wchar_t* name : {L"SaveFlag1", L"SaveNumber", L"SaveNumberEnabled", L"SaveChoice"}) {
    SCOPED_TRACE(Narrow(name));
    Read(save_, name, E_FAIL);
  }
  // The same object on every request.
  QzControl::ResetFaults();
  // Compared as pointers, with the faults cleared first.
  EXPECT_EQ(save_, Object(app_, L"SaveOptions"));
}

TEST_F(SaveOptionsTest, AfterTheApplicationIsGoneGettersAnswerAndSettersFollowTheirOrder) {
  // Has to be fetched now, as it cannot be asked for once the Application is released.
  CComPtr<IDispatch> presentation = Object(app_, L"PresentationOptions");
  File().saveFlag2 = true;
  ReleaseApplication();
  EXPECT_EQ(VARIANT_TRUE, Read(save_, L"SaveFlag2").boolVal);
  // The flag is already true, so there is nothing to send and the missing Application does not
  // matter.
  EXPECT_EQ(S_OK, Write(save_, L"SaveFlag2", CComVariant(true)));
  // A changed value needs a request, and without the Application nothing can run it.
  EXPECT_EQ(E_FAIL, Write(save_, L"SaveFlag2", CComVariant(false)));
  // The default of the enabling byte is 1, so this too is an unchanged value, yet it fails: this
  // setter looks for the Application before it compares, where the flag setter compares first.
  EXPECT_EQ(E_FAIL, Write(save_, L"SaveNumberEnabled", CComVariant(true)));
  const unsigned saves = FWxPreferences::SaveCount();
  // Unlike the flags, this put succeeds without the Application and still saves once.
  EXPECT_EQ(S_OK, Write(presentation, L"PresentationFileFlag", CComVariant(true)));
  EXPECT_TRUE(File().presentationFileFlag);
  EXPECT_EQ(saves + 1, FWxPreferences::SaveCount());
  EXPECT_EQ(0x03019100, Read(presentation, L"Type").lVal);
}

// Options are not part of the document data that a transaction rolls back, so neither an abort nor
// an undo takes them away.
TEST_F(SaveOptionsTest, AFlagChangedInsideAnApiTransactionStaysWhenItIsAbortedOrUndone) {
  CComPtr<IDispatch> manager = Object(app_, L"TransactionManager");
  ASSERT_TRUE(manager);
  // Aborted.
  CComVariant transaction;
  ASSERT_EQ(S_OK, ByName(manager, L"StartUnboundTransaction", DISPATCH_METHOD, {}, &transaction));
  ASSERT_EQ(VT_DISPATCH, transaction.vt);
  ASSERT_EQ(S_OK, Write(save_, L"SaveFlag5", CComVariant(true)));
  ASSERT_EQ(S_OK, ByName(transaction.pdispVal, L"Abort", DISPATCH_METHOD, {}));
  EXPECT_TRUE(File().saveFlag5);
  EXPECT_EQ(VARIANT_TRUE, Read(save_, L"SaveFlag5").boolVal);
  // Ended, then undone.
  transaction.Clear();
  // The variant was cleared first so that the finished transaction is released before its place is
  // filled again.
  ASSERT_EQ(S_OK, ByName(manager, L"StartUnboundTransaction", DISPATCH_METHOD, {}, &transaction));
  ASSERT_EQ(S_OK, Write(save_, L"SaveFlag6", CComVariant(true)));
  ASSERT_EQ(S_OK, ByName(transaction.pdispVal, L"End", DISPATCH_METHOD, {}));
  // The result is not checked; what matters is that the flags are the same afterwards, whatever
  // the undo answers.
  ByName(manager, L"UndoTransaction", DISPATCH_METHOD, {});
  EXPECT_TRUE(File().saveFlag6);
  EXPECT_TRUE(File().saveFlag5);
}

}  // namespace
