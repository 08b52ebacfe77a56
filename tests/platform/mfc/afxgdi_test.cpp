// The MFC GDI wrappers: who deletes what, and that they reach the GDI objects they wrap.
#include <afxwin.h>
#include <gtest/gtest.h>

#include "gdi_fixture.h"

namespace {

class AfxGdiTest : public QzGdiTest::GdiTest {};

bool BitmapAlive(HBITMAP h) {
  BITMAP bm{};
  // GetObjectW returns 0 for a handle that is no longer a GDI object, which makes it a harmless
  // probe for deletion.
  return GetObjectW(h, sizeof bm, &bm) != 0;
}

TEST_F(AfxGdiTest, CBitmapDeletesWhatItStillHolds) {
  // Both handles are declared outside the scope so that they can be probed after the wrappers are
  // gone.
  HBITMAP kept = nullptr;
  HBITMAP dropped = nullptr;
  {
    CBitmap a, b;
    ASSERT_TRUE(a.CreateBitmap(4, 4, 1, 32, nullptr));
    EXPECT_FALSE(a.CreateBitmap(4, 4, 1, 32, nullptr)) << "one handle per wrapper";
    EXPECT_EQ(LiveGdi(), 1) << "the refused second bitmap was not kept";
    // Detach empties the wrapper and hands the bitmap to the caller, who must delete it. The end
    // of the scope no longer touches it.
    kept = static_cast<HBITMAP>(a.Detach());
    EXPECT_EQ(a.m_hObject, nullptr);
    dropped = CreateBitmap(2, 2, 1, 1, nullptr);
    EXPECT_TRUE(b.Attach(dropped));
    // A wrapper that already holds a handle refuses another, so the held one cannot be lost. On
    // the next line the wrapper is empty, and it is the null handle that is refused.
    EXPECT_FALSE(b.Attach(kept));
    EXPECT_FALSE(a.Attach(nullptr));
    BITMAP bm{};
    EXPECT_EQ(b.GetBitmap(&bm), (int)sizeof(BITMAP));
    EXPECT_EQ(bm.bmWidth, 2);
    EXPECT_EQ(static_cast<HBITMAP>(b), dropped);
    CBrush brush(RGB(1, 2, 3));
    EXPECT_FALSE(brush.CreateSolidBrush(RGB(4, 5, 6)));
    LOGBRUSH lb{};
    EXPECT_EQ(brush.GetObject(sizeof lb, &lb), (int)sizeof(LOGBRUSH));
    EXPECT_EQ(lb.lbColor, RGB(1, 2, 3));
    // The detached bitmap, the attached one and the brush.
    EXPECT_EQ(LiveGdi(), 3);
  }
  EXPECT_FALSE(BitmapAlive(dropped));
  EXPECT_TRUE(BitmapAlive(kept)) << "detached: the caller's now";
  // No wrapper owns this bitmap any more, so without this call it would leak.
  DeleteObject(kept);
}

TEST_F(AfxGdiTest, CDcSelectsDrawsAndGivesThePreviousBitmapBack) {
  CClientDC screen(nullptr);
  ASSERT_NE(screen.m_hDC, nullptr);
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&screen, 8, 8));
  BITMAP bm{};
  bitmap.GetBitmap(&bm);
  EXPECT_EQ(bm.bmBitsPixel, 32) << "compatible with the screen";
  CBrush brush(RGB(10, 20, 30));
  {
    // The scope ends the memory DCs while the screen DC, the bitmap and the brush live on, so the
    // counts after it show what the wrappers deleted.
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(&screen));
    CBitmap* initial = memory.SelectObject(&bitmap);
    ASSERT_NE(initial, nullptr);
    EXPECT_NE(initial->m_hObject, bitmap.m_hObject);
    const RECT r = {0, 0, 4, 4};
    memory.FillRect(&r, &brush);
    EXPECT_EQ(memory.GetPixel(3, 3), RGB(10, 20, 30));
    // FillRect leaves out the right and bottom edges: the rectangle 0 to 4 colours pixels 0 to 3,
    // and pixel (4, 4) stays black.
    EXPECT_EQ(::GetPixel(memory, 4, 4), RGB(0, 0, 0)) << "the DC converts to its handle";
    EXPECT_EQ(memory.SetPixel(5, 5, RGB(1, 2, 3)), RGB(1, 2, 3));

    CBitmap* back = memory.SelectObject(initial);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_hObject, bitmap.m_hObject) << "a wrapper of the bitmap handed out";
    EXPECT_EQ(memory.SelectObject(&bitmap), initial) << "a handle seen before keeps its wrapper";
    // The overload that takes a raw handle returns the previous raw handle. It also leaves the
    // bitmap selected nowhere, which the second DC needs below.
    EXPECT_EQ(memory.SelectObject(initial->m_hObject), bitmap.m_hObject);

    CDC other;
    ASSERT_TRUE(other.CreateCompatibleDC(nullptr));
    // GDI lets a bitmap be selected into one DC at a time, so this works only because the first DC
    // has let go of it.
    CBitmap* otherInitial = other.SelectObject(&bitmap);
    ASSERT_NE(otherInitial, nullptr) << "free once selected out";
    EXPECT_EQ(other.GetPixel(3, 3), RGB(10, 20, 30));
    CBitmap copy;
    // Made while the 32-bit bitmap is selected into this DC. A fresh memory DC holds a monochrome
    // bitmap, and a bitmap compatible with that would lose the colours.
    ASSERT_TRUE(copy.CreateCompatibleBitmap(&other, 8, 8));
    memory.SelectObject(&copy);
    EXPECT_TRUE(memory.BitBlt(0, 0, 8, 8, &other, 0, 0, SRCCOPY));
    EXPECT_EQ(memory.GetPixel(5, 5), RGB(1, 2, 3));
    EXPECT_EQ(memory.GetPixel(3, 3), RGB(10, 20, 30));
    EXPECT_EQ(LiveGdi(), 6) << "screen DC, two memory DCs, two bitmaps, brush";
    other.SelectObject(otherInitial);
    // The copy is declared after the DC and so destroyed before it. It has to be selected out
    // first, because GDI does not delete a bitmap that is still selected.
    memory.SelectObject(initial);
  }
  EXPECT_TRUE(BitmapAlive(bitmap)) << "the DCs' wrappers never delete the handles they stand for";
  EXPECT_EQ(LiveGdi(), 3);
}

TEST_F(AfxGdiTest, CClientDcGivesTheScreenBack) {
  {
    CClientDC dc(nullptr);
    EXPECT_EQ(LiveGdi(), 1);
    // After Detach the wrapper no longer releases the DC, so the caller does it on the next line.
    // The screen DC attached after that is released by the wrapper's destructor.
    HDC h = dc.Detach();
    EXPECT_EQ(ReleaseDC(nullptr, h), 1);
    EXPECT_TRUE(dc.Attach(GetDC(nullptr)));
  }
  EXPECT_EQ(LiveGdi(), 0) << "released at the end of the scope";
  // A wrapper without a DC fails quietly: FALSE, CLR_INVALID or null, according to the call.
  CDC empty;
  EXPECT_FALSE(empty.DeleteDC());
  EXPECT_EQ(empty.GetPixel(0, 0), CLR_INVALID);
  EXPECT_EQ(empty.SelectObject(static_cast<CBitmap*>(nullptr)), nullptr);
}

}  // namespace
