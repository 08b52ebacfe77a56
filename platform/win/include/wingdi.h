// GDI (Linux build only): bitmaps of 1 and 32 bits per pixel, memory device contexts, solid
// brushes, pixel access, rectangle fills and bit-block transfers. Handles are small numbers
// (a table slot and a reuse count), so they survive a round trip through a 32-bit OLE_HANDLE.
// The few windef.h types that GDI and USER share are declared here too.
#pragma once

#include <wtypes.h>
#include <winerror.h>

// Handle types, distinct as under STRICT.
#define QZ_DECLARE_GDI_HANDLE(name) \
  struct name##__ {                 \
    int unused;                     \
  };                                \
  typedef name##__* name
QZ_DECLARE_GDI_HANDLE(HDC);
QZ_DECLARE_GDI_HANDLE(HBITMAP);
QZ_DECLARE_GDI_HANDLE(HBRUSH);
QZ_DECLARE_GDI_HANDLE(HPALETTE);
QZ_DECLARE_GDI_HANDLE(HMETAFILE);
QZ_DECLARE_GDI_HANDLE(HENHMETAFILE);
QZ_DECLARE_GDI_HANDLE(HICON);
#undef QZ_DECLARE_GDI_HANDLE
// Typed handles convert to void* without a cast, so SelectObject and DeleteObject take bitmaps and
// brushes alike. The way back needs a cast, as when the result of SelectObject is stored as an
// HBITMAP.
typedef void* HGDIOBJ;

typedef DWORD COLORREF;
typedef DWORD* LPCOLORREF;
// Red sits in the lowest byte: RGB(0x12, 0x34, 0x56) is 0x00563412. The BYTE casts keep just the
// low 8 bits of an argument, so 256 becomes 0 and cannot spill into the next colour. The top byte
// stays 0, so no result equals CLR_INVALID.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) ((BYTE)(rgb))
#define GetGValue(rgb) ((BYTE)(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) ((BYTE)((rgb) >> 16))
#define CLR_INVALID 0xFFFFFFFF

typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagSIZE {
  LONG cx;
  LONG cy;
} SIZE, *PSIZE, *LPSIZE;

// Bitmaps.
typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

// Blue comes first, the reverse of COLORREF. Read as a little-endian DWORD, a pixel is 0x00RRGGBB,
// so copying a COLORREF straight into pixel memory swaps red and blue.
typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD, *LPRGBQUAD;

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // The first entry of a longer table. A 1-bit image has two colours, so its header block takes 40
  // + 2 * 4 = 48 bytes, more than the 44 of sizeof(BITMAPINFO).
  RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;

typedef struct tagDIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
} DIBSECTION, *PDIBSECTION, *LPDIBSECTION;

#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L
#define BI_BITFIELDS 3L

#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

// Brushes.
typedef struct tagLOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
} LOGBRUSH, *PLOGBRUSH, *LPLOGBRUSH;

#define BS_SOLID 0

// Raster operations of BitBlt.
#define SRCCOPY ((DWORD)0x00CC0020)
// SRCPAINT ORs the source into the destination, SRCAND ANDs them and SRCINVERT XORs them. An AND
// with a mask followed by an OR or XOR with the image draws a shape and leaves its surroundings
// alone.
#define SRCPAINT ((DWORD)0x00EE0086)
#define SRCAND ((DWORD)0x008800C6)
#define SRCINVERT ((DWORD)0x00660046)

// Device capabilities.
#define BITSPIXEL 12

extern "C" {
HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits);
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                         DWORD offset);
HBRUSH CreateSolidBrush(COLORREF color);
int GetObjectW(HANDLE h, int c, LPVOID pv);
BOOL DeleteObject(HGDIOBJ ho);

HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
// Returns the object that was selected before. Callers keep it and select it back before they
// delete their own object or the DC.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
// BITSPIXEL only (0 for another index or a handle that is not a DC): a screen DC answers the
// setting "GetDeviceCaps.ScreenBitsPixel" (32), a memory DC the depth of its selected bitmap.
int GetDeviceCaps(HDC hdc, int index);

COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
}

// The preprocessor replaces this name wherever it appears after the include, so a method called
// GetObject is compiled as GetObjectW too.
#define GetObject GetObjectW

// Printer device modes.
#define CCHDEVICENAME 32
#define CCHFORMNAME 32
typedef struct _POINTL {
  LONG x;
  LONG y;
} POINTL;
typedef struct _devicemodeW {
  WCHAR dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  // Driver data starts dmSize bytes into the block, not at sizeof(DEVMODEW), because the two can
  // differ. Copying a device mode therefore takes dmSize + dmDriverExtra bytes.
  WORD dmSize;
  WORD dmDriverExtra;
  // The DM_ bits tell which members hold a value: 0x3 marks dmOrientation and dmPaperSize. Set the
  // bit along with the member.
  DWORD dmFields;
  // Both structs take 16 bytes and share them, so writing dmPosition.x overwrites dmOrientation
  // and dmPaperSize.
  union {
    struct {
      short dmOrientation;
      short dmPaperSize;
      short dmPaperLength;
      short dmPaperWidth;
      short dmScale;
      short dmCopies;
      short dmDefaultSource;
      short dmPrintQuality;
    };
    struct {
      POINTL dmPosition;
      DWORD dmDisplayOrientation;
      DWORD dmDisplayFixedOutput;
    };
  };
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
  WCHAR dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  union {
    DWORD dmDisplayFlags;
    DWORD dmNup;
  };
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
} DEVMODEW, *PDEVMODEW, *LPDEVMODEW;

#define DM_ORIENTATION 0x00000001L
#define DM_PAPERSIZE 0x00000002L
#define DM_PAPERLENGTH 0x00000004L
#define DM_PAPERWIDTH 0x00000008L
#define DM_COPIES 0x00000100L
#define DM_DEFAULTSOURCE 0x00000200L
#define DM_COLOR 0x00000800L
#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2
#define DMPAPER_USER 256
// DocumentProperties modes.
#define DM_OUT_BUFFER 2
// This and DM_OUT_BUFFER are mode bits for DocumentPropertiesW, not for dmFields, where 8 means
// DM_PAPERWIDTH and 2 means DM_PAPERSIZE.
#define DM_IN_BUFFER 8

// Four LONGs and two WORDs end at byte 20, and the pointer's alignment moves bmBits to 24.
// Likewise dshSection moves from 84 to 88.
static_assert(sizeof(BITMAP) == 32 && offsetof(BITMAP, bmBits) == 24, "BITMAP has the x64 layout");
static_assert(sizeof(BITMAPINFOHEADER) == 40 && sizeof(RGBQUAD) == 4 && sizeof(BITMAPINFO) == 44);
static_assert(sizeof(DIBSECTION) == 104 && offsetof(DIBSECTION, dshSection) == 88, "DIBSECTION has the x64 layout");
static_assert(sizeof(LOGBRUSH) == 16 && sizeof(RECT) == 16 && sizeof(POINT) == 8 && sizeof(SIZE) == 8);
