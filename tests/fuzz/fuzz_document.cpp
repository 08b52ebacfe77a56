// The document file reader: any bytes read as a part, assembly, drawing, presentation or 2D-format
// file either fail or give a record that writes and reads back the same; the model key of a file
// read into a database the same way; the styles key loaded into a document; a file that reads is opened and closed through Documents.
#include <windows.h>
#include <oleauto.h>

#include <cstdlib>

#include "fbxmodel.h"
#include "fbxvelumapiutils.h"
#include "fwx.h"
#include "fwxscenedoc.h"
#include "fwxstylesfile.h"
#include "ifxstyles.h"
#include "qzfuzz.h"
#include "rsedatabase.h"
#include "rsedocumentfile.h"

namespace {

bool Same(const RSeDocumentRecord& a, const RSeDocumentRecord& b) {
  if (a.documentType != b.documentType || !(a.identity == b.identity) || a.savedBy != b.savedBy ||
      a.references.size() != b.references.size() || a.designViews != b.designViews || a.positionals != b.positionals ||
      a.modelStates != b.modelStates || a.sheetMetal != b.sheetMetal || a.lengthUnit != b.lengthUnit ||
      a.foreign != b.foreign || a.properties.size() != b.properties.size() || a.styles != b.styles)
    return false;
  for (size_t i = 0; i < a.references.size(); ++i)
    if (a.references[i].path != b.references[i].path || !(a.references[i].identity == b.references[i].identity))
      return false;
  return true;
}

template <class Style>
bool AsKind(FWxStyle* style) {
  return Style::_GetMeta()->IsMetaBaseOf(style->GetMeta());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kExtensions[] = {".zpf", ".zaf", ".zdf", ".zxf", ".gzd"};
  const std::string extension = kExtensions[data[0] % 5];
  const std::filesystem::path file = QzFuzz::Scratch() / ("input" + extension);
  if (!QzFuzz::WriteFile(file, data + 1, size - 1)) return 0;
  RSeDocumentRecord record;
  if (FAILED(RSeDocumentFile::Read(QzFuzz::Wide(file), record))) return 0;
  // A fresh file: a write keeps the keys an existing file holds beyond the record.
  const std::filesystem::path copy = QzFuzz::Scratch() / ("copy" + extension);
  std::error_code ec;
  std::filesystem::remove(copy, ec);
  if (FAILED(RSeDocumentFile::Write(QzFuzz::Wide(copy), record))) std::abort();
  RSeDocumentRecord again;
  if (FAILED(RSeDocumentFile::Read(QzFuzz::Wide(copy), again)) || !Same(record, again)) std::abort();
  {
    RSeDatabase database;
    FBxModel::LoadFromFile(&database, QzFuzz::Wide(file));
    FBxModel::Drop(&database);
  }
  // Styles the reader accepted load into a document and list there.
  if (!record.styles.empty()) {
    FWxSceneDoc scene;
    if (FWxStylesFile::Load(scene.GetRSeDb(), record.styles) != S_OK) std::abort();
    IFxStyles* styles = FWx::InterfaceSet(&scene, UTxGuidForIFxStyles);
    if (!styles) std::abort();
    for (const wchar_t* name : {FBxStylesManager::c_RenderingCollection, FBxStylesManager::c_MaterialCollection}) {
      FWxStyles all;
      styles->GetStylesCollection(name, true)->GetAllStyles(all, 0);
      for (FWxStyle* style : all)
        if (style->GetInternalName().empty()) std::abort();
    }
    // The active styles name styles of their own kind, or none.
    if (FWxMaterialStyle* material = styles->GetActiveMaterialStyle(); material && !AsKind<FWxMaterialStyle>(material))
      std::abort();
    if (FWxRenderingStyle* rendering = styles->GetActiveRenderingStyle();
        rendering && !AsKind<FWxRenderingStyle>(rendering))
      std::abort();
  }
  // Opened as a client opens it, then closed.
  IDispatch* app = QzFuzz::Application();
  VARIANT documents;
  VariantInit(&documents);
  if (SUCCEEDED(QzFuzz::CallByName(app, L"Documents", DISPATCH_PROPERTYGET, {}, &documents)) &&
      documents.vt == VT_DISPATCH) {
    VARIANT name;
    name.vt = VT_BSTR;
    name.bstrVal = SysAllocString(QzFuzz::Wide(file).c_str());
    VARIANT opened;
    VariantInit(&opened);
    QzFuzz::CallByName(documents.pdispVal, L"Open", DISPATCH_METHOD, {name}, &opened);
    VariantClear(&opened);
    VARIANT skipSave;
    skipSave.vt = VT_BOOL;
    skipSave.boolVal = VARIANT_TRUE;
    VARIANT none;
    VariantInit(&none);
    QzFuzz::CallByName(documents.pdispVal, L"CloseAll", DISPATCH_METHOD, {}, &none);
    VariantClear(&none);
    VariantClear(&name);
  }
  VariantClear(&documents);
  return 0;
}
