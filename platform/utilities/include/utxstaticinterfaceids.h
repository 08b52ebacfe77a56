// Ids of the static interfaces the sibling libraries register with the object database.
#pragma once

#include "utxguid.h"

// The cached-scene utility of the scene cache library ("Tovash.dll").
inline const UTxGUID UTxGuidForIFxCachedSceneUtil =
    GUID{0x3CFBC850, 0xBE20, 0x40B0, {0xB0, 0x92, 0xEA, 0xC9, 0xDD, 0xAD, 0xB2, 0x86}};
// The framework's file utility ("haldun.dll").
inline const UTxGUID UTxGuidForIFxFileUtil =
    GUID{0x96EA9802, 0x4DBA, 0x4897, {0x9F, 0x4A, 0xC5, 0xDC, 0x05, 0x9A, 0x27, 0x27}};
// The framework's add-in utility ("haldun.dll"), whose implementation the server Application sets.
inline const UTxGUID UTxGuidForIFxAddInUtil =
    GUID{0x5B999D03, 0x437D, 0x40C8, {0xB8, 0xC9, 0x6C, 0x12, 0xB9, 0x09, 0x13, 0x75}};
// The object database's substitute utility (its pending substitute change).
inline const UTxGUID UTxGuidForIFxSubstituteUtil =
    GUID{0x2E6F93A4, 0x7C15, 0x4B8D, {0x9A, 0x30, 0xD4, 0x58, 0x1F, 0xB2, 0x6C, 0x07}};
// The user interface's colour-scheme notice (IFxColorSchemeUI): told when the schemes change.
inline const UTxGUID UTxGuidForIFxColorSchemeUI =
    GUID{0x8D41C6F2, 0x5A03, 0x4E7B, {0x91, 0x2C, 0x3F, 0xA6, 0x70, 0xD8, 0x1B, 0x54}};
// The framework's manager of application-wide expression functions, which the automation layer's
// static VBA evaluator registers as.
inline const UTxGUID UTxGuidForIFxStaticExternalFunctionMgr =
    GUID{0x6A1D4C27, 0x93E0, 0x4B5F, {0x8C, 0x2A, 0x17, 0xE4, 0x5B, 0x90, 0xD3, 0x6C}};
// A part's or assembly's expression-function manager, in the document's framework interface set.
inline const UTxGUID UTxGuidForIFxExternalFunctionMgr =
    GUID{0xC48F20B3, 0x5E7A, 0x4D91, {0xA6, 0x0B, 0x3D, 0x82, 0xF1, 0x4C, 0x75, 0xE9}};
// The spell checker's utility (told of changed custom dictionary words).
inline const UTxGUID UTxGuidForIFxSpellCheckUtil =
    GUID{0x63A4E4A6, 0x855B, 0x48F6, {0x84, 0x2E, 0x8C, 0x3A, 0xD4, 0xC4, 0x47, 0xA6}};
// The framework's thread database.
inline const UTxGUID UTxGuidForIFxThreadDatabase =
    GUID{0x4F7E09E9, 0x34D9, 0x463B, {0x8C, 0x00, 0xC9, 0x70, 0xEA, 0x11, 0xFB, 0x28}};
// The user-command library's browser utility (IFxBrowserUtil, objectdb/ifxbrowserutil.h).
inline const UTxGUID UTxGuidForIFxBrowserUtil =
    GUID{0x7C2D5E18, 0x3B64, 0x4F0A, {0x9E, 0x51, 0x26, 0xA8, 0xD3, 0x4B, 0x70, 0xC9}};
// The drawing library's open utility (IFxDrawOpen, objectdb/ifxdrawopen.h).
inline const UTxGUID UTxGuidForIFxDrawOpen =
    GUID{0xA14E6B02, 0x58C7, 0x4D3E, {0x8B, 0x19, 0xF0, 0x6C, 0x2D, 0x95, 0xE7, 0x3A}};
