// Self-registration entry points of an in-process server, and OLE pictures (Linux build only).
#pragma once

#include <objbase.h>
#include <ocidl.h>

extern "C" {
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
}

// Pictures.
#define PICTYPE_UNINITIALIZED (-1)
#define PICTYPE_NONE 0
#define PICTYPE_BITMAP 1
#define PICTYPE_METAFILE 2
#define PICTYPE_ICON 3
#define PICTYPE_ENHMETAFILE 4

typedef struct tagPICTDESC {
  UINT cbSizeofstruct;
  UINT picType;
  union {
    struct {
      HBITMAP hbitmap;
      HPALETTE hpal;
    } bmp;
    struct {
      HMETAFILE hmeta;
      int xExt;
      int yExt;
    } wmf;
    struct {
      HICON hicon;
    } icon;
    struct {
      HENHMETAFILE hemf;
    } emf;
  };
} PICTDESC, *LPPICTDESC;
static_assert(sizeof(PICTDESC) == 24 && offsetof(PICTDESC, bmp.hpal) == 16, "PICTDESC has the x64 layout");

// Properties of IPictureDisp.
#define DISPID_PICT_HANDLE 0
#define DISPID_PICT_HPAL 2
#define DISPID_PICT_TYPE 3
#define DISPID_PICT_WIDTH 4
#define DISPID_PICT_HEIGHT 5
#define DISPID_PICT_RENDER 6

extern "C" {
// A null description makes an uninitialised picture. With fOwn the picture deletes its bitmap or
// destroys its icon when it goes; metafile handles are kept as given (no metafiles here).
HRESULT OleCreatePictureIndirect(LPPICTDESC lpPictDesc, REFIID riid, BOOL fOwn, LPVOID* lplpvObj);
}
