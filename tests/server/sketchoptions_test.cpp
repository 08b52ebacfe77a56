// The sketch, part and assembly options of the server Application as a client reaches them: late-bound by name, the
// same objects on every request, the children reached from the sketch options.
#include <gtest/gtest.h>

#include "server_fixture.h"

namespace {

using ATL::CComPtr;
using ATL::CComVariant;
using QzServerTest::ByName;
using QzServerTest::ServerProcess;

CComPtr<IDispatch> Property(IDispatch* object, const wchar_t* name) {
  CComVariant value;
  EXPECT_EQ(S_OK, ByName(object, name, DISPATCH_PROPERTYGET, {}, &value)) << name;
  return value.vt == VT_DISPATCH ? CComPtr<IDispatch>(value.pdispVal) : nullptr;
}

TEST_F(ServerProcess, SketchOptionsAndTheirChildrenByName) {
  CComPtr<IDispatch> app = NewServer();
  ASSERT_TRUE(app);
  struct Row {
    IDispatch* parent;
    const wchar_t* name;
    LONG type;
  };
  CComPtr<IDispatch> sketch = Property(app, L"SketchOptions");
  ASSERT_TRUE(sketch);
  for (const Row& row : {Row{app, L"SketchOptions", 0x03010B00}, Row{app, L"Sketch3DOptions", 0x03012200},
                         Row{sketch, L"HeadsUpDisplayOptions", 0x03019600},
                         Row{sketch, L"SketchConstraintSettings", 0x0301DD00}, Row{app, L"PartOptions", 0x03012100},
                         Row{app, L"AssemblyOptions", 0x0300D500}}) {
    CComPtr<IDispatch> first = Property(row.parent, row.name);
    ASSERT_TRUE(first) << row.name;
    EXPECT_TRUE(first.IsEqualObject(Property(row.parent, row.name))) << row.name;
    CComVariant type;
    EXPECT_EQ(S_OK, ByName(first, L"Type", DISPATCH_PROPERTYGET, {}, &type));
    EXPECT_EQ(row.type, type.lVal) << row.name;
  }
}

}  // namespace
