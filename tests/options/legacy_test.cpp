// The retained shaded and wireframe display options: Type and Parent act, every other member is
// S_FALSE and touches nothing, late-bound and early-bound.
#include <gtest/gtest.h>

#include <string>

#include "apiobject.h"
#include "options_fixture.h"
#include "qztest_vtable.h"
#include "qzapplicationbase.h"
#include "qzlegacydisplayoptions.h"

namespace {

using namespace QzOptionsTest;

class LegacyDisplayOptions : public OptionsSession {
 protected:
  CQzApplicationBase* Owner() { return static_cast<QzTest::TestApplication*>(server_.p); }
};

template <class T, class I>
void CheckLegacy(CQzApplicationBase* owner, const wchar_t* prefix, int settings, LONG type) {
  I* early = nullptr;
  ASSERT_EQ(S_OK, QzCreateApiObject<T>(&early, owner));
  T* object = static_cast<T*>(early);
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(S_OK, early->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));

  CComVariant value;
  ASSERT_EQ(S_OK, ByName(dispatch, L"Type", DISPATCH_PROPERTYGET, {}, &value));
  EXPECT_EQ(type, value.lVal);
  for (int n = 1; n <= settings; ++n) {
    const std::wstring name = prefix + std::to_wstring(n);
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    CComVariant got;
    EXPECT_EQ(S_FALSE, ByName(dispatch, name.c_str(), DISPATCH_PROPERTYGET, {}, &got));
    EXPECT_EQ(S_FALSE, ByName(dispatch, name.c_str(), DISPATCH_PROPERTYPUT, {CComVariant(true)}));
  }
  // Early-bound: an out value keeps what the caller put there, and a null pointer is accepted.
  VARIANT_BOOL sentinel = 0x55;
  EXPECT_EQ(S_FALSE, QzTest::CallAtPosition(early, 9, &sentinel));
  EXPECT_EQ(0x55, sentinel);
  EXPECT_EQ(S_FALSE, QzTest::CallAtPosition(early, 9, static_cast<VARIANT_BOOL*>(nullptr)));

  // Parent: the owner, then E_FAIL with the out value untouched once the back pointer is cleared.
  CComPtr<IDispatch> parent;
  ASSERT_EQ(S_OK, early->get_Parent(&parent));
  EXPECT_TRUE(parent);
  parent.Release();
  *object->OwnerLink() = nullptr;
  IDispatch* untouched = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_EQ(E_FAIL, early->get_Parent(&untouched));
  EXPECT_EQ(reinterpret_cast<IDispatch*>(0x1), untouched);
  EXPECT_EQ(E_INVALIDARG, early->get_Parent(nullptr));
  EXPECT_EQ(E_INVALIDARG, early->get_Type(nullptr));
  dispatch.Release();
  early->Release();
}

TEST_F(LegacyDisplayOptions, Shaded) {
  CheckLegacy<CQzShadedDisplayOptions, ShadedDisplayOptions>(Owner(), L"InactiveShadedSetting", 13, 0x03013E00);
}

TEST_F(LegacyDisplayOptions, Wireframe) {
  CheckLegacy<CQzWireframeDisplayOptions, WireframeDisplayOptions>(Owner(), L"InactiveWireframeSetting", 6,
                                                                  0x03013D00);
}

}  // namespace
