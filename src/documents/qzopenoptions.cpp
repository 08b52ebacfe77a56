/*
 * Turns a client's name-value map into the open options for one file, and looks up design views
 * and model states by name in a file. ParseOpenOptionsForFile picks a parser by file type; the
 * parser creates an options object, sets defaults and lets the keys it finds override them through
 * one KeyReader. The reader tallies accepted keys, and Finish compares the tally with the map's
 * size before it puts the options into the context. A parser must therefore count each entry it
 * uses exactly once. The generic parser skips that comparison.
 */
#include "qzopenoptions.h"

#include <cwctype>
#include <new>
#include <vector>

#include "fbxpropertyfilenamesupport.h"
#include "fwxpreferences.h"
#include "qzassemblyutil.h"
#include "qzfilerefutil.h"
#include "qznamevaluemap.h"
#include "qzpandelipvtfactory.h"
#include "rsedocumentfile.h"
#include "rsestaticinterfaces.h"
#include "utxpath.h"
#include "utxutil.h"

namespace {

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

std::wstring MasterDesignView() { return UTxUtil::LoadUTxMessage(UTxMessages::kMasterDesignView); }
std::wstring MasterName() { return UTxUtil::LoadUTxMessage(UTxMessages::kMasterRepresentation); }

// A key read into the options counts towards the map's entry count.
class KeyReader {
 public:
  explicit KeyReader(NameValueMap* map) : m_map(map) {}
  // Reads into a local first, so value keeps its earlier content when the lookup fails. A
  // successful read is not counted here: the caller calls Count once it accepts the value, which
  // lets it turn one down, such as an empty ExpressModeBehavior.
  template <typename T>
  bool Read(const wchar_t* key, T& value) {
    T read{};
    if (FAILED(QzNameValueMapUtil::GetValue(m_map, key, read))) return false;
    value = std::move(read);
    return true;
  }
  void Count() { ++m_counted; }
  LONG Counted() const { return m_counted; }

 private:
  NameValueMap* m_map;
  LONG m_counted = 0;
};

// The file version table; false for a value outside it.
bool TranslateVersion(int value, int& option) {
  switch (value) {
    case 57857: option = FWxOpenFileOptions::kVersionLatest; return true;   // 1
    case 57858: option = FWxOpenFileOptions::kVersionAsSaved; return true;  // 3
    case 57859: option = FWxOpenFileOptions::kVersionPrevious; return true;  // 2
    default: return false;
  }
}

bool IsDrawingOrGzd(const std::wstring& path) {
  return RSeDocumentFile::TypeOfExtension(path) == 4 || UTxUtil::IsBrevaneExtension(path);
}

// A null map gives E_FAIL, and each parser calls this first, so it stops before it creates any
// options.
HRESULT EntryCount(NameValueMap* map, LONG& count) {
  if (!map) return E_FAIL;
  return map->get_Count(&count);
}

// Handles the keys that the four parsers share. It uses the caller's KeyReader, so these keys add
// to the same tally as the type's own keys.
HRESULT ParseCommonOpenOptions(OpenOptionsContext& context, FWxOpenFileOptions& options, KeyReader& keys) {
  if (!context.options) return E_FAIL;
  bool value = false;
  if (keys.Read(L"SkipAllUnresolvedFiles", value)) {
    options.SetSkipOpenWarnings(value);
    keys.Count();
  }
  if (keys.Read(L"IgnoreResolutionForAllReferencedFiles", value)) {
    options.bIgnoreResolution = value;
    keys.Count();
  }
  if (keys.Read(L"LoadAllReferences", value)) {
    // Goes straight into the context rather than the options object, so it stays set even if the
    // parser fails later.
    context.loadAllReferences = value;
    keys.Count();
  }
  return S_OK;
}

// A key that no step accepted leaves the tally short. With LoadAllReferences and one unknown key
// the map holds 2 entries but 1 is counted, so the result is E_INVALIDARG and the options are
// dropped.
HRESULT Finish(OpenOptionsContext& context, std::shared_ptr<FWxOpenFileOptions> options, const KeyReader& keys,
               LONG count) {
  if (keys.Counted() != count) return E_INVALIDARG;
  context.parsed = std::move(options);
  return S_OK;
}

// Key order matters here: ExpressModeBehavior is read after LightWeightMode and can override it,
// and the model state keys are read before the design view because they may supply one.
HRESULT ParseAssemblyOpenOptions(OpenOptionsContext& context) {
  LONG count = 0;
  HRESULT hr = EntryCount(context.options, count);
  if (FAILED(hr)) return hr;
  auto options = std::make_shared<FWxPartAssemblyFileOptions>();
  KeyReader keys(context.options);
  hr = ParseCommonOpenOptions(context, *options, keys);
  if (FAILED(hr)) return hr;
  options->SetDesignView(MasterDesignView());
  options->SetPositionalVariation(MasterName());
  options->SetAlternateRep(MasterName());
  options->OpenVersionOption = FWxOpenFileOptions::kVersionLatest;

  bool flag = false;
  if (keys.Read(L"LightWeightMode", flag)) {
    if (flag) options->SetOpenInLWMode(true);
    keys.Count();
  }
  std::wstring text;
  // An empty string is not counted, so Finish then refuses the map. Other text is counted whatever
  // it says; a mode that matches none of the three names leaves the setting as LightWeightMode
  // left it.
  if (keys.Read(L"ExpressModeBehavior", text) && !text.empty()) {
    keys.Count();
    const std::wstring mode = Lower(text);
    if (mode == L"openexpress") {
      options->SetOpenInLWMode(true);
    } else if (mode == L"openfull") {
      options->SetOpenInLWMode(false);
    } else if (mode == L"opendefault") {
      _IQzPandeliPvtFactory* factory = QzFileRefUtil::PandeliPvtFactory();
      if (!factory) return E_FAIL;
      VARIANT_BOOL lite = VARIANT_FALSE;
      const std::wstring fullName = context.fullName ? context.fullName : L"";
      // A failed query is taken as a no, so the default mode then turns lightweight opening off.
      if (FAILED(factory->CanOpenAsAssemblyLite(fullName, &lite))) lite = VARIANT_FALSE;
      options->SetOpenInLWMode(lite != VARIANT_FALSE);
    }
  }
  // Needed for the design view check further down; the name itself is not stored in the options.
  std::wstring privateFile;
  if (keys.Read(L"PrivateRepresentationFileName", privateFile)) keys.Count();

  std::wstring modelState, lodView;
  bool haveModelState = keys.Read(L"ModelState", modelState);
  // LevelOfDetailRepresentation is read only when ModelState is absent. A map with both leaves it
  // uncounted, and Finish refuses the map.
  if (!haveModelState) {
    std::wstring lod;
    if (keys.Read(L"LevelOfDetailRepresentation", lod)) {
      haveModelState = true;
      modelState = lod;
      // If the name converts to a design view, lodView carries that view and the model state
      // becomes the master; otherwise the name itself serves as the model state.
      if (QzAssemblyUtil::ConvertSystemLODToDV(lod, lodView)) modelState = MasterName();
    }
  }
  if (haveModelState) {
    UTxUtil::UpdateMasterNameIfNeeded(modelState, false);
    options->SetAlternateRep(modelState);
    keys.Count();
  }

  std::wstring view;
  if (keys.Read(L"DesignViewRepresentation", view)) {
    if (view == UTxUtil::LoadUTxMessage(UTxMessages::kNoParticularDesignView)) view.clear();
    UTxUtil::UpdateMasterNameIfNeeded(view, true);
    const std::wstring fullName = context.fullName ? context.fullName : L"";
    // The view is looked up in the file only when a private representation file is named too; if
    // it is not listed there, the master view replaces it. A view that ends up empty gives way to
    // the one derived from the level of detail.
    if (!view.empty() && !privateFile.empty() && !FileHasRepresentationState(fullName, view, UFRx::DesignView))
      view = MasterDesignView();
    if (view.empty() && !lodView.empty()) view = lodView;
    options->SetDesignView(view);
    keys.Count();
  } else if (!lodView.empty()) {
    options->SetDesignView(lodView);
  }

  if (keys.Read(L"PositionalRepresentation", text)) {
    UTxUtil::UpdateMasterNameIfNeeded(text, true);
    options->SetPositionalVariation(text);
    keys.Count();
  }
  int version = 0;
  if (keys.Read(L"FileVersionOption", version)) {
    if (!TranslateVersion(version, options->OpenVersionOption)) return E_FAIL;
    keys.Count();
  }
  return Finish(context, std::move(options), keys, count);
}

HRESULT ParseDrawingOpenOptions(OpenOptionsContext& context) {
  LONG count = 0;
  HRESULT hr = EntryCount(context.options, count);
  if (FAILED(hr)) return hr;
  auto options = std::make_shared<FWxDrawingFileOptions>();
  KeyReader keys(context.options);
  hr = ParseCommonOpenOptions(context, *options, keys);
  if (FAILED(hr)) return hr;
  {
    // The file's own property gives the default: updates are deferred only if there is a property
    // manager, the read succeeds and the value is true. The DeferUpdates key below overrides it.
    FBxPropertyFilenameSupport support(context.readPath, false, true);
    bool defer = false;
    RSePropertyMgr* manager = support.GetPropertyManager();
    options->bDeferUpdates = manager && manager->GetBool(RSePropertyMgr::DesignTrackingPropertiesFMTID, 51, defer) && defer;
  }
  options->OpenVersionOption = FWxOpenFileOptions::kVersionAsSaved;

  bool flag = false;
  if (keys.Read(L"DeferUpdates", flag)) {
    options->bDeferUpdates = flag;
    keys.Count();
  }
  int version = 0;
  if (keys.Read(L"FileVersionOption", version)) {
    if (!TranslateVersion(version, options->OpenVersionOption)) return E_INVALIDARG;
    keys.Count();
  }
  if (keys.Read(L"ImportNonTalmarisGZD", flag)) {
    options->SetImportFile(flag);
    keys.Count();
  } else {
    // Without the key the application option decides, inverted: import is on when opening by
    // default is off.
    options->SetImportFile(!DLxOptionsUtil::GetOpenGzdFileByDefault());
  }
  std::wstring password;
  if (keys.Read(L"Password", password)) {
    // If the interface is missing, it is asked for once more after EnsureBvIOAvailable. If it is
    // still missing, the password counts as rejected and the parse fails.
    IFxBvIOxUtilities* bvio = IFxBvIOxUtilities::Get();
    if (!bvio) {
      UTxUtil::EnsureBvIOAvailable();
      bvio = IFxBvIOxUtilities::Get();
    }
    // The password goes to the check and nowhere else; the copy is wiped before it is freed.
    const bool accepted = bvio && bvio->CheckPassword(context.readPath, password);
    for (wchar_t& c : password) c = L'\0';
    if (!accepted) return E_FAIL;
    keys.Count();
  }
  if (keys.Read(L"FastOpen", flag)) {
    // Same field as IgnoreResolutionForAllReferencedFiles. This key is read later, so it wins when
    // the map has both.
    options->bIgnoreResolution = flag;
    keys.Count();
  }
  return Finish(context, std::move(options), keys, count);
}

HRESULT ParsePartOpenOptions(OpenOptionsContext& context) {
  LONG count = 0;
  HRESULT hr = EntryCount(context.options, count);
  if (FAILED(hr)) return hr;
  auto options = std::make_shared<FWxPartAssemblyFileOptions>();
  KeyReader keys(context.options);
  hr = ParseCommonOpenOptions(context, *options, keys);
  if (FAILED(hr)) return hr;
  options->SetDesignView(MasterDesignView());
  options->OpenVersionOption = FWxOpenFileOptions::kVersionAsSaved;
  bool deferFlatPattern = false;
  // The result decides whether DeferFlatPatternUpdate is read below, while deferFlatPattern
  // becomes the default that the key may override.
  const bool sheetMetal = QzPartUtil::IsSheetMetalDoc(context.readPath, deferFlatPattern);
  options->SetDeferFPUpdate(deferFlatPattern);

  std::wstring view;
  if (keys.Read(L"DesignViewRepresentation", view)) {
    UTxUtil::UpdateMasterNameIfNeeded(view, true);
    keys.Count();
  } else if (FWxFilePreferences* preferences = FWxPreferences::GetFilePreferences()) {
    // This name does not come from the map, so it must not be counted.
    view = preferences->defaultDesignViewName;
  }
  if (view == UTxUtil::LoadUTxMessage(UTxMessages::kNoParticularDesignView)) view.clear();
  const std::wstring fullName = context.fullName ? context.fullName : L"";
  // Whether the name came from the key or the preferences, it must be listed in the file, else the
  // master view is used. An empty name skips the check and is passed on as it is.
  if (!view.empty() && !FileHasRepresentationState(fullName, view, UFRx::DesignView)) view = MasterDesignView();
  options->SetDesignView(view);

  std::wstring modelState;
  if (keys.Read(L"ModelState", modelState)) {
    UTxUtil::UpdateMasterNameIfNeeded(modelState, false);
    options->SetAlternateRep(modelState);
    keys.Count();
  }
  int version = 0;
  if (keys.Read(L"FileVersionOption", version)) {
    if (!TranslateVersion(version, options->OpenVersionOption)) return E_FAIL;
    keys.Count();
  }
  bool flag = false;
  // For a part that is not sheet metal the key is not read, stays uncounted and makes Finish
  // return E_INVALIDARG.
  if (sheetMetal && keys.Read(L"DeferFlatPatternUpdate", flag)) {
    options->SetDeferFPUpdate(flag);
    keys.Count();
  }
  return Finish(context, std::move(options), keys, count);
}

// The count serves only to stop on a null map or a failed count. Unknown keys are ignored, since
// Finish is not called.
HRESULT ParseGenericOpenOptions(OpenOptionsContext& context) {
  LONG count = 0;
  HRESULT hr = EntryCount(context.options, count);
  if (FAILED(hr)) return hr;
  auto options = std::make_shared<FWxOpenFileOptions>();
  KeyReader keys(context.options);
  hr = ParseCommonOpenOptions(context, *options, keys);
  if (FAILED(hr)) return hr;
  context.parsed = std::move(options);
  return S_OK;
}

}  // namespace

HRESULT ParseOpenOptionsForFile(OpenOptionsContext& context) {
  // Drops the result of an earlier parse, so a failure cannot leave old options behind.
  context.parsed.reset();
  try {
    const int type = RSeDocumentFile::TypeOfExtension(context.filePath);
    // Tested first, so a path that IsBrevaneExtension accepts goes to the drawing parser whatever
    // its type number is.
    if (IsDrawingOrGzd(context.filePath)) return ParseDrawingOpenOptions(context);
    if (type == 2) return ParseAssemblyOpenOptions(context);
    if (type == 1) return ParsePartOpenOptions(context);
    return ParseGenericOpenOptions(context);
  } catch (const std::bad_alloc&) {
    context.parsed.reset();
    return E_OUTOFMEMORY;
  }
}

// A missing file and an unreadable representation list both give false, which makes the parsers
// above fall back to the master design view.
bool FileHasRepresentationState(const std::wstring& fullName, const std::wstring& name, UFRx::RepInfoKind kind) {
  UTxPath path(fullName, UTxPath::kInputName);
  if (!path.FileExists()) return false;
  std::vector<UFRx::RepInfo> infos;
  if (FAILED(UFRx::RepInfosOf(path.PhysicalDocPath(), infos))) return false;
  for (const UFRx::RepInfo& info : infos)
    if (info.kind == kind && info.name == name) return true;
  return false;
}

bool FileHasModelState(const std::wstring& fullName, const std::wstring& name) {
  UTxPath path(fullName, UTxPath::kInputName);
  if (!path.FileExists()) return false;
  std::vector<UFRx::RepInfo> infos;
  if (FAILED(UFRx::RepInfosOf(path.PhysicalDocPath(), infos))) return false;
  // Both names go through the same folding, so "Long" matches "LONG".
  const std::wstring wanted = Lower(name);
  for (const UFRx::RepInfo& info : infos)
    if (info.kind == UFRx::ModelState && Lower(info.name) == wanted) return true;
  return false;
}
