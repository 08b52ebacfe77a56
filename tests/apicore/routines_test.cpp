// The shared routines: pictures and icons as browser bitmaps, transaction names, selections from
// API objects, change-notification suppression by event name and the after-events scope.
#include <gtest/gtest.h>

#include <afxgdi.h>
#include <atlcomcli.h>
#include <olectl.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "../platform/win/gdi_fixture.h"
#include "apiroutines.h"
#include "fbxpathedobject.h"
#include "fwxfileaccesseventsmgr.h"
#include "qzcontrol.h"
#include "qzfilerefutil.h"
#include "qzobjectsupport.h"
#include "qztest_fakes.h"
#include "qztest_uipvtfactory.h"
#include "rsedatabase.h"
#include "rsetxn.h"
#include "rsetxnmgr.h"
#include "svxapp.h"
#include "utxselection.h"

namespace {

using QzGdiTest::PixelRows;
using QzGdiTest::Pixels;

// Each channel is either 0 or 255, so a mix-up of red and blue in a conversion turns kRed into
// kBlue and fails the comparison.
constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0), kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255);
// Not the default menu colour, so a drawn background can only have come from GetSysColor.
constexpr COLORREF kMenu = RGB(10, 20, 30);

// A value no routine writes: it shows that the caller's handle was left alone.
HBITMAP const kUntouched = reinterpret_cast<HBITMAP>(uintptr_t{0x5EED});

// FillRect leaves out the right and bottom edges: {0, 0, 8, 8} covers pixels 0 to 7 both ways. The
// checks at 7 and 8 further down rest on this.
void Fill(HDC dc, RECT r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// Fills parts of a bitmap that is selected nowhere.
void Paint(HBITMAP bitmap, std::initializer_list<std::pair<RECT, COLORREF>> parts) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // Parts are drawn in the order given and a later one covers an earlier one. ColourIcon needs
  // that: full colour first, then the black corner on top of it.
  for (const auto& [r, c] : parts) Fill(dc, r, c);
  // GDI lets a bitmap be selected into one DC at a time and does not delete a selected one, so the
  // old object goes back in before the DC is deleted. After that the caller can hand the bitmap on
  // or delete it.
  SelectObject(dc, old);
  DeleteDC(dc);
}

// 32 by 32 in `color`, transparent in the square (0, 0)-(8, 8): there the mask is white (AND keeps
// the background) and the image black (XOR changes nothing).
HICON ColourIcon(COLORREF color) {
  HBITMAP image = CreateBitmap(32, 32, 1, 32, nullptr);
  HBITMAP mask = CreateBitmap(32, 32, 1, 1, nullptr);
  Paint(image, {{{0, 0, 32, 32}, color}, {{0, 0, 8, 8}, kBlack}});
  Paint(mask, {{{0, 0, 8, 8}, kWhite}});
  // TRUE asks for an icon rather than a cursor. Windows ignores the zero hotspot for icons and
  // reports the centre instead, which is why the split test expects 16.
  ICONINFO info = {TRUE, 0, 0, mask, image};
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps, so they are deleted here and the caller has just the
  // icon to destroy.
  DeleteObject(image);
  DeleteObject(mask);
  return icon;
}

// 32 by 32 without a colour image: the 32 by 64 mask's upper half is the AND mask (left half
// transparent), its lower half the XOR image (right half white).
HICON MonochromeIcon() {
  HBITMAP mask = CreateBitmap(32, 64, 1, 1, nullptr);
  // Mask rows 32 to 63 stand for icon rows 0 to 31 of the XOR image. On the left the AND bit is
  // white, which keeps the background; on the right the XOR bit is white, which gives white
  // pixels.
  Paint(mask, {{{0, 0, 16, 32}, kWhite}, {{16, 32, 32, 64}, kWhite}});
  ICONINFO info = {TRUE, 0, 0, mask, nullptr};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(mask);
  return icon;
}

HBITMAP Quadrants32() { return QzGdiTest::Quadrants(32, kRed, kGreen, kBlue, kYellow); }

// With `own` TRUE the picture deletes the handle when it is released, so callers pass a fresh one
// and forget it. FALSE is for made-up handles and for an icon that is already destroyed, which the
// picture must not try to delete.
CComPtr<IUnknown> Picture(UINT type, void* handle, BOOL own = TRUE) {
  PICTDESC desc{};
  desc.cbSizeofstruct = sizeof desc;
  desc.picType = type;
  switch (type) {
    case PICTYPE_BITMAP:
      desc.bmp.hbitmap = static_cast<HBITMAP>(handle);
      break;
    case PICTYPE_METAFILE:
      desc.wmf = {static_cast<HMETAFILE>(handle), 1000, 1000};
      break;
    case PICTYPE_ICON:
      desc.icon.hicon = static_cast<HICON>(handle);
      break;
    case PICTYPE_ENHMETAFILE:
      desc.emf.hemf = static_cast<HENHMETAFILE>(handle);
      break;
  }
  CComPtr<IUnknown> picture;
  // CComPtr's address operator expects an empty pointer, which `picture` is here. The reference
  // from the call goes straight into it without a further AddRef.
  EXPECT_EQ(S_OK, OleCreatePictureIndirect(&desc, IID_IUnknown, own, reinterpret_cast<void**>(&picture)));
  return picture;
}

ULONG Refs(IUnknown* object) {
  // COM has no call to read a count, so one reference is added and Release reports what is left.
  // The net change is zero and the extra reference is not part of the result.
  object->AddRef();
  return object->Release();
}

BITMAP Info(HBITMAP bitmap) {
  BITMAP bm{};
  // GetObjectW returns the number of bytes it wrote, and 0 for a handle that is no longer a GDI
  // object. The size check therefore also proves that the bitmap is alive.
  EXPECT_EQ(static_cast<int>(sizeof bm), GetObjectW(bitmap, sizeof bm, &bm));
  return bm;
}

// ---- Pictures ----------------------------------------------------------------------------------

class PictureTest : public QzGdiTest::GdiTest {
 protected:
  // As a fixture member it exists for the whole test body, which the kMenu pixel checks rely on.
  const QzGdiTest::SysColorScope menu_{COLOR_MENU, kMenu};
};

TEST_F(PictureTest, PicturesBecomeBitmapsOrFailLeavingTheHandle) {
  struct Case {
    const char* name;
    // A function instead of a finished picture: handles are created and faults armed when the row
    // runs, so neither spills into the rows before it.
    std::function<CComPtr<IUnknown>()> picture;
    HRESULT hr;
    int width = 0, height = 0;
    // Pixel checks of the result (S_OK rows).
    std::function<void(const PixelRows&)> check = nullptr;
  };
  const Case cases[] = {
      {"a 32x32 bitmap is scaled to 16x16", [] { return Picture(PICTYPE_BITMAP, Quadrants32()); }, S_OK, 16, 16,
       [](const PixelRows& p) {
         // The corners lie far from the borders between the quadrants, where shrinking 32 pixels
         // to 16 may blend neighbouring colours.
         EXPECT_EQ(kRed, p[0][0]);
         EXPECT_EQ(kGreen, p[0][15]);
         EXPECT_EQ(kBlue, p[15][0]);
         EXPECT_EQ(kYellow, p[15][15]);
       }},
      {"a colour icon keeps its size on the menu colour", [] { return Picture(PICTYPE_ICON, ColourIcon(kBlue)); },
       S_OK, 32, 32,
       [](const PixelRows& p) {
         // Indexing is [row][column]. The transparent square ends at pixel 7, so [7][7] shows the
         // background while [8][8] and [0][8] already show the icon.
         EXPECT_EQ(kMenu, p[0][0]);
         EXPECT_EQ(kMenu, p[7][7]);
         EXPECT_EQ(kBlue, p[8][8]);
         EXPECT_EQ(kBlue, p[0][8]);
         EXPECT_EQ(kBlue, p[31][31]);
       }},
      {"a monochrome icon is half its mask's height", [] { return Picture(PICTYPE_ICON, MonochromeIcon()); }, S_OK,
       32, 32,
       [](const PixelRows& p) {
         // Column 15 is the last transparent one and column 16 the first white one. Row 31 is the
         // bottom of a result that is 32 high although the mask has 64 rows.
         EXPECT_EQ(kMenu, p[0][0]);
         EXPECT_EQ(kMenu, p[31][15]);
         EXPECT_EQ(kWhite, p[0][16]);
         EXPECT_EQ(kWhite, p[31][31]);
       }},
      {"metafile", [] { return Picture(PICTYPE_METAFILE, reinterpret_cast<void*>(uintptr_t{0x77}), FALSE); },
       E_FAIL},
      {"enhanced metafile",
       [] { return Picture(PICTYPE_ENHMETAFILE, reinterpret_cast<void*>(uintptr_t{0x78}), FALSE); }, E_FAIL},
      {"uninitialised picture", [] { return Picture(static_cast<UINT>(PICTYPE_UNINITIALIZED), nullptr); }, E_FAIL},
      {"bitmap picture with a null handle", [] { return Picture(PICTYPE_BITMAP, nullptr); }, E_FAIL},
      {"icon picture with a null handle", [] { return Picture(PICTYPE_ICON, nullptr); }, E_FAIL},
      {"icon picture whose icon is gone",
       [] {
         HICON icon = ColourIcon(kBlue);
         // Destroyed before the picture is made, so the picture holds a non-null handle that no
         // longer names an icon. This goes past a plain null check.
         DestroyIcon(icon);
         return Picture(PICTYPE_ICON, icon, FALSE);
       },
       E_FAIL},
      {"the copy fails",
       [] {
         QzControl::FailNext("CopyImage", 1, ERROR_NOT_ENOUGH_MEMORY);
         return Picture(PICTYPE_BITMAP, Quadrants32());
       },
       E_FAIL},
      {"the icon's bitmap cannot be made",
       [] {
         // ColourIcon draws with CreateBitmap and CreateCompatibleDC and makes no call of its own
         // to CreateCompatibleBitmap, so building the icon here does not use up the armed failure.
         QzControl::FailNext("CreateCompatibleBitmap", 1, ERROR_NOT_ENOUGH_MEMORY);
         return Picture(PICTYPE_ICON, ColourIcon(kBlue));
       },
       E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The inner scope ends the picture's life before LiveGdi is read. Otherwise the picture's
      // own bitmap or icon would be counted as a leak.
      CComPtr<IUnknown> picture = c.picture();
      ASSERT_TRUE(picture);
      // A marker instead of null tells "left alone" apart from "set to null" in the failing rows.
      HBITMAP bitmap = kUntouched;
      EXPECT_EQ(c.hr, PictureToBitmap16(picture, &bitmap));
      EXPECT_EQ(1u, Refs(picture)) << "the IPicture reference is given back";
      if (FAILED(c.hr)) {
        EXPECT_EQ(kUntouched, bitmap);
      } else {
        ASSERT_NE(nullptr, bitmap);
        ASSERT_NE(kUntouched, bitmap);
        const BITMAP bm = Info(bitmap);
        EXPECT_EQ(c.width, bm.bmWidth);
        EXPECT_EQ(c.height, bm.bmHeight);
        c.check(Pixels(bitmap));
        // DeleteObject fails for a bitmap still selected into a DC, so TRUE also shows that the
        // routine took its drawing surface apart properly.
        EXPECT_TRUE(DeleteObject(bitmap)) << "the caller owns the bitmap";
      }
    }
    EXPECT_EQ(0, LiveGdi()) << "only the picture's own objects, and it is gone";
    // A failure that was armed but not used up would otherwise strike in the next row.
    QzControl::ResetFaults();
  }
}

TEST_F(PictureTest, BitmapCopyIsADibSectionAndIndependentOfThePicture) {
  HBITMAP bitmap = nullptr;
  {
    CComPtr<IUnknown> picture = Picture(PICTYPE_BITMAP, Quadrants32());
    ASSERT_EQ(S_OK, PictureToBitmap16(picture, &bitmap));
  }
  DIBSECTION dib{};
  // For a DIB section GetObjectW fills the whole DIBSECTION. For a device-dependent bitmap it
  // would write no more than the smaller BITMAP, and the sizes would differ.
  EXPECT_EQ(static_cast<int>(sizeof dib), GetObjectW(bitmap, sizeof dib, &dib)) << "LR_CREATEDIBSECTION";
  EXPECT_EQ(kYellow, Pixels(bitmap)[15][15]) << "still readable after the picture deleted its bitmap";
  DeleteObject(bitmap);
}

TEST_F(PictureTest, NullPictureOrOutAndNoIPicture) {
  HBITMAP bitmap = kUntouched;
  EXPECT_EQ(E_INVALIDARG, PictureToBitmap16(nullptr, &bitmap));
  EXPECT_EQ(kUntouched, bitmap);
  // A real picture this time, so the null out pointer is the one thing that can cause
  // E_INVALIDARG.
  CComPtr<IUnknown> picture = Picture(PICTYPE_BITMAP, Quadrants32());
  EXPECT_EQ(E_INVALIDARG, PictureToBitmap16(picture, nullptr));

  QzTest::FakeDispatch notAPicture;
  EXPECT_EQ(E_FAIL, PictureToBitmap16(notAPicture.Unknown(), &bitmap));
  EXPECT_EQ(kUntouched, bitmap);
  // One query, for IID_IPicture, and nothing else is asked of the object. The count of 1
  // afterwards shows that the refused query left no reference behind.
  ASSERT_EQ(1u, notAPicture.Queried().size());
  EXPECT_EQ(IID_IPicture, notAPicture.Queried()[0]);
  EXPECT_EQ(1u, notAPicture.Refs());
}

TEST_F(PictureTest, IconToBitmapAttachesTheDrawingAndNothingForNoIcon) {
  HICON icon = ColourIcon(kGreen);
  {
    // The CBitmap owns the drawing and deletes it at the end of this scope, so the test makes no
    // DeleteObject call.
    CBitmap drawn;
    EXPECT_TRUE(IconToBitmap(icon, drawn));
    ASSERT_NE(nullptr, drawn.GetSafeHandle());
    const PixelRows p = Pixels(drawn);
    EXPECT_EQ(kMenu, p[3][3]);
    EXPECT_EQ(kGreen, p[20][20]);
  }
  DestroyIcon(icon);
  CBitmap none;
  // The icon was destroyed just above, so there is nothing to draw, and still the result is TRUE.
  // Callers have to look at the CBitmap's handle to learn whether they got a picture.
  EXPECT_TRUE(IconToBitmap(icon, none)) << "always true";
  EXPECT_EQ(nullptr, none.GetSafeHandle());
}

// Two boxes with bitmaps of their own, standing for what a caller held before.
struct OldBoxes {
  OldBoxes()
      : colorHandle(CreateBitmap(5, 5, 1, 32, nullptr)), maskHandle(CreateBitmap(5, 5, 1, 1, nullptr)),
        color(new QzBitmapBox(colorHandle)), mask(new QzBitmapBox(maskHandle)), colorBox(color.get()),
        maskBox(mask.get()) {}
  // Members are initialised in declaration order: handles, then the boxes that take them, then the
  // raw pointers read from the boxes. Moving one of these lines up would use values that are not
  // set yet.
  HBITMAP colorHandle, maskHandle;
  QzBitmapHolder color, mask;
  // Plain copies of the first box addresses, kept for comparison after the holders change. Once a
  // split has succeeded they may point to deleted boxes and must not be followed.
  QzBitmapBox *colorBox, *maskBox;
};

TEST_F(PictureTest, SplitIconBitmapsReplacesTheBoxesOnSuccess) {
  struct Case {
    const char* name;
    HICON (*make)();
    int maskHeight;
    bool hasColor;
  };
  const Case cases[] = {
      {"colour icon", [] { return ColourIcon(kRed); }, 32, true},
      {"monochrome icon", MonochromeIcon, 64, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HICON icon = c.make();
    OldBoxes old;
    // 99 is neither the expected hotspot nor zero, so the 16 found later must have been written by
    // the call.
    DWORD x = 99, y = 99;
    BOOL isIcon = FALSE;
    ASSERT_TRUE(SplitIconBitmaps(icon, old.color, old.mask, &x, &y, &isIcon));
    EXPECT_TRUE(isIcon);
    // The hotspot of a 32 by 32 icon is its centre: 32 / 2 = 16 in each direction.
    EXPECT_EQ(16u, x);
    EXPECT_EQ(16u, y);
    ASSERT_TRUE(old.color && old.mask);
    EXPECT_NE(old.colorBox, old.color.get()) << "a new box";
    BITMAP gone{};
    EXPECT_EQ(0, GetObjectW(old.colorHandle, sizeof gone, &gone)) << "the old colour bitmap is deleted";
    EXPECT_EQ(0, GetObjectW(old.maskHandle, sizeof gone, &gone)) << "the old mask bitmap is deleted";
    // A monochrome icon still gets a colour box, but the box holds a null bitmap. Callers must
    // test Get(), not just the holder.
    EXPECT_EQ(c.hasColor, old.color->Get() != nullptr);
    if (c.hasColor) {
      EXPECT_EQ(32, Info(old.color->Get()).bmHeight);
    }
    // Without a colour image the mask carries the AND and XOR halves one above the other, hence 64
    // rows for a 32-row icon.
    EXPECT_EQ(c.maskHeight, Info(old.mask->Get()).bmHeight);
    EXPECT_EQ(1, Info(old.mask->Get()).bmBitsPixel);

    // The optional outputs may be left out; the caller may take a bitmap out of its box.
    ASSERT_TRUE(SplitIconBitmaps(icon, old.color, old.mask));
    // Detach takes the bitmap out of the box, so resetting the holders below does not delete it.
    // From here on the test has to delete it itself.
    HBITMAP mine = old.mask->Detach();
    old.color.reset();
    old.mask.reset();
    EXPECT_EQ(c.maskHeight, Info(mine).bmHeight);
    DeleteObject(mine);
    DestroyIcon(icon);
  }
}

TEST_F(PictureTest, SplitIconBitmapsChangesNothingWhenGetIconInfoFails) {
  HICON gone = ColourIcon(kRed);
  DestroyIcon(gone);
  HICON icon = ColourIcon(kRed);
  struct Case {
    const char* name;
    HICON icon;
    const char* fault;
  };
  const Case cases[] = {{"null icon", nullptr, nullptr},
                        {"destroyed icon", gone, nullptr},
                        {"GetIconInfo fails", icon, "GetIconInfo"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fault) QzControl::FailNext(c.fault, 1, ERROR_NOT_ENOUGH_MEMORY);
    OldBoxes old;
    // Three different start values, 99, 98 and 97, so that clearing an output or writing one into
    // another would show.
    DWORD x = 99, y = 98;
    BOOL isIcon = 97;
    EXPECT_FALSE(SplitIconBitmaps(c.icon, old.color, old.mask, &x, &y, &isIcon));
    EXPECT_EQ(old.colorBox, old.color.get());
    EXPECT_EQ(old.maskBox, old.mask.get());
    // Box and content are checked separately: the same box could still have been emptied or given
    // another bitmap.
    EXPECT_EQ(old.colorHandle, old.color->Get());
    EXPECT_EQ(5, Info(old.maskHandle).bmWidth) << "the old bitmaps stay";
    EXPECT_EQ(99u, x);
    EXPECT_EQ(98u, y);
    EXPECT_EQ(97, isIcon);
  }
  // Empty holders stay empty.
  QzBitmapHolder color, mask;
  EXPECT_FALSE(SplitIconBitmaps(gone, color, mask));
  EXPECT_FALSE(color || mask);
  DestroyIcon(icon);
}

// ---- Transaction names -------------------------------------------------------------------------

class TxnNameTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Open transactions and the chain are static state shared by the tests, so whatever a test
    // leaves open is aborted here before the chain is cleared. NamesAndTheirFailures leaves \"T\"
    // open and counts on this.
    if (RSeTxnMgr::IsTxnAbortable(RSeTxnMgr::kAllOpenTxns)) RSeTxnMgr::AbortTxns(RSeTxnMgr::kAllOpenTxns);
    RSeTxnMgr::ClearTxnChain();
  }
  static RSeTxn* Started(const std::wstring& name) {
    // StartTxn reports an id and the object is looked up by it. Tests do not delete the returned
    // pointer; they end the transaction through AbortTxns with its id.
    RSeTxnMgr::EId id = 0;
    EXPECT_TRUE(RSeTxnMgr::StartTxn(nullptr, name, &id).IsSuccess());
    return RSeTxnMgr::GetTxn(id);
  }
};

TEST_F(TxnNameTest, NamesAndTheirFailures) {
  OLECHAR stale[] = L"stale";
  struct Case {
    const char* name;
    const wchar_t* txnName;  // null: no transaction
    const char* fault;
    HRESULT hr;
    const wchar_t* expected;  // null: a null BSTR
  };
  const Case cases[] = {
      {"a name", L"Extrude Öl", nullptr, S_OK, L"Extrude Öl"},
      {"an empty name", L"", nullptr, S_OK, nullptr},
      {"no transaction", nullptr, nullptr, E_FAIL, nullptr},
      {"the BSTR cannot be allocated", L"Fillet", "TxnNameToBstr.SysAllocString", E_OUTOFMEMORY, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RSeTxn* txn = c.txnName ? Started(c.txnName) : nullptr;
    if (c.txnName) {
      ASSERT_NE(nullptr, txn);
    }
    if (c.fault) QzControl::FailNext(c.fault, 1, E_OUTOFMEMORY);
    // Starts at a non-null value, so a null afterwards must have been written by the routine.
    // `stale` is a plain array and not a BSTR: if it were still there, SysFreeString below would
    // be given memory it does not own.
    BSTR name = stale;
    EXPECT_EQ(c.hr, TxnNameToBstr(txn, &name));
    if (c.expected) {
      ASSERT_NE(nullptr, name);
      // Built from the BSTR's stored length and not up to the first null, so a wrong length would
      // show as well.
      EXPECT_EQ(std::wstring(c.expected), std::wstring(name, SysStringLen(name)));
    } else {
      EXPECT_EQ(nullptr, name) << "cleared first";
    }
    // SysFreeString accepts null, so the failing rows and the empty name need no branch.
    SysFreeString(name);
    if (txn) {
      // Aborted in each row, so that the next one does not start its transaction while this one is
      // open.
      EXPECT_TRUE(RSeTxnMgr::AbortTxns(txn->Id()).IsSuccess());
    }
  }
  EXPECT_EQ(E_INVALIDARG, TxnNameToBstr(Started(L"T"), nullptr));
}

// ---- Selections --------------------------------------------------------------------------------

class ObjectSupport : public QzTest::FakeObject<_IQzObjectSupport> {
 public:
  HRESULT STDMETHODCALLTYPE GetNativeObject(void** native) override {
    if (native) *native = nullptr;
    return E_NOTIMPL;
  }
  // Hands out `path` just when `result` is a success and otherwise leaves the argument as it was.
  // A row can thus combine a usable path with a failure code and prove that the code wins.
  HRESULT STDMETHODCALLTYPE GetPathedObject(FBxPathedObject& object) override {
    ++pathCalls;
    if (SUCCEEDED(result)) object = path;
    return result;
  }
  HRESULT STDMETHODCALLTYPE GetParentDocument(IUnknown** document) override {
    if (document) *document = nullptr;
    return E_NOTIMPL;
  }
  const IID* STDMETHODCALLTYPE GetDispatchIID() override { return &IID_IDispatch; }

  HRESULT result = S_OK;
  FBxPathedObject path;
  int pathCalls = 0;
};

TEST(SelectionFromPathedObjectTest, ModelObjectsGiveFrameworkSelections) {
  // Declared before the cases because their paths hold its address; it has to outlive them and the
  // selections made from them.
  RSeDatabase db;
  // The count is compared with its value at the start, so selections alive before this test do not
  // disturb it.
  const int64_t liveBefore = QzControl::Live("modelobjects.selections");
  struct Case {
    const char* name;
    HRESULT result;
    FBxPathedObject path;
    HRESULT hr;
    // The two failures differ. When no usable path is obtained, the caller's selection stays. When
    // there is a path but it gives no framework selection, the old selection is released and the
    // pointer ends up null.
    enum { Selected, Cleared, Untouched } outcome;
  };
  const Case cases[] = {
      {"model object", S_OK, FBxPathedObject(&db, 42, {3, 7}), S_OK, Case::Selected},
      {"identified object", S_OK, FBxPathedObject(&db, 43, {}, FBxObjectKind::IdentifiedObject), E_FAIL,
       Case::Cleared},
      {"no model path", E_NOTIMPL, FBxPathedObject(&db, 44), E_NOTIMPL, Case::Untouched},
      {"path fails with its own code", static_cast<HRESULT>(0x80040201), FBxPathedObject(&db, 45),
       static_cast<HRESULT>(0x80040201), Case::Untouched},
      {"empty path", S_OK, FBxPathedObject(), E_FAIL, Case::Untouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectSupport object;
    object.result = c.result;
    object.path = c.path;
    // What the caller held before: a selection of another object.
    FWxSelection* before = FWxSelection::Cast(UTxSelection::Generate(FBxPathedObject(&db, 1)));
    // Adopt takes over the reference from Generate without adding one, so with the AddRef below
    // the count is 2. A routine that lets the old selection go brings it to 1; one that leaves it
    // alone keeps it at 2.
    SmartPtr<FWxSelection> selection = SmartPtr<FWxSelection>::Adopt(before);
    before->AddRef();  // the test's own, to see what the routine does with the old one
    EXPECT_EQ(c.hr, SelectionFromPathedObject(&object, selection));
    EXPECT_EQ(1, object.pathCalls);
    switch (c.outcome) {
      case Case::Selected:
        ASSERT_TRUE(selection);
        EXPECT_NE(before, selection.Get());
        EXPECT_EQ(c.path, selection->Target());
        // The smart pointer holds the single reference. A count of 2 would mean that the one made
        // while generating was never given up.
        EXPECT_EQ(1u, selection->RefCount()) << "the generated reference is released";
        EXPECT_EQ(1u, before->RefCount()) << "the old selection is released";
        break;
      case Case::Cleared:
        EXPECT_FALSE(selection);
        EXPECT_EQ(1u, before->RefCount());
        break;
      case Case::Untouched:
        EXPECT_EQ(before, selection.Get());
        EXPECT_EQ(2u, before->RefCount());
        break;
    }
    // Both references have to go before the live count is read: the one in the smart pointer, to
    // the new or the old selection, and the test's own to the old one.
    selection.Reset();
    before->Release();
    EXPECT_EQ(liveBefore, QzControl::Live("modelobjects.selections")) << "every selection made is gone";
    EXPECT_EQ(1u, object.Refs());
  }
  SmartPtr<FWxSelection> none;
  EXPECT_EQ(E_INVALIDARG, SelectionFromPathedObject(nullptr, none));
}

// ---- Change-notification suppression -------------------------------------------------------------

constexpr const wchar_t* kApp = L"APPLICATIONEVENTS.ONDOCUMENTCHANGE";
// Upper case is significant: the same name in mixed or lower case is ignored, as the table below
// shows.
constexpr const wchar_t* kDoc = L"DOCUMENTEVENTS.ONCHANGE";

class SuppressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(nullptr, SVxApp::Create());
    GetFileAccessEventsMgr()->Clear();
    // Emptied last, so the log starts without anything written while the application was set up
    // and the manager cleared.
    QzControl::ClearLog("framework");
  }
  void TearDown() override {
    GetFileAccessEventsMgr()->Clear();
    SVxApp::Destroy();
  }
  static int App(ULONG id) { return GetFileAccessEventsMgr()->AppDocumentChangeSuppression(id); }
  static int Doc(ULONG id) { return GetFileAccessEventsMgr()->DocumentChangeSuppression(id); }

  // Shows up in the log lines as 0x0000002A, eight digits with leading zeros.
  static constexpr ULONG kId = 0x2A;
};

TEST_F(SuppressionTest, ExactNamesOnlyEachOccurrenceApplied) {
  struct Case {
    const char* name;
    std::vector<std::wstring> names;
    int app, doc;
  };
  // The name with the explicit length 25 is DOCUMENTEVENTS.ONCHANGE (23 characters), a null and an
  // X. A comparison that stopped at the null would wrongly take it for a match.
  const Case cases[] = {
      {"application document change", {kApp}, 1, 0},
      {"document change", {kDoc}, 0, 1},
      {"both", {kDoc, kApp}, 1, 1},
      {"mixed case", {L"ApplicationEvents.OnDocumentChange", L"DOCUMENTEVENTS.OnChange", L"documentevents.onchange"}, 0, 0},
      {"unknown and near names",
       {L"DOCUMENTEVENTS.ONCLOSE", L"DOCUMENTEVENTS.ONCHANG", L"DOCUMENTEVENTS.ONCHANGE ", L" APPLICATIONEVENTS.ONDOCUMENTCHANGE",
        std::wstring(L"DOCUMENTEVENTS.ONCHANGE\0X", 25), L""},
       0, 0},
      {"repeated, among others", {kDoc, L"X", kDoc, kApp, kDoc}, 1, 3},
      {"empty list", {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetFileAccessEventsMgr()->Clear();
    // Names that match nothing are no error: the result is S_OK in the rows with unknown names and
    // with an empty list too.
    EXPECT_EQ(S_OK, SuppressChangeNotificationsByEventName(kId, true, c.names));
    EXPECT_EQ(c.app, App(kId));
    EXPECT_EQ(c.doc, Doc(kId));
    EXPECT_EQ(0, App(kId + 1) + Doc(kId + 1)) << "only the id given";
  }
}

TEST_F(SuppressionTest, ReleasingTakesOneAwayPerOccurrence) {
  EXPECT_EQ(S_OK, SuppressChangeNotificationsByEventName(kId, true, {kApp, kDoc, kDoc}));
  // The document count goes from 2 to 1 for kDoc. The lower-case name matches nothing, takes
  // nothing away and leaves no line in the log.
  EXPECT_EQ(S_OK, SuppressChangeNotificationsByEventName(kId, false, {kDoc, L"documentevents.onchange"}));
  EXPECT_EQ(1, App(kId));
  EXPECT_EQ(1, Doc(kId));
  EXPECT_EQ(S_OK, SuppressChangeNotificationsByEventName(kId, false, {kApp, kDoc}));
  EXPECT_EQ(0, App(kId) + Doc(kId));
  const std::vector<std::string> expected = {
      "SuppressAppDocumentChangeNotifications 0x0000002A true -> 1",
      "SuppressDocumentChangeNotifications 0x0000002A true -> 1",
      "SuppressDocumentChangeNotifications 0x0000002A true -> 2",
      "SuppressDocumentChangeNotifications 0x0000002A false -> 1",
      "SuppressAppDocumentChangeNotifications 0x0000002A false -> 0",
      "SuppressDocumentChangeNotifications 0x0000002A false -> 0",
  };
  EXPECT_EQ(expected, QzControl::LogEntries("framework"));
}

TEST_F(SuppressionTest, WithoutAFrameworkApplicationNobodyIsTold) {
  // The manager is still reachable after this. What is missing is the application, and the call
  // then succeeds without counting or logging anything.
  SVxApp::Destroy();
  QzControl::ClearLog("framework");
  EXPECT_EQ(S_OK, SuppressChangeNotificationsByEventName(kId, true, {kApp, kDoc}));
  EXPECT_EQ(0, App(kId) + Doc(kId));
  EXPECT_TRUE(QzControl::LogEntries("framework").empty());
}

// ---- The after-events scope ----------------------------------------------------------------------

TEST(NotifyUIPvtFactoryTest, EachEndTellsTheFactoryRegisteredThen) {
  const std::string kEnter = "42 NotifyAfterEvents(true)", kLeave = "42 NotifyAfterEvents(false)";
  using Texts = std::vector<std::string>;
  struct Case {
    const char* name;
    int atStart, atEnd;  // the factory registered: 0 none, 1 A, 2 B
    Texts a, b;
  };
  const Case cases[] = {
      {"no factory", 0, 0, {}, {}},
      {"a factory throughout", 1, 1, {kEnter, kLeave}, {}},
      {"registered only at the start", 1, 0, {kEnter}, {}},
      {"registered only at the end", 0, 1, {kLeave}, {}},
      {"replaced while the events fire", 1, 2, {kEnter}, {kLeave}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QzTest::RecordingUIPvtFactory a, b;
    a.SetResult(42, E_FAIL);  // nothing depends on the answer
    // The position is the number used in atStart and atEnd, so 0 means that no factory is
    // registered.
    QzTest::RecordingUIPvtFactory* factories[] = {nullptr, &a, &b};
    auto install = [&](int which) {
      if (factories[which])
        factories[which]->Install();
      else
        QzFileRefUtil::SetPandeliUIPvtFactory(nullptr);
    };
    install(c.atStart);
    {
      // The constructor tells the factory registered now, and the destructor looks the factory up
      // again instead of remembering the first. With A replaced by B, A hears just the entry and B
      // just the leaving.
      NotifyUIPvtFactory scope;
      EXPECT_EQ(c.atStart == 1 ? Texts{kEnter} : Texts{}, a.CallTexts()) << "told on entry";
      // Has to be the last statement of the scope, so that the change is in place when the
      // destructor runs.
      install(c.atEnd);
    }
    EXPECT_EQ(c.a, a.CallTexts());
    EXPECT_EQ(c.b, b.CallTexts());
    // Unregistered before the counts are read, so a reference held by the registration is not
    // counted, and before the recorders go out of scope.
    QzFileRefUtil::SetPandeliUIPvtFactory(nullptr);
    EXPECT_EQ(1u, a.Refs());
    EXPECT_EQ(1u, b.Refs());
  }
}

}  // namespace
