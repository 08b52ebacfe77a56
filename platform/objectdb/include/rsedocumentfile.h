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
//     "propertySets": [{"set": "{guid}", "id": 51, "value": true}],  (Boolean properties; optional)
//     "lengthUnit": "in",                         (the document's length unit; optional, default
//                                                  "mm"; one of RSeDocumentFile::LengthUnits)
//     "foreign": true,                            (2D-format ".gzd" only: another product's file)
//     "passwordVerifier": {"salt": "<hex>", "iterations": 10000, "key": "<hex>"},
//                                                  (2D-format only: PBKDF2-HMAC-SHA256 of the
//                                                  password, never the password itself)
//     "sceneOptions": {"renderingMode": 2, ...}   (the document's scene options: fbxsceneoptions.h;
//                                                  optional, absent: the defaults)
//     "modelingSettings": {"modelingChoice": 1, ...}  (the document's modeling, coordinate-system and
//                                                  sketch settings: fbxmodelingsettings.h; optional,
//                                                  absent: the defaults)
//     "vbaProject": {"format": "talmaris-vba-project", ...}
//                                                  (the document's VBA project, as a project file
//                                                  holds it; optional)
//   }
//
// A 2D-format file (".gzd") is a drawing (type 4).
//
// An unknown format or version, a damaged file, or a type that contradicts the file's extension is
// refused with a clear result (ERROR_FILE_NOT_FOUND, ERROR_FILE_CORRUPT, ERROR_BAD_FORMAT as
// HRESULTs), as are a folder (ERROR_ACCESS_DENIED), a path with a NUL inside (ERROR_INVALID_NAME)
// and a number too large for its field (never narrowed); reading never throws.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "utxguid.h"

struct RSeDocumentReference {
  std::wstring path;  // relative to the referencing file's folder
  UTxGUID identity;
  // What the reference keeps for the resolvers of its file ("customField", bytes) and the
  // referenced file's revision ("revision"); both optional, empty and nil when absent.
  std::vector<unsigned char> customField;
  UTxGUID revision;
};

// A stored Boolean property of one of the file's property sets.
struct RSeDocumentProperty {
  UTxGUID set;
  LONG id = 0;
  bool value = false;
};

// A protected 2D-format file's verifier: the derived key of the password, salted, never the
// password. Empty salt: not protected.
struct RSePasswordVerifier {
  std::vector<unsigned char> salt;
  unsigned iterations = 0;
  std::vector<unsigned char> key;
  bool IsProtected() const { return !salt.empty(); }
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
  // Empty: the default, millimetre.
  std::wstring lengthUnit;
  // 2D-format files: another product's file, and the password verifier of a protected one.
  bool foreign = false;
  RSePasswordVerifier passwordVerifier;
  // The document's VBA project as the JSON text of its object; empty: none.
  std::string vbaProject;
  // The "styles" key's value as compact JSON text (its form: fwxstylesfile.h); empty for none.
  // Written when not empty; an empty one keeps what the file held.
  std::string styles;
  // The "browser" key's value (the browser tree: brxdocmanager.h) as compact JSON text; empty for
  // none. Written when not empty; an empty one keeps what the file held.
  std::string browser;
  // The "sceneOptions" key's value (fbxsceneoptions.h) as compact JSON text; empty for none.
  // Written when not empty; an empty one keeps what the file held.
  std::string sceneOptions;
  // The "modelingSettings" key's value (fbxmodelingsettings.h) as compact JSON text; empty for none.
  // Written when not empty; an empty one keeps what the file held.
  std::string modelingSettings;
};

class RSeDocumentFile {
 public:
  static constexpr int kFormatVersion = 1;
  // The major release the running software writes.
  static int RunningRelease();

  // Reads and checks a file; S_OK with the record, else the failure with the record untouched.
  static HRESULT Read(const std::wstring& path, RSeDocumentRecord& record);
  // Writes the record (replacing the file). The type must match the extension (E_INVALIDARG).
  // Keys of a file the record does not hold (the model above all) are kept from keysFrom's file,
  // or from path's own when keysFrom is empty: a save under a new name keeps them too.
  static HRESULT Write(const std::wstring& path, const RSeDocumentRecord& record,
                       const std::wstring& keysFrom = std::wstring());

  // The document type the extension stands for (".zpf" 1, ".zaf" 2, ".zdf" and ".gzd" 4, ".zxf"
  // 8), 0 for any other; letter case does not matter.
  static int TypeOfExtension(const std::wstring& path);

  // The length units a document may be in, with their size in centimetres (the database unit).
  struct LengthUnit {
    const wchar_t* name;
    double centimetres;
  };
  static const std::vector<LengthUnit>& LengthUnits();
  // The unit of a name ("" is millimetre); null for a name not in the table.
  static const LengthUnit* FindLengthUnit(const std::wstring& name);

  // A check of a key of the file that another library reads (the model library registers its
  // checks of "model" and "styles"): a file it refuses is refused by Read as damaged, the message
  // naming the key and what it should describe. A second check of a key replaces the first.
  using ContentCheck = HRESULT (*)(const std::string& text, const std::wstring& path);
  static void AddContentCheck(const char* key, const wchar_t* describes, ContentCheck check);
  // The check of the "vbaProject" object's text (the VBA services register theirs); a project it
  // refuses makes the file damaged. Null: any object.
  using VBAProjectCheck = HRESULT (*)(const std::string& text);
  static void SetVBAProjectCheck(VBAProjectCheck check);
};
