// What the API boundary relies on: the two exception filters, the process-wide Application, and
// the parent-document path through pathed objects and databases.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "fbxpathedobject.h"
#include "qzcontrol.h"
#include "qztest_fakes.h"
#include "qzutil.h"
#include "rsedatabase.h"
#include "rseexception.h"

namespace {

// Exceptions thrown by small lambdas are captured as exception pointers and handed to the database
// filter and then to the catch-all, whose outcome is read back from the "exceptions" log. The
// Application and parent-document tests work with fakes whose reference counts show who owns what.
// The registered Application is process-wide state, so its test expects none at the start and
// clears it at the end. The derived error here shows that the database filter also takes
// subclasses.
struct DerivedDatabaseError : RSeException {
  DerivedDatabaseError() : RSeException(E_FAIL, "segment full") {}
};

// The returned pointer keeps the exception alive after the handler ends, so both filters can
// examine the same one. A thrower that returns normally gives null, which the caller asserts
// against.
std::exception_ptr Capture(void (*thrower)()) {
  try {
    thrower();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// The guard asks the database filter first, then the catch-all.
TEST(ExceptionFilters, DatabaseFilterTakesOnlyItsOwnAndTheCatchAllReportsTheRest) {
  struct Case {
    const char* name;
    void (*thrower)();
    bool database;
    const char* report;
  };
  const Case cases[] = {
      {"database", [] { throw RSeException(E_FAIL, "stale reference"); }, true, "get_Key: stale reference"},
      {"derived", [] { throw DerivedDatabaseError(); }, true, "get_Key: segment full"},
      {"runtime", [] { throw std::runtime_error("bad path"); }, false, "get_Key: bad path"},
      {"bad_alloc", [] { throw std::bad_alloc(); }, false, "get_Key: std::bad_alloc"},
      {"not std", [] { throw 42; }, false, "get_Key: unknown exception"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QzControl::ClearLog("exceptions");
    std::exception_ptr e = Capture(c.thrower);
    ASSERT_TRUE(e);
    EXPECT_EQ(c.database, RSe::HandleException(e));
    // The catch-all is called even when the database filter has accepted the exception. The log
    // must still hold exactly one entry, so the first filter may not write to it.
    EXPECT_TRUE(QzUtil::UnhandledExceptionHandler(e, "get_Key"));
    EXPECT_EQ(std::vector<std::string>{c.report}, QzControl::LogEntries("exceptions"));
  }
  EXPECT_FALSE(RSe::HandleException(nullptr));
}

// The Application clears itself in its own destructor, so the registration holds no reference;
// every caller gets one of its own.
TEST(QzUtilApplication, HoldsNoReferenceAndHandsOutOneEach) {
  // A non-null start value lets the later null check prove that the failing call cleared the
  // output.
  IDispatch* out = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_EQ(E_INVALIDARG, QzUtil::GetApplication(nullptr));
  EXPECT_EQ(E_FAIL, QzUtil::GetApplication(&out));
  EXPECT_EQ(nullptr, out);

  QzTest::FakeDispatch first, second;
  QzUtil::SetApplication(&first);
  EXPECT_EQ(1u, first.Refs());
  ASSERT_EQ(S_OK, QzUtil::GetApplication(&out));
  EXPECT_EQ(&first, out);
  EXPECT_EQ(2u, first.Refs());
  out->Release();

  QzUtil::SetApplication(&second);
  EXPECT_EQ(1u, first.Refs());
  ASSERT_EQ(S_OK, QzUtil::GetApplication(&out));
  EXPECT_EQ(&second, out);
  out->Release();
  // The fakes are locals and the registration holds no reference, so a pointer left registered
  // would dangle after the test.
  QzUtil::SetApplication(nullptr);
  EXPECT_EQ(1u, second.Refs());
  EXPECT_EQ(E_FAIL, QzUtil::GetApplication(&out));
  EXPECT_EQ(nullptr, out);
}

TEST(PathedObject, DatabaseLeadsToTheDocumentOrToNothing) {
  EXPECT_TRUE(FBxPathedObject().IsEmpty());
  EXPECT_EQ(nullptr, FBxObject::Database(FBxPathedObject()));

  QzTest::FakeUnknown document;
  RSeDatabase database;
  EXPECT_EQ(nullptr, database.GetDocumentIUnknown());
  database.SetDocumentIUnknown(document.Unknown());
  FBxPathedObject object(&database, 17, {3, 5});
  EXPECT_FALSE(object.IsEmpty());
  ASSERT_EQ(&database, FBxObject::Database(object));
  EXPECT_EQ(document.Unknown(), FBxObject::Database(object)->GetDocumentIUnknown());
  // Still the fake's initial count: neither storing the document nor reading it back takes a
  // reference, so the document has to outlive its use through the database.
  EXPECT_EQ(1u, document.Refs());
}

}  // namespace
