/*
 * Checks that LONG is four bytes wide, that HRESULT constants and Win32 conversions give the
 * expected values, and that QZ_IID_OF distinguishes interfaces.
 */
#include <gtest/gtest.h>
#include <qziid.h>
#include <windows.h>

TEST(WinTypes, WidthsAndHresults) {
  EXPECT_EQ(sizeof(LONG), 4u);
  EXPECT_EQ(E_INVALIDARG, (HRESULT)0x80070057);
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), (HRESULT)0x80070002);
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
  EXPECT_TRUE(QZ_IID_OF(IDispatch) == IID_IDispatch);
  EXPECT_FALSE(QZ_IID_OF(IUnknown) == IID_IDispatch);
}
