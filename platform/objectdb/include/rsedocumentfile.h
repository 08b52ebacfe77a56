// The document file format of the stand-ins: UTF-8 JSON, one object.
//
//   {
//     "format": "talmaris-document",
//     "formatVersion": 1,
//     "documentType": 2,                          (1 part, 2 assembly, 4 drawing, 8 presentation)
//     "identity": "{guid}",                       (the document's identity, kept across saves)
//     "savedBy": 1,                               (major release that wrote it)
//     "applicationClassIds": ["{guid}", "{guid}"],
//     "references": [{"path": "bolt.zpf", "identity": "{guid}"}],  (relative to the file's folder)
//     "representations": {"designViews": ["Front"], "positionals": [], "modelStates": ["Large"]},
//                                                  (masters implied; optional)
//     "sheetMetal": {"deferFlatPatternUpdate": false},  (sheet-metal parts only)
//     "propertySets": [{"set": "{guid}", "id": 51, "value": true}]  (Boolean properties; optional)
//   }
//
// An unknown format or version, a damaged file, or a type that contradicts the file's extension is
// refused with a clear result (ERROR_FILE_NOT_FOUND, ERROR_FILE_CORRUPT, ERROR_BAD_FORMAT as
// HRESULTs); reading never throws.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "utxguid.h"

struct RSeDocumentReference {
  std::wstring path;  // relative to the referencing file's folder
  UTxGUID identity;
};

// A stored Boolean property of one of the file's property sets.
struct RSeDocumentProperty {
  UTxGUID set;
  LONG id = 0;
  bool value = false;
};

struct RSeDocumentRecord {
  int documentType = 0;
  UTxGUID identity;
  int savedBy = 1;
  UTxGUID applicationClassIds[2];
  std::vector<RSeDocumentReference> references;
  // The named representations besides the masters, which every file has.
  std::vector<std::wstring> designViews;
  std::vector<std::wstring> positionals;
  std::vector<std::wstring> modelStates;
  // Parts: sheet metal, with its defer-flat-pattern-update flag.
  bool sheetMetal = false;
  bool deferFlatPatternUpdate = false;
  std::vector<RSeDocumentProperty> properties;
};

class RSeDocumentFile {
 public:
  static constexpr int kFormatVersion = 1;
  // The major release the running software writes.
  static int RunningRelease();

  // Reads and checks a file; S_OK with the record, else the failure with the record untouched.
  static HRESULT Read(const std::wstring& path, RSeDocumentRecord& record);
  // Writes the record (replacing the file). The type must match the extension (E_INVALIDARG).
  static HRESULT Write(const std::wstring& path, const RSeDocumentRecord& record);

  // The document type the extension stands for (".zpf" 1, ".zaf" 2, ".zdf" 4, ".zxf" 8), 0 for any
  // other; letter case does not matter.
  static int TypeOfExtension(const std::wstring& path);
};
