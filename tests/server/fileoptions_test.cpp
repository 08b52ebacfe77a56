// The file options of the server Application as a client reaches them: by ProgID, then late-bound
// by name down to each child.
#include <gtest/gtest.h>

#include "server_fixture.h"

namespace {

using ATL::CComPtr;
using ATL::CComVariant;
using QzServerTest::ByName;
using QzServerTest::ServerProcess;

// Returns null unless the result is VT_DISPATCH, so a failed call or a plain value stops the test
// at the caller's ASSERT_TRUE. The returned CComPtr takes its own reference before value goes out
// of scope and drops the one it holds.
CComPtr<IDispatch> Property(IDispatch* object, const wchar_t* name) {
  CComVariant value;
  EXPECT_EQ(S_OK, ByName(object, name, DISPATCH_PROPERTYGET, {}, &value));
  return value.vt == VT_DISPATCH ? CComPtr<IDispatch>(value.pdispVal) : nullptr;
}

TEST_F(ServerProcess, FileOptionsAndItsChildrenByName) {
  CComPtr<IDispatch> app = NewServer();
  ASSERT_TRUE(app);
  CComPtr<IDispatch> file = Property(app, L"FileOptions");
  ASSERT_TRUE(file);
  // Two gets must give the same interface pointer; an object made afresh for each get would fail
  // here.
  EXPECT_EQ(file, Property(app, L"FileOptions"));
  CComVariant type;
  ASSERT_EQ(S_OK, ByName(file, L"Type", DISPATCH_PROPERTYGET, {}, &type));
  EXPECT_EQ(0x03010900, type.lVal);
  CComPtr<IDispatch> open = Property(file, L"FileOpenOptions");
  CComPtr<IDispatch> naming = Property(file, L"FileNamingDefaultsOptions");
  ASSERT_TRUE(open && naming);
  CComPtr<IDispatch> frame = Property(naming, L"FrameGeneratorFileNamingOptions");
  ASSERT_TRUE(frame);
  CComVariant view;
  EXPECT_EQ(S_OK, ByName(open, L"AssemblyDesignView", DISPATCH_PROPERTYGET, {}, &view));
  CComVariant locked;
  EXPECT_EQ(S_OK, ByName(frame, L"DisplayNamesLocked", DISPATCH_PROPERTYGET, {}, &locked));
  // The type alone is checked, so the test does not depend on how the option is set.
  EXPECT_EQ(VT_BOOL, locked.vt);
  // The children outlive the Application.
  app.Release();
  // From here the test holds just open, naming and frame, so the next call reaches a child after
  // the test has let go of both its parents.
  file.Release();
  CComVariant marker;
  EXPECT_EQ(S_OK, ByName(naming, L"FilenameDecimalMarker", DISPATCH_PROPERTYGET, {}, &marker));
  EXPECT_EQ(0xA203, marker.lVal);
}

}  // namespace
