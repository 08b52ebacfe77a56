// OLE pictures: OleCreatePictureIndirect, ownership of the handle, IPicture and IPictureDisp.
#include <gtest/gtest.h>
#include <olectl.h>
#include <qzcontrol.h>
#include <qziid.h>
#include <windows.h>

#include "gdi_fixture.h"

namespace {

using namespace QzGdiTest;

// Compares the number of live pictures before and after each test, so a missing Release fails the
// very test that caused it. Only the difference counts, so pictures that were alive beforehand do
// no harm.
class PictureTest : public GdiTest {
 protected:
  void SetUp() override {
    GdiTest::SetUp();
    pictures_ = QzControl::Live("win.picture");
  }
  void TearDown() override {
    EXPECT_EQ(QzControl::Live("win.picture") - pictures_, 0) << "pictures left alive";
    GdiTest::TearDown();
  }

  // CreateIconIndirect copies both bitmaps, so they are deleted here and the icon alone is left.
  // The caller must destroy it or give it to an owning picture.
  static HICON MakeIcon(int size) {
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    HBITMAP color = CreateBitmap(size, size, 1, 32, nullptr);
    ICONINFO info = {TRUE, 0, 0, mask, color};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(mask);
    DeleteObject(color);
    return icon;
  }

  // Returns the caller's one reference, or null after recording a failure. With own TRUE a
  // successful call also hands the handle in desc to the picture, and the caller must no longer
  // delete it.
  static IPicture* Create(PICTDESC& desc, BOOL own) {
    IPicture* picture = nullptr;
    EXPECT_EQ(OleCreatePictureIndirect(&desc, IID_IPicture, own, reinterpret_cast<void**>(&picture)), S_OK);
    return picture;
  }

  // GetObjectW returns 0 for a handle that no longer names an object, so the probe changes
  // nothing.
  static bool BitmapAlive(HBITMAP h) {
    BITMAP bm{};
    return GetObjectW(h, sizeof bm, &bm) != 0;
  }
  // GetIconInfo makes new copies of the icon's bitmaps on every success. They are deleted here, or
  // the probe itself would upset the LiveGdi counts.
  static bool IconAlive(HICON h) {
    ICONINFO info{};
    if (!GetIconInfo(h, &info)) return false;
    DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    return true;
  }

 private:
  int64_t pictures_ = 0;
};

// picType says which union member is valid and cbSizeofstruct must match the structure, or
// creation is refused. Zeroing first leaves the palette null.
PICTDESC BitmapDesc(HBITMAP h) {
  PICTDESC d{};
  d.cbSizeofstruct = sizeof d;
  d.picType = PICTYPE_BITMAP;
  d.bmp.hbitmap = h;
  return d;
}

PICTDESC IconDesc(HICON h) {
  PICTDESC d{};
  d.cbSizeofstruct = sizeof d;
  d.picType = PICTYPE_ICON;
  d.icon.hicon = h;
  return d;
}

TEST_F(PictureTest, EachKindReportsTypeHandleSizeAndAttributes) {
  HBITMAP bitmap = CreateBitmap(32, 16, 1, 32, nullptr);
  HICON icon = MakeIcon(48);
  PICTDESC meta{};
  meta.cbSizeofstruct = sizeof meta;
  meta.picType = PICTYPE_METAFILE;
  // An invented value will do as a handle here, since the picture is created without ownership and
  // is only asked to report it back.
  meta.wmf.hmeta = reinterpret_cast<HMETAFILE>(0x5000);
  meta.wmf.xExt = 1000;
  meta.wmf.yExt = 2000;
  PICTDESC emf{};
  emf.cbSizeofstruct = sizeof emf;
  emf.picType = PICTYPE_ENHMETAFILE;
  emf.emf.hemf = reinterpret_cast<HENHMETAFILE>(0x6000);
  // Bitmap and icon sizes are converted and rounded: 32 pixels give 846.67, so 847, 16 give
  // 423.33, so 423, and 48 give exactly 1270. A metafile reports its given extents unchanged.
  // Handles are cast because OLE_HANDLE is narrower than a 64-bit pointer.
  struct {
    const char* name;
    PICTDESC desc;
    SHORT type;
    OLE_HANDLE handle;
    LONG width, height;
    DWORD attributes;
  } cases[] = {
      // One pixel of a 96 dpi screen is 2540 / 96 HIMETRIC.
      {"bitmap", BitmapDesc(bitmap), PICTYPE_BITMAP, static_cast<OLE_HANDLE>(reinterpret_cast<UINT_PTR>(bitmap)), 847,
       423, 0},
      {"icon", IconDesc(icon), PICTYPE_ICON, static_cast<OLE_HANDLE>(reinterpret_cast<UINT_PTR>(icon)), 1270, 1270,
       PICTURE_TRANSPARENT},
      {"metafile", meta, PICTYPE_METAFILE, 0x5000, 1000, 2000, PICTURE_SCALABLE | PICTURE_TRANSPARENT},
      {"enhanced metafile", emf, PICTYPE_ENHMETAFILE, 0x6000, 0, 0, PICTURE_SCALABLE | PICTURE_TRANSPARENT},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    IPicture* picture = Create(c.desc, FALSE);
    ASSERT_NE(picture, nullptr);
    SHORT type = 0;
    OLE_HANDLE handle = 0;
    // Starting values that no case expects, so an output left unwritten cannot pass where 0 is the
    // right answer.
    LONG width = -1, height = -1;
    DWORD attributes = 99;
    EXPECT_EQ(picture->get_Type(&type), S_OK);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(picture->get_Handle(&handle), S_OK);
    EXPECT_EQ(handle, c.handle);
    EXPECT_EQ(picture->get_Width(&width), S_OK);
    EXPECT_EQ(picture->get_Height(&height), S_OK);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(picture->get_Attributes(&attributes), S_OK);
    EXPECT_EQ(attributes, c.attributes);
    EXPECT_EQ(picture->get_Type(nullptr), E_POINTER);
    EXPECT_EQ(picture->get_Handle(nullptr), E_POINTER);
    EXPECT_EQ(picture->Release(), 0u);
  }
  EXPECT_TRUE(DeleteObject(bitmap)) << "not owned: still the caller's";
  EXPECT_TRUE(DestroyIcon(icon));
}

TEST_F(PictureTest, AnOwningPictureDeletesItsHandleAtRelease) {
  HBITMAP owned = CreateBitmap(4, 4, 1, 1, nullptr);
  HICON ownedIcon = MakeIcon(16);
  HBITMAP lent = CreateBitmap(4, 4, 1, 1, nullptr);
  HICON lentIcon = MakeIcon(16);
  PICTDESC descs[] = {BitmapDesc(owned), IconDesc(ownedIcon), BitmapDesc(lent), IconDesc(lentIcon)};
  IPicture* pictures[4];
  // The first two pictures own their handles and the last two only borrow them.
  for (int i = 0; i < 4; ++i) pictures[i] = Create(descs[i], i < 2 ? TRUE : FALSE);
  // Two bitmaps and two icons make the 4, as MakeIcon has already deleted its source bitmaps.
  EXPECT_EQ(LiveGdi(), 4) << "a picture adds no GDI object of its own";
  // The count goes to 2 and back to 1; only the release that reaches 0 may delete the handle.
  pictures[0]->AddRef();
  pictures[0]->Release();
  EXPECT_TRUE(BitmapAlive(owned)) << "alive while referenced";
  for (IPicture* p : pictures) p->Release();
  EXPECT_FALSE(BitmapAlive(owned));
  EXPECT_FALSE(IconAlive(ownedIcon));
  EXPECT_TRUE(BitmapAlive(lent));
  EXPECT_TRUE(IconAlive(lentIcon));
  EXPECT_EQ(LiveGdi(), 2);
  DeleteObject(lent);
  DestroyIcon(lentIcon);
}

TEST_F(PictureTest, OneObjectAnswersEveryPictureInterface) {
  HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, nullptr);
  PICTDESC desc = BitmapDesc(bitmap);
  IPicture* picture = Create(desc, TRUE);
  IUnknown* unknown = nullptr;
  IPictureDisp* disp = nullptr;
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(picture->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  ASSERT_EQ(picture->QueryInterface(QZ_IID_OF(IPictureDisp), reinterpret_cast<void**>(&disp)), S_OK);
  ASSERT_EQ(disp->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  IUnknown* again = nullptr;
  // COM tells objects apart by their IUnknown pointer, so asking through any interface must give
  // the same one.
  dispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again));
  EXPECT_EQ(again, unknown) << "one identity";
  IPicture* back = nullptr;
  EXPECT_EQ(disp->QueryInterface(QZ_IID_OF(IPicture), reinterpret_cast<void**>(&back)), S_OK);
  EXPECT_EQ(back, picture);
  // Starts non-null to prove that a refused request clears the output.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(picture->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // Each successful QueryInterface added a reference. These five releases undo them, so the one
  // from creation is the last and its Release must return 0.
  for (IUnknown* u : {static_cast<IUnknown*>(back), again, static_cast<IUnknown*>(dispatch),
                      static_cast<IUnknown*>(disp), unknown})
    u->Release();
  EXPECT_EQ(picture->Release(), 0u);
  EXPECT_FALSE(BitmapAlive(bitmap));
}

TEST_F(PictureTest, BadRequestsCreateNothingAndKeepTheHandleWithTheCaller) {
  HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, nullptr);
  PICTDESC desc = BitmapDesc(bitmap);
  // Non-null at first, so the null checks below show that the call wrote to it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, nullptr), E_POINTER);
  EXPECT_EQ(OleCreatePictureIndirect(&desc, IID_IClassFactory, TRUE, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_TRUE(BitmapAlive(bitmap)) << "a failed call does not take ownership";
  PICTDESC wrongSize = desc;
  wrongSize.cbSizeofstruct = sizeof(PICTDESC) - 8;
  EXPECT_EQ(OleCreatePictureIndirect(&wrongSize, IID_IPicture, TRUE, &out), E_INVALIDARG);
  PICTDESC wrongType = desc;
  wrongType.picType = 5;
  EXPECT_EQ(OleCreatePictureIndirect(&wrongType, IID_IPicture, TRUE, &out), E_INVALIDARG);
  // The request that follows is valid in itself, so the error can come only from the failure armed
  // here.
  QzControl::FailNext("OleCreatePictureIndirect", 1, E_OUTOFMEMORY);
  EXPECT_EQ(OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, &out), E_OUTOFMEMORY);
  EXPECT_EQ(out, nullptr);
  // Every attempt asked for ownership and failed, so the bitmap is still the test's to delete.
  EXPECT_TRUE(BitmapAlive(bitmap));
  DeleteObject(bitmap);
}

TEST_F(PictureTest, EmptyPictures) {
  IPicture* uninitialised = nullptr;
  // A null descriptor is no error: it gives a picture with no type and no handle.
  ASSERT_EQ(OleCreatePictureIndirect(nullptr, IID_IPicture, TRUE, reinterpret_cast<void**>(&uninitialised)), S_OK);
  SHORT type = 0;
  // Nonzero at first, so the 0 expected below must have been written by the picture.
  OLE_HANDLE handle = 1;
  uninitialised->get_Type(&type);
  uninitialised->get_Handle(&handle);
  EXPECT_EQ(type, PICTYPE_UNINITIALIZED);
  EXPECT_EQ(handle, 0u);
  uninitialised->Release();
  // A null handle is accepted and owned without harm.
  PICTDESC nullBitmap = BitmapDesc(nullptr);
  IPicture* empty = Create(nullBitmap, TRUE);
  LONG width = -1;
  empty->get_Handle(&handle);
  empty->get_Width(&width);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(width, 0);
  empty->Release();
}

TEST_F(PictureTest, PictureDispAnswersItsPropertiesLateBound) {
  // At 96 dpi this is one inch by half an inch, so the expected sizes of 2540 and 1270 need no
  // rounding.
  HBITMAP bitmap = CreateBitmap(96, 48, 1, 32, nullptr);
  PICTDESC desc = BitmapDesc(bitmap);
  IPictureDisp* disp = nullptr;
  ASSERT_EQ(OleCreatePictureIndirect(&desc, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(&disp)), S_OK);
  // The names are spelt in mixed case on purpose, as the lookup must ignore case. The type comes
  // back as a 16-bit value, the others as 32-bit ones.
  struct {
    const wchar_t* name;
    DISPID id;
    VARTYPE vt;
    LONG value;
  } cases[] = {
      {L"handle", DISPID_PICT_HANDLE, VT_I4, static_cast<LONG>(reinterpret_cast<UINT_PTR>(bitmap))},
      {L"TYPE", DISPID_PICT_TYPE, VT_I2, PICTYPE_BITMAP},
      {L"Width", DISPID_PICT_WIDTH, VT_I4, 2540},
      {L"Height", DISPID_PICT_HEIGHT, VT_I4, 1270},
      {L"hPal", DISPID_PICT_HPAL, VT_I4, 0},
  };
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id);
    LPOLESTR name = const_cast<LPOLESTR>(c.name);
    DISPID id = 99;
    EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    EXPECT_EQ(id, c.id);
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(disp->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.vt, c.vt);
    // Reads the VARIANT member that vt names; the other one need not hold the whole value.
    EXPECT_EQ(c.vt == VT_I2 ? result.iVal : result.lVal, c.value);
  }
  LPOLESTR unknown = const_cast<LPOLESTR>(L"Render2");
  DISPID id = 0;
  EXPECT_EQ(disp->GetIDsOfNames(IID_NULL, &unknown, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
  // A name that is not found must still overwrite its slot, so a caller cannot go on with a stale
  // id.
  EXPECT_EQ(id, DISPID_UNKNOWN);
  VARIANT result;
  VariantInit(&result);
  // This call and the next three each spoil one thing in a valid request: the id, the access kind,
  // the argument count or the interface id, which must be IID_NULL.
  EXPECT_EQ(disp->Invoke(77, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(disp->Invoke(DISPID_PICT_HANDLE, IID_NULL, 0, DISPATCH_PROPERTYPUT, &none, &result, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND)
      << "read-only";
  VARIANT arg;
  VariantInit(&arg);
  DISPPARAMS one = {&arg, nullptr, 1, 0};
  EXPECT_EQ(disp->Invoke(DISPID_PICT_HANDLE, IID_NULL, 0, DISPATCH_PROPERTYGET, &one, &result, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(disp->Invoke(DISPID_PICT_HANDLE, IID_IDispatch, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
  // A count of 0 means no type information is offered, so callers depend on GetIDsOfNames and
  // Invoke.
  UINT count = 9;
  EXPECT_EQ(disp->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  disp->Release();
  EXPECT_FALSE(BitmapAlive(bitmap));
}

TEST_F(PictureTest, KeepOriginalFormatAndPaletteAreStored) {
  HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, nullptr);
  PICTDESC desc = BitmapDesc(bitmap);
  IPicture* picture = Create(desc, TRUE);
  // Set against the default, so the first read proves that a new picture starts with TRUE.
  BOOL keep = FALSE;
  picture->get_KeepOriginalFormat(&keep);
  EXPECT_TRUE(keep);
  picture->put_KeepOriginalFormat(FALSE);
  picture->get_KeepOriginalFormat(&keep);
  EXPECT_FALSE(keep);
  OLE_HANDLE palette = 1;
  // The palette is only stored and read back, so the value need not be a real palette handle.
  EXPECT_EQ(picture->set_hPal(0x77), S_OK);
  picture->get_hPal(&palette);
  EXPECT_EQ(palette, 0x77u);
  // The picture is selected into no device context, so the non-null start must be replaced by
  // null.
  HDC dc = reinterpret_cast<HDC>(1);
  EXPECT_EQ(picture->get_CurDC(&dc), S_OK);
  EXPECT_EQ(dc, nullptr);
  picture->Release();

  HICON icon = MakeIcon(16);
  PICTDESC iconDesc = IconDesc(icon);
  IPicture* iconPicture = Create(iconDesc, TRUE);
  EXPECT_EQ(iconPicture->set_hPal(0x77), E_FAIL) << "only bitmaps have a palette";
  iconPicture->Release();
}

}  // namespace
