// SuppressNotifications: names upper-cased, each change told to the framework once, a null name
// stopping the call, and every suppression handed back before End, Abort, a merge and destruction.
#include <gtest/gtest.h>

#include <oleauto.h>

#include <optional>

#include "fwxfileaccesseventsmgr.h"
#include "qzcontrol.h"
#include "qztransaction.h"
#include "rsetxnobserver.h"
#include "txn_fixture.h"

namespace {

using QzTxnTest::TxnFixture;

// A one-dimensional array of BSTRs; nullopt leaves an element null.
class Names {
 public:
  explicit Names(std::initializer_list<std::optional<const wchar_t*>> names) {
    // The lower bound is 1, which is why the index below starts at 1. SafeArrayCreateVector zeroes
    // its elements, so a name that is skipped stays a null BSTR.
    m_array = SafeArrayCreateVector(VT_BSTR, 1, static_cast<ULONG>(names.size()));
    LONG index = 1;
    for (const auto& name : names) {
      if (name) {
        BSTR text = SysAllocString(*name);
        SafeArrayPutElement(m_array, &index, text);
        // SafeArrayPutElement stores a copy of the string, so the temporary one is freed here.
        // SafeArrayDestroy later frees the copies.
        SysFreeString(text);
      }
      ++index;
    }
  }
  ~Names() { SafeArrayDestroy(m_array); }
  // A copy would hold the same array and destroy it a second time.
  Names(const Names&) = delete;
  Names& operator=(const Names&) = delete;
  // Overloaded so that &names gives the SAFEARRAY** that SuppressNotifications takes.
  SAFEARRAY** operator&() { return &m_array; }

 private:
  SAFEARRAY* m_array;
};

class Suppress : public TxnFixture {
 protected:
  void SetUp() override {
    TxnFixture::SetUp();
    m_t = Start(L"A");
    LONG id = 0;
    m_t->get_Id(&id);
    m_id = static_cast<ULONG>(id);
  }
  void TearDown() override {
    // The wrapper goes first, because its destruction may still hand suppressions back to the
    // framework. The base then resets the database and destroys the application.
    m_t.Release();
    TxnFixture::TearDown();
  }
  // The counts are kept per transaction id and read through the stored m_id, so they can still be
  // asked for once the wrapper is gone.
  int DocumentCount() const { return GetFileAccessEventsMgr()->DocumentChangeSuppression(m_id); }
  int AppCount() const { return GetFileAccessEventsMgr()->AppDocumentChangeSuppression(m_id); }
  static std::vector<std::string> FrameworkCalls() {
    std::vector<std::string> calls;
    // The framework log can hold other entries too, so only those about change notifications are
    // picked out, in the order they came.
    for (const std::string& e : QzControl::LogEntries("framework"))
      if (e.find("ChangeNotifications") != std::string::npos) calls.push_back(e);
    return calls;
  }
  std::string Entry(const char* operation, bool suppress, int count) const {
    char text[96];
    // Builds the log line a change should leave: with id 5, a first suppression reads as the
    // operation name followed by "0x00000005 true -> 1". The last number is the count after the
    // change.
    std::snprintf(text, sizeof text, "%s 0x%08X %s -> %d", operation, static_cast<unsigned>(m_id),
                  suppress ? "true" : "false", count);
    return text;
  }
  const std::vector<std::wstring>& Held() const {
    // The reference points into the transaction object and is good only while m_t keeps that
    // object alive.
    return CQzTransaction::FromIdentity(ATL::CComQIPtr<IUnknown>(m_t).p)->SuppressedNames();
  }

  ATL::CComPtr<Transaction> m_t;
  ULONG m_id = 0;
};

TEST_F(Suppress, NamesInAnyLetterCaseAndEachChangeToldOnce) {
  // The first two names differ in letter case only, so they count as one suppression and the
  // counter goes to 1, not 2. "Other.Event" matches neither framework notification: it is kept
  // among the held names but causes no call.
  Names names{L"documentevents.onchange", L"DocumentEvents.OnChange", L"ApplicationEvents.OnDocumentChange",
              L"Other.Event"};
  EXPECT_EQ(S_OK, m_t->SuppressNotifications(&names, VARIANT_TRUE));
  EXPECT_EQ(1, DocumentCount());
  EXPECT_EQ(1, AppCount());
  EXPECT_EQ((std::vector<std::string>{Entry("SuppressDocumentChangeNotifications", true, 1),
                                      Entry("SuppressAppDocumentChangeNotifications", true, 1)}),
            FrameworkCalls());
  EXPECT_EQ((std::vector<std::wstring>{L"DOCUMENTEVENTS.ONCHANGE", L"APPLICATIONEVENTS.ONDOCUMENTCHANGE",
                                       L"OTHER.EVENT"}),
            Held());

  QzControl::ClearLog("framework");
  Names again{L"DOCUMENTEVENTS.ONCHANGE"};
  EXPECT_EQ(S_OK, m_t->SuppressNotifications(&again, VARIANT_TRUE));
  EXPECT_TRUE(FrameworkCalls().empty()) << "nothing changed";

  // Written in a third mix of cases, the name still finds the held one. Only its own counter falls
  // to 0; the application's stays at 1.
  Names release{L"documentEvents.onChange"};
  EXPECT_EQ(S_OK, m_t->SuppressNotifications(&release, VARIANT_FALSE));
  EXPECT_EQ(0, DocumentCount());
  EXPECT_EQ(1, AppCount());
  EXPECT_EQ(std::vector<std::string>{Entry("SuppressDocumentChangeNotifications", false, 0)}, FrameworkCalls());
}

TEST_F(Suppress, ANullNameStopsTheCallAndNobodyIsTold) {
  // The null sits in the middle on purpose: the name before it is held, the one after it is not
  // reached. Nobody is told even about the first, so the telling has to wait until the whole array
  // has been read.
  Names names{L"ApplicationEvents.OnDocumentChange", std::nullopt, L"DocumentEvents.OnChange"};
  EXPECT_EQ(E_INVALIDARG, m_t->SuppressNotifications(&names, VARIANT_TRUE));
  EXPECT_TRUE(FrameworkCalls().empty());
  EXPECT_EQ(std::vector<std::wstring>{L"APPLICATIONEVENTS.ONDOCUMENTCHANGE"}, Held()) << "handled before the null";
}

TEST_F(Suppress, ArraysThatAreNotOneDimensionalOrMissing) {
  // Two dimensions of two elements each: the element type is right and only the shape is wrong.
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  SAFEARRAY* square = SafeArrayCreate(VT_BSTR, 2, bounds);
  EXPECT_EQ(E_INVALIDARG, m_t->SuppressNotifications(&square, VARIANT_TRUE));
  SafeArrayDestroy(square);
  SAFEARRAY* none = nullptr;
  // A pointer to a null array and a null pointer are separate cases, and both are refused.
  EXPECT_EQ(E_INVALIDARG, m_t->SuppressNotifications(&none, VARIANT_TRUE));
  EXPECT_EQ(E_INVALIDARG, m_t->SuppressNotifications(nullptr, VARIANT_TRUE));
  // One-dimensional, but holding numbers where strings are needed.
  SAFEARRAY* numbers = SafeArrayCreateVector(VT_I4, 0, 2);
  EXPECT_EQ(E_INVALIDARG, m_t->SuppressNotifications(&numbers, VARIANT_TRUE));
  SafeArrayDestroy(numbers);
  EXPECT_TRUE(FrameworkCalls().empty());
}

// What the suppression counts are when the database starts to end or abort the transaction.
class CountsAtPre : public RSeTxnObserver {
 public:
  explicit CountsAtPre(ULONG id) : m_id(id) {}
  UTxResult OnPreEnd(RSeTxn* txn) override {
    Record(txn);
    // Success lets the end go on; the observer only watches.
    return UTxResult::Success();
  }
  void OnPreAbort(RSeTxn* txn) override { Record(txn); }
  // Stays empty until the callback comes for the watched transaction. Comparing it with an
  // optional 0 thus checks two things at once: that the callback ran, and that the count was
  // already 0 by then.
  std::optional<int> seen;

 private:
  void Record(RSeTxn* txn) {
    // Callbacks for other transactions are ignored, or they could overwrite what was seen.
    if (txn->Id() == m_id) seen = GetFileAccessEventsMgr()->DocumentChangeSuppression(m_id);
  }
  ULONG m_id;
};

TEST_F(Suppress, HandedBackBeforeTheDatabaseEnds) {
  Names names{L"DocumentEvents.OnChange"};
  ASSERT_EQ(S_OK, m_t->SuppressNotifications(&names, VARIANT_TRUE));
  CountsAtPre counts(m_id);
  EXPECT_EQ(S_OK, m_t->End());
  EXPECT_EQ(std::optional<int>(0), counts.seen);
  // The wrapper outlives the end of its transaction, so its held names can still be read and must
  // be empty.
  EXPECT_TRUE(Held().empty());
}

TEST_F(Suppress, HandedBackBeforeTheDatabaseAborts) {
  Names names{L"DocumentEvents.OnChange"};
  ASSERT_EQ(S_OK, m_t->SuppressNotifications(&names, VARIANT_TRUE));
  CountsAtPre counts(m_id);
  EXPECT_EQ(S_OK, m_t->Abort());
  EXPECT_EQ(std::optional<int>(0), counts.seen);
}

TEST_F(Suppress, HandedBackByAMergeRequestEvenWhenTheDatabaseRefusesIt) {
  // A merge needs an earlier transaction to merge into, so A is ended first and B completed after
  // it. m_t and m_id then move to B, because DocumentCount reads the counter of m_id.
  ASSERT_EQ(S_OK, m_t->End());
  ATL::CComPtr<Transaction> b = Start(L"B");
  ASSERT_EQ(S_OK, b->End());
  m_t = b;
  LONG id = 0;
  b->get_Id(&id);
  m_id = static_cast<ULONG>(id);
  Names names{L"DocumentEvents.OnChange"};
  ASSERT_EQ(S_OK, m_t->SuppressNotifications(&names, VARIANT_TRUE));
  Fail("RSeTxnMgr.CoalesceWithPreviousIdedTxn");
  // The names are given back as part of the request, and a refusal by the database does not take
  // them again.
  EXPECT_EQ(E_FAIL, m_t->put_MergedWithPrevious(VARIANT_TRUE));
  EXPECT_EQ(0, DocumentCount());
}

TEST_F(Suppress, HandedBackWhenTheObjectGoes) {
  Names names{L"DocumentEvents.OnChange"};
  ASSERT_EQ(S_OK, m_t->SuppressNotifications(&names, VARIANT_TRUE));
  EXPECT_EQ(1, DocumentCount());
  // This drops the test's reference while the transaction is still open in the database, so
  // neither End nor Abort has handed anything back. The Release in TearDown then finds an empty
  // pointer and does nothing.
  m_t.Release();
  EXPECT_EQ(0, DocumentCount());
}

}  // namespace
