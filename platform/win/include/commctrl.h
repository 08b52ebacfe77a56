// Common controls (Linux build only): image lists. An image list is one entry of the GDI handle
// table (it counts in "win.gdi"); its images are copies of the bitmaps it was given, so the caller
// keeps and deletes its own bitmaps.
#pragma once

#include <windows.h>

struct _IMAGELIST;
typedef struct _IMAGELIST* HIMAGELIST;

// Creation flags: the colour depth in the low byte, ILC_MASK for a mask per image.
#define ILC_MASK 0x00000001
#define ILC_COLOR 0x00000000
#define ILC_COLOR4 0x00000004
#define ILC_COLOR8 0x00000008
#define ILC_COLOR16 0x00000010
#define ILC_COLOR24 0x00000018
#define ILC_COLOR32 0x00000020

// Drawing flags of ImageList_GetIcon.
#define ILD_NORMAL 0x00000000
#define ILD_TRANSPARENT 0x00000001

extern "C" {
// cx by cy images; cInitial and cGrow only size the storage. Fault point "ImageList_Create".
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
BOOL ImageList_Destroy(HIMAGELIST himl);
// The bitmap cut into images of the list's width, left to right (a bitmap narrower than one image
// adds one, padded); the index of the first, or -1 for a missing bitmap or list. Colours keep only
// the list's depth (ILC_COLOR16: five bits a channel). A missing mask makes the image opaque.
int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask);
// The image at i takes the bitmap's first image; FALSE for an index outside the list.
BOOL ImageList_Replace(HIMAGELIST himl, int i, HBITMAP hbmImage, HBITMAP hbmMask);
// Removes image i (the later ones move down), or every image for -1.
BOOL ImageList_Remove(HIMAGELIST himl, int i);
int ImageList_GetImageCount(HIMAGELIST himl);
BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);
// A new icon of image i, which the caller destroys; null outside the list.
HICON ImageList_GetIcon(HIMAGELIST himl, int i, UINT flags);
}
