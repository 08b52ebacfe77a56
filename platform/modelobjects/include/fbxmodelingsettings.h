// A document's modeling settings, its user-coordinate-system defaults and its sketch and 3D sketch
// settings: a plain copyable value the document keeps as the database value "modelingSettings" (so
// transactions, undo and redo move it), read from and written to the document file's key of the
// same name:
//
//   "modelingSettings": {
//     "modelingFlag1": true, "modelingFlag2": false, "modelingText1": "", "modelingText2": "",
//     "modelingChoice": 0,                        (0 to 3)
//     "modelingFlag3": false, "modelingFlag4": false, "modelingFlag5": false, "modelingFlag6": false,
//     "assemblyChoice1": 1, "assemblyChoice2": 0, (0 to 2; assemblies only)
//     "modelingFlag7": false, "modelingText3": "", "modelingText4": "",
//     "userCoordinateSystem": {"prefix": "UCS", "triad": true, "point": false, "x": false, "y": false,
//       "z": false, "xy": false, "xz": false, "yz": false, "defaultPlane": 0},   (plane 0 to 2)
//     "modelingValue1": 0.0, "modelingValue2": 0.0, "modelingFlag8": false,
//     "sketchNumber1": 10, "sketchNumber2": 5, "sketchText1": "", "sketchText2": "",
//     "sketch3DText": "", "sketchFlag": false, "sketchChoice": 66050,
//     "sketchValue1": 1.0, "sketchValue2": 1.0, "sketchValue3": 1.0
//   }
//
// Every member is optional (absent: the default below); unknown members are ignored. A member of
// the wrong kind, a number outside its field's type or a value that is not finite makes the whole
// value unreadable. The reader keeps a choice or plane outside its range (the document's writers
// refuse them; readers above decide what such a value means).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "ucssettings.h"

class RSeDatabase;

// The database value (and file key) that holds a document's modeling settings.
inline constexpr wchar_t kFBxModelingSettingsDatabaseKey[] = L"modelingSettings";

struct FBxModelingSettings {
  bool modelingFlag1 = true;
  bool modelingFlag2 = false;
  std::wstring modelingText1;
  std::wstring modelingText2;
  int32_t modelingChoice = 0;
  bool modelingFlag3 = false;
  bool modelingFlag4 = false;
  bool modelingFlag5 = false;
  bool modelingFlag6 = false;
  int32_t assemblyChoice1 = 1;
  int32_t assemblyChoice2 = 0;
  bool modelingFlag7 = false;
  std::wstring modelingText3;
  std::wstring modelingText4;
  UCSSettings userCoordinateSystem;
  double modelingValue1 = 0.0;
  double modelingValue2 = 0.0;
  bool modelingFlag8 = false;
  int32_t sketchNumber1 = 10;
  int32_t sketchNumber2 = 5;
  std::wstring sketchText1;
  std::wstring sketchText2;
  std::wstring sketch3DText;
  bool sketchFlag = false;
  uint32_t sketchChoice = 0x10202;
  double sketchValue1 = 1.0;
  double sketchValue2 = 1.0;
  double sketchValue3 = 1.0;

  bool operator==(const FBxModelingSettings&) const = default;

  // Compact JSON text of every member.
  std::string ToJson() const;
  // settings unchanged (and the reason) when the text does not read.
  static bool FromJson(const std::string& text, FBxModelingSettings& settings, std::string& reason);

  // What the database holds now: the defaults when it holds none (or, logged to
  // "modelingsettings", an unreadable value).
  static FBxModelingSettings Read(const RSeDatabase* database);
  // Writes the whole value as it is (no range checks: the document's accessors make those); the
  // database's failure, E_FAIL for none.
  static HRESULT Store(RSeDatabase* database, const FBxModelingSettings& settings);
  // A file's text as the database's first content: S_FALSE when the database already holds a
  // value, E_INVALIDARG for a text that does not read.
  static HRESULT Load(RSeDatabase* database, const std::string& text);
};
