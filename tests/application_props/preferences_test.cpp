// The Preferences collection over its two objects: map order, exact names, its type, a failing
// query and the references it leaves.
#include <gtest/gtest.h>

#include <atlcomcli.h>
#include <qzcontrol.h>

#include "props_support.h"
#include "qzappproperties.h"
#include "qztest_fakes.h"

namespace {

class Preferences : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(1u, graphics_.Refs());
    EXPECT_EQ(1u, general_.Refs());
  }
  QzTest::FakeDispatch graphics_;
  QzTest::FakeDispatch general_;
};

}  // namespace

TEST_F(Preferences, ItemsByNumberAndExactNameInMapOrder) {
  ATL::CComPtr<ObjectsEnumeratorByVariant> preferences;
  ASSERT_EQ(S_OK, QzAppProperties::MakePreferences(&graphics_, &general_, IID_ObjectsEnumeratorByVariant,
                                                   reinterpret_cast<void**>(&preferences.p)));
  struct Case {
    ATL::CComVariant index;
    HRESULT expected;
    IDispatch* object;
  };
  const Case cases[] = {
      {ATL::CComVariant(1), S_OK, &general_},  // "General" sorts before "Graphics"
      {ATL::CComVariant(2), S_OK, &graphics_},
      {ATL::CComVariant(L"Graphics"), S_OK, &graphics_},
      {ATL::CComVariant(L"General"), S_OK, &general_},
      {ATL::CComVariant(3), E_INVALIDARG, nullptr},
      {ATL::CComVariant(0), E_INVALIDARG, nullptr},
      {ATL::CComVariant(L"graphics"), E_INVALIDARG, nullptr},  // letter case counts
  };
  for (const Case& c : cases) {
    ATL::CComPtr<IDispatch> item;
    EXPECT_EQ(c.expected, preferences->get_Item(c.index, &item));
    EXPECT_EQ(c.object, item.p);
  }
  ObjectTypeEnum type = kApplicationObject;
  ASSERT_EQ(S_OK, preferences->get_Type(&type));
  EXPECT_EQ(0x7F000013, static_cast<LONG>(type));
  LONG count = 0;
  ASSERT_EQ(S_OK, preferences->get_Count(&count));
  EXPECT_EQ(2, count);
  // The collection holds one reference to each while it lives; the local map's are gone.
  EXPECT_EQ(2u, graphics_.Refs());
  EXPECT_EQ(2u, general_.Refs());
}

TEST_F(Preferences, AFailedQueryDestroysTheEnumerator) {
  const int64_t before = QzControl::Live("api.objects");
  IUnknown* out = reinterpret_cast<IUnknown*>(0x10);
  EXPECT_EQ(E_NOINTERFACE,
            QzAppProperties::MakePreferences(&graphics_, &general_, IID_IClassFactory, reinterpret_cast<void**>(&out)));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(before, QzControl::Live("api.objects"));
  EXPECT_EQ(E_INVALIDARG, QzAppProperties::MakePreferences(&graphics_, &general_, IID_IUnknown, nullptr));
}
