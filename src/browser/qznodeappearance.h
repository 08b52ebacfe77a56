// What node definitions and client node resources share of the entries' appearance: the
// adjustor name suffixes of the definitions' own adjustors, the default colour, and icons of the
// global image list as pictures.
#pragma once

#include <windows.h>
#include <unknwn.h>

// The suffixes that name a definition's adjustor of each kind after the entry's name prefix.
inline constexpr const wchar_t* kQzToolTipAdjustor = L"******Tool tip adjustor******";
inline constexpr const wchar_t* kQzStateToolTipAdjustor = L"******State icon tool tip adjustor******";
inline constexpr const wchar_t* kQzSecondStateToolTipAdjustor = L"******Additional State icon tool tip adjustor******";
inline constexpr const wchar_t* kQzBackgroundAdjustor = L"******Background color adjustor******";
inline constexpr const wchar_t* kQzForegroundAdjustor = L"******Foreground color adjustor******";
inline constexpr const wchar_t* kQzFontStyleAdjustor = L"******Font style adjustor******";
inline constexpr const wchar_t* kQzStateIconAdjustor = L"******State icon adjustor******";
inline constexpr const wchar_t* kQzSecondStateIconAdjustor = L"******Second State icon adjustor******";

// The colour of an adjustor that sets none: the system's answer for index 0xF000.
COLORREF QzDefaultAdjustorColor();

// The icon at an index of the browser's global image list as an icon picture that owns it, queried
// for riid; no icon there: S_OK and null.
HRESULT QzCreatePictureFromIcon(ULONG index, REFIID riid, void** picture);
