// The styles of scene documents (ifxstyles.h) over their databases' "styles" value, and the
// document file's "styles" key (fwxstylesfile.h).
#include "fwxstylesfile.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "fbxlocalstylesmanager.h"
#include "fbxvelumapiutils.h"
#include "fbxvelumengine.h"
#include "fbxvelumlibraryfile.h"
#include "fwx.h"
#include "fwxscenedoc.h"
#include "ifxstyles.h"
#include "qzcontrol.h"
#include "qztext.h"
#include "rsedatabase.h"
#include "rsedocumentfile.h"
#include "ufrxrep.h"

namespace A = quorvel::platform::assets;
using Json = nlohmann::json;

namespace {

// One style as it stands in the stored value, apart from the live style objects. Changes are made
// to these entries and reach the live styles through the database. The asset may be the very one a
// live style holds, so a change puts a new copy in its place instead of writing into it.
struct StyleEntry {
  std::wstring internalName;
  std::wstring name;
  // The widths of the two counts are the bounds ReadStyle checks.
  uint32_t uses = 0;
  uint16_t secondaryUses = 0;
  std::shared_ptr<A::IAssetInstance> asset;
  // For a material, the internal name of the rendering style it goes with; empty when it has none.
  std::wstring rendering;
};

// The whole of the "styles" value. It is parsed and written as one piece, even when a single style
// changes.
struct StylesContent {
  std::vector<StyleEntry> rendering;
  std::vector<StyleEntry> material;
  // The part's active styles by internal name; no appearance: the material's own.
  std::wstring activeMaterial;
  std::wstring activeRendering;
};

constexpr const char* kRenderingKey = "RenderingStyles";
constexpr const char* kMaterialKey = "MaterialStyles";
constexpr const char* kActiveKey = "ActiveStyles";

// Thrown by the readers below and caught in ParseContent, which turns it into false and a reason.
struct Refusal {
  std::string reason;
};

std::wstring TextOf(const Json& value, const char* what) {
  if (!value.is_string()) throw Refusal{std::string(what) + " is not a string"};
  return QzText::FromUtf8(value.get_ref<const std::string&>());
}

// Unknown keys are refused, not skipped: WriteContent writes only the keys it knows, so a skipped
// one would be lost at the next change.
StyleEntry ReadStyle(const Json& json, bool material) {
  static const std::set<std::string> keys = {"internalName", "name", "uses", "asset", "renderingStyle"};
  if (!json.is_object()) throw Refusal{"a style is not an object"};
  for (auto it = json.begin(); it != json.end(); ++it)
    if (!keys.count(it.key()) || (it.key() == "renderingStyle" && !material))
      throw Refusal{"a style has the unknown key \"" + it.key() + "\""};
  StyleEntry entry;
  if (!json.contains("internalName") || !json.contains("name")) throw Refusal{"a style has no internal name or name"};
  entry.internalName = TextOf(json["internalName"], "\"internalName\"");
  // Styles are found and matched by internal name, so it must not be empty; the shown name may be.
  if (entry.internalName.empty()) throw Refusal{"a style's internal name is empty"};
  entry.name = TextOf(json["name"], "\"name\"");
  // Without the key both counts stay 0. They are compared as 64-bit numbers before being narrowed:
  // [3, 65535] passes, [3, 65536] is refused, and a negative count is not an unsigned number.
  if (auto uses = json.find("uses"); uses != json.end()) {
    if (!uses->is_array() || uses->size() != 2 || !(*uses)[0].is_number_unsigned() ||
        !(*uses)[1].is_number_unsigned() || (*uses)[0].get<uint64_t>() > 0xFFFFFFFFull ||
        (*uses)[1].get<uint64_t>() > 0xFFFFull)
      throw Refusal{"a style's \"uses\" is not a pair of counts"};
    entry.uses = static_cast<uint32_t>((*uses)[0].get<uint64_t>());
    entry.secondaryUses = static_cast<uint16_t>((*uses)[1].get<uint64_t>());
  }
  if (auto rendering = json.find("renderingStyle"); rendering != json.end())
    entry.rendering = TextOf(*rendering, "\"renderingStyle\"");
  if (auto asset = json.find("asset"); asset != json.end()) {
    std::string reason;
    // Goes through text once more so that the library file's reader, with its checks of types,
    // names and nesting, is the one judge of an asset.
    if (!FBxVelumLibraryFile::ParseAsset(asset->dump(), entry.asset, reason)) throw Refusal{"asset: " + reason};
    // A material style holds a material asset and a rendering style an appearance; Accepts asks
    // the same before a change.
    if (entry.asset->type != (material ? L"material" : L"appearance"))
      throw Refusal{"a style's asset is not of its collection's kind"};
  }
  return entry;
}

// The caller's content is replaced only when the whole text has been read. Styles::Sync relies on
// this: after a failure its content is still empty.
bool ParseContent(const std::string& text, StylesContent& content, std::string& reason) {
  try {
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) throw Refusal{"not a JSON object"};
    StylesContent read;
    // Shared by both collections, so a material and a rendering style cannot have the same
    // internal name either.
    std::set<std::wstring> internalNames;
    for (auto it = json.begin(); it != json.end(); ++it) {
      if (it.key() == kActiveKey) {
        if (!it->is_object()) throw Refusal{"\"ActiveStyles\" is not an object"};
        for (auto active = it->begin(); active != it->end(); ++active) {
          if (active.key() == "material") read.activeMaterial = TextOf(*active, "the active material");
          else if (active.key() == "appearance") read.activeRendering = TextOf(*active, "the active appearance");
          else throw Refusal{"\"ActiveStyles\" has the unknown key \"" + active.key() + "\""};
        }
        // The active names are not compared with the collections, which may come later in the
        // text. A name without a style is accepted here and gives null when looked up.
        continue;
      }
      const bool material = it.key() == kMaterialKey;
      if (!material && it.key() != kRenderingKey) throw Refusal{"the unknown collection \"" + it.key() + "\""};
      if (!it->is_array()) throw Refusal{"a collection is not a list"};
      for (const Json& style : *it) {
        StyleEntry entry = ReadStyle(style, material);
        if (!internalNames.insert(entry.internalName).second) throw Refusal{"two styles of one internal name"};
        (material ? read.material : read.rendering).push_back(std::move(entry));
      }
    }
    content = std::move(read);
    return true;
  } catch (const Refusal& refusal) {
    reason = refusal.reason;
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
  } catch (const std::exception& e) {
    reason = std::string("damaged: ") + e.what();
  }
  return false;
}

// Leaves out what is empty. Content with no styles and no active names becomes {}, which
// ParseContent reads back as empty content.
std::string WriteContent(const StylesContent& content) {
  auto list = [](const std::vector<StyleEntry>& entries, bool material) {
    Json out = Json::array();
    for (const StyleEntry& e : entries) {
      Json style = {{"internalName", QzText::ToUtf8(e.internalName)},
                    {"name", QzText::ToUtf8(e.name)},
                    {"uses", Json::array({e.uses, e.secondaryUses})}};
      if (material && !e.rendering.empty()) style["renderingStyle"] = QzText::ToUtf8(e.rendering);
      // Parsed again so that the asset is nested as an object; the serialized text itself would be
      // stored as one long string.
      if (e.asset) style["asset"] = Json::parse(FBxVelumLibraryFile::SerializeAsset(*e.asset));
      out.push_back(std::move(style));
    }
    return out;
  };
  // An explicit object, because a default Json would be written as null and ParseContent accepts
  // objects only.
  Json json = Json::object();
  if (!content.rendering.empty()) json[kRenderingKey] = list(content.rendering, false);
  if (!content.material.empty()) json[kMaterialKey] = list(content.material, true);
  Json active = Json::object();
  if (!content.activeMaterial.empty()) active["material"] = QzText::ToUtf8(content.activeMaterial);
  if (!content.activeRendering.empty()) active["appearance"] = QzText::ToUtf8(content.activeRendering);
  if (!active.empty()) json[kActiveKey] = std::move(active);
  return json.dump();
}

class Styles;

// One of the two style lists of a document. Lookups first have the owner bring the list up to the
// database; changes go through Edit, which alters a copy of the entries and writes it. The live
// styles follow when the owner rebuilds them from the new value.
class Collection final : public FWxStylesCollection {
 public:
  Collection(Styles* owner, const wchar_t* name, bool material) : m_owner(owner), m_name(name), m_material(material) {}

  const std::wstring& GetName() const override { return m_name; }
  FWxStyle* GetStyleByInternalName(const std::wstring& internalName, int filter) override;
  FWxStyle* GetStyleByName(const std::wstring& name, int filter) override;
  void GetAllStyles(FWxStyles& styles, int filter) override;
  UTxResult CreateStyle(const std::wstring& name, const FBxVelumAssetPtr& asset, FWxStyle** made) override;
  UTxResult SetStyleAsset(FWxStyle* style, const FBxVelumAssetPtr& asset) override;
  UTxResult RenameStyle(FWxStyle* style, const std::wstring& name) override;
  UTxResult DeleteStyle(FWxStyle* style) override;
  UTxResult SetRenderingStyle(FWxStyle* material, const std::wstring& renderingInternalName) override;

  bool IsMaterial() const { return m_material; }
  // Gives the list itself, so that Styles::Rebuild can replace it.
  std::vector<std::unique_ptr<FWxVelumStyleBase>>& Live() { return m_styles; }
  // The entries of the live styles, in order.
  std::vector<StyleEntry> Entries() const;

 private:
  // The entry of the style in this collection's content; null when it is not one of its styles.
  StyleEntry* EntryOf(std::vector<StyleEntry>& entries, const FWxStyle* style) const;
  // Asks for what the reader asks for. An asset of the wrong kind or nested too deep would make
  // the whole value unreadable once written, and with it the other styles of the document.
  bool Accepts(const FBxVelumAssetPtr& asset) const {
    return asset.IsNotNull() && asset->type == (m_material ? L"material" : L"appearance") &&
           FBxVelumLibraryFile::FitsNesting(*asset);
  }
  // The change gets this collection's entries and answers with an HRESULT; a failure means that
  // nothing is written.
  template <class Change>
  UTxResult Edit(const char* what, Change&& change);

  // Not owned: the owner holds the collection as a member and so outlives it.
  Styles* m_owner;
  std::wstring m_name;
  bool m_material;
  std::vector<std::unique_ptr<FWxVelumStyleBase>> m_styles;
};

// The styles of one document. The database value is what counts, and the lists here are a copy of
// it, brought up to date on access. An undo or redo therefore needs no notice: the next call sees
// that the value differs and rebuilds.
class Styles final : public IFxStyles {
 public:
  // The collections get a pointer to an owner still under construction, which works because they
  // only store it.
  explicit Styles(FWxSceneDoc* document)
      : m_document(document), m_rendering(this, FBxStylesManager::c_RenderingCollection, false),
        m_material(this, FBxStylesManager::c_MaterialCollection, true) {}

  UTxGUID GetInterfaceGuid() const override { return UTxGuidForIFxStyles; }
  // A name other than the two known ones gives null; the second argument makes no difference.
  FWxStylesCollection* GetStylesCollection(const std::wstring& name, bool) override {
    Sync();
    if (name == m_rendering.GetName()) return &m_rendering;
    if (name == m_material.GetName()) return &m_material;
    return nullptr;
  }
  // Made on first request (an object of the document's database from then on).
  FBxLocalStylesManager* GetLocalStylesManager() override {
    if (!m_manager) m_manager = std::make_unique<FBxLocalStylesManager>(m_document, this);
    return m_manager.get();
  }
  FWxMaterialStyle* GetActiveMaterialStyle() override;
  FWxRenderingStyle* GetActiveRenderingStyle() override;
  UTxResult SetActiveMaterialStyle(FWxMaterialStyle* style) override;
  UTxResult SetActiveRenderingStyle(FWxRenderingStyle* style) override;

  // Brings the styles up to the database's value (changed by a request, an undo or a redo). A
  // value that cannot be read leaves no styles and refuses every change, so it is never replaced.
  void Sync();
  // Syncs first, so the answer is about the present value. The changing methods call this before
  // Current for the same reason.
  bool Damaged() {
    Sync();
    return m_damaged;
  }
  // Writes the content as the database's value and takes it up.
  UTxResult Write(const StylesContent& content, const char* what);
  // Collects from the live styles without a sync of its own, so the caller must have synced just
  // before.
  StylesContent Current() const {
    return {m_rendering.Entries(), m_material.Entries(), m_activeMaterial, m_activeRendering};
  }

 private:
  void Rebuild(Collection& collection, std::vector<StyleEntry>& entries);

  FWxSceneDoc* m_document;
  Collection m_rendering;
  Collection m_material;
  std::unique_ptr<FBxLocalStylesManager> m_manager;
  // The database value the lists were last built from. It starts out empty, which equals a
  // database without the value, so such a document needs no rebuild.
  std::optional<std::wstring> m_synced;
  bool m_damaged = false;
  std::wstring m_activeMaterial;
  std::wstring m_activeRendering;
  // Styles gone from the content stay allocated while the document lives: a pointer a caller
  // took before a change never dangles.
  std::vector<std::unique_ptr<FWxVelumStyleBase>> m_retired;
};

void Styles::Sync() {
  RSeDatabase* database = m_document->GetRSeDb();
  const std::optional<std::wstring> value = database ? database->GetValue(kFWxStylesDatabaseKey) : std::nullopt;
  // Compares the text itself, so calls between changes end here.
  if (value == m_synced) return;
  // Set before the rebuild because the lookups at the end call Sync again; they then find the
  // value equal and return at once instead of recursing.
  m_synced = value;
  StylesContent content;
  std::string reason;
  // A missing value is not damage, just a document without styles. After a failed parse the
  // content is empty, and the two rebuilds take the old styles out of the lists.
  m_damaged = value && !ParseContent(QzText::ToUtf8(*value), content, reason);
  if (m_damaged) QzControl::Log("styles", "unreadable: " + reason);
  Rebuild(m_rendering, content.rendering);
  Rebuild(m_material, content.material);
  // Both names must be in place, and both lists rebuilt, before the active styles are looked up
  // below.
  m_activeMaterial = content.activeMaterial;
  m_activeRendering = content.activeRendering;
  // The part's active material and appearance count one use each.
  const FWxStyle* material = GetActiveMaterialStyle();
  const FWxStyle* rendering = GetActiveRenderingStyle();
  // Goes through both lists and sets the mark either way, so a style that was active until now
  // loses it.
  for (Collection* collection : {&m_rendering, &m_material})
    for (auto& style : collection->Live()) style->SetActive(style.get() == material || style.get() == rendering);
}

FWxMaterialStyle* Styles::GetActiveMaterialStyle() {
  Sync();
  return m_activeMaterial.empty()
             ? nullptr
             : dynamic_cast<FWxMaterialStyle*>(m_material.GetStyleByInternalName(m_activeMaterial, 0));
}

// The part's own appearance comes first, and without one that of the active material. With no
// active appearance and an active material that names R, the result is the style R; a name that
// finds no style gives null, with no second try through the material.
FWxRenderingStyle* Styles::GetActiveRenderingStyle() {
  Sync();
  std::wstring name = m_activeRendering;
  if (name.empty()) {
    const FWxMaterialStyle* material = GetActiveMaterialStyle();
    if (!material) return nullptr;
    name = material->GetRenderingStyleName();
  }
  return name.empty() ? nullptr : dynamic_cast<FWxRenderingStyle*>(m_rendering.GetStyleByInternalName(name, 0));
}

// There is no clearing the active material here: null is refused. The comparison by pointer also
// refuses a retired style and one of another document, even if the internal name is the same.
UTxResult Styles::SetActiveMaterialStyle(FWxMaterialStyle* style) {
  if (Damaged()) return UTxResult(E_FAIL);
  if (!style || m_material.GetStyleByInternalName(style->GetInternalName(), 0) != style)
    return UTxResult(E_INVALIDARG);
  StylesContent content = Current();
  content.activeMaterial = style->GetInternalName();
  return Write(content, "SetActiveMaterialStyle");
}

// Null is allowed and clears the name, after which the active material's own appearance counts
// again.
UTxResult Styles::SetActiveRenderingStyle(FWxRenderingStyle* style) {
  if (Damaged()) return UTxResult(E_FAIL);
  if (style && m_rendering.GetStyleByInternalName(style->GetInternalName(), 0) != style)
    return UTxResult(E_INVALIDARG);
  StylesContent content = Current();
  content.activeRendering = style ? style->GetInternalName() : std::wstring();
  return Write(content, "SetActiveRenderingStyle");
}

// Keeps the object of a style whose internal name is still there and only refills it, so pointers
// held by callers go on meaning the same style. New names get new objects, in the order of the
// entries.
void Styles::Rebuild(Collection& collection, std::vector<StyleEntry>& entries) {
  std::vector<std::unique_ptr<FWxVelumStyleBase>> old = std::move(collection.Live());
  // A moved-from vector has no guaranteed content, so it is emptied explicitly.
  collection.Live().clear();
  for (StyleEntry& entry : entries) {
    std::unique_ptr<FWxVelumStyleBase> style;
    // Styles already taken over leave null behind, hence the test of the pointer before the name.
    for (auto& o : old)
      if (o && o->GetInternalName() == entry.internalName) style = std::move(o);
    if (!style) {
      if (collection.IsMaterial())
        style = std::make_unique<FWxMaterialStyle>();
      else
        style = std::make_unique<FWxRenderingStyle>();
    }
    style->SetContent(entry.name, entry.internalName, entry.uses, entry.secondaryUses);
    style->SetAssetInstance(FBxVelumAssetPtr(entry.asset));
    // The material also gets the rendering collection, where GetRenderingStyle later looks up the
    // name.
    if (auto* material = dynamic_cast<FWxMaterialStyle*>(style.get())) {
      material->SetRenderingStyleName(entry.rendering);
      material->SetRenderingCollection(&m_rendering);
    }
    collection.Live().push_back(std::move(style));
  }
  // What is still here has no entry any more. Retired styles are not searched above, so a deletion
  // that is undone gives the style a new object.
  for (auto& o : old)
    if (o) m_retired.push_back(std::move(o));
}

// Does not touch the live styles itself: it sets the value, and the Sync at the end rebuilds from
// it. If the database refuses, the styles stay as they are.
UTxResult Styles::Write(const StylesContent& content, const char* what) {
  RSeDatabase* database = m_document->GetRSeDb();
  if (!database) return UTxResult(E_FAIL);
  std::wstring text;
  try {
    text = QzText::FromUtf8(WriteContent(content));
  } catch (const std::bad_alloc&) {
    return UTxResult(E_OUTOFMEMORY);
  }
  const UTxResult result = database->SetValue(kFWxStylesDatabaseKey, text);
  if (!result.IsSuccess()) return result;
  QzControl::Log("styles", what);
  // Done at once so that a caller can look up the result right after; CreateStyle does so.
  Sync();
  return result;
}

// Gives one entry per live style in the same order, which EntryOf depends on.
std::vector<StyleEntry> Collection::Entries() const {
  std::vector<StyleEntry> entries;
  for (const auto& style : m_styles) {
    StyleEntry entry;
    entry.internalName = style->GetInternalName();
    entry.name = style->GetStyleName();
    entry.uses = style->GetUseCount();
    entry.secondaryUses = style->GetStoredSecondaryUseCount();
    entry.asset = style->GetAssetInstance(true).Shared();
    if (const auto* material = dynamic_cast<const FWxMaterialStyle*>(style.get()))
      entry.rendering = material->GetRenderingStyleName();
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Pairs styles and entries by position, so the entries must come from Entries with no change to
// either list since; Edit sees to that. Styles are compared by pointer, and one from elsewhere or
// already retired gives null.
StyleEntry* Collection::EntryOf(std::vector<StyleEntry>& entries, const FWxStyle* style) const {
  if (!style) return nullptr;
  for (size_t i = 0; i < m_styles.size() && i < entries.size(); ++i)
    if (m_styles[i].get() == style) return &entries[i];
  return nullptr;
}

FWxStyle* Collection::GetStyleByInternalName(const std::wstring& internalName, int) {
  m_owner->Sync();
  for (const auto& style : m_styles)
    if (style->GetInternalName() == internalName) return style.get();
  return nullptr;
}

// Shown names need not be unique; the first style in the collection's order is returned.
FWxStyle* Collection::GetStyleByName(const std::wstring& name, int) {
  m_owner->Sync();
  for (const auto& style : m_styles)
    if (style->GetStyleName() == name) return style.get();
  return nullptr;
}

void Collection::GetAllStyles(FWxStyles& styles, int) {
  m_owner->Sync();
  // The caller's list is replaced, not added to.
  styles.clear();
  for (const auto& style : m_styles) styles.push_back(style.get());
}

// Works in the order sync, copy, change, write. The Damaged call brings the live styles up to
// date, so the copy from Current matches them by position, and a damaged value stops the change
// before anything could overwrite it.
template <class Change>
UTxResult Collection::Edit(const char* what, Change&& change) {
  if (m_owner->Damaged()) return UTxResult(E_FAIL);
  StylesContent content = m_owner->Current();
  std::vector<StyleEntry>& entries = m_material ? content.material : content.rendering;
  // Works on the local copy, so a change that fails halfway leaves no trace.
  const HRESULT hr = change(entries);
  if (FAILED(hr)) return UTxResult(hr);
  return m_owner->Write(content, what);
}

UTxResult Collection::CreateStyle(const std::wstring& name, const FBxVelumAssetPtr& asset, FWxStyle** made) {
  // Cleared before the checks, so the caller gets null on each way out that makes no style.
  if (made) *made = nullptr;
  if (!Accepts(asset)) return UTxResult(E_INVALIDARG);
  // Made outside the change because it is needed again afterwards: the live style comes into being
  // in the rebuild after the write and is found by this name.
  const std::wstring internalName = FBxVelumEngine::NewId();
  UTxResult result = Edit("CreateStyle", [&](std::vector<StyleEntry>& entries) {
    StyleEntry entry;
    entry.internalName = internalName;
    entry.name = name;
    // A copy of its own, so later changes to the caller's asset do not reach the style.
    entry.asset = A::DeepCopy(*asset);
    entries.push_back(std::move(entry));
    return S_OK;
  });
  if (result.IsSuccess() && made) *made = GetStyleByInternalName(internalName, 0);
  return result;
}

UTxResult Collection::SetStyleAsset(FWxStyle* style, const FBxVelumAssetPtr& asset) {
  if (!Accepts(asset)) return UTxResult(E_INVALIDARG);
  return Edit("SetStyleAsset", [&](std::vector<StyleEntry>& entries) {
    StyleEntry* entry = EntryOf(entries, style);
    if (!entry) return E_INVALIDARG;
    entry->asset = A::DeepCopy(*asset);
    return S_OK;
  });
}

// Only the shown name changes. The internal name stays, so the rebuild keeps the same style
// object, and the active names and the materials that refer to the style still find it.
UTxResult Collection::RenameStyle(FWxStyle* style, const std::wstring& name) {
  return Edit("RenameStyle", [&](std::vector<StyleEntry>& entries) {
    StyleEntry* entry = EntryOf(entries, style);
    if (!entry) return E_INVALIDARG;
    entry->name = name;
    if (entry->asset) {
      // Copied before the name is set, because the asset may be shared with the live style, which
      // must not change if the write fails.
      entry->asset = A::DeepCopy(*entry->asset);
      entry->asset->uiName = name;
    }
    return S_OK;
  });
}

UTxResult Collection::DeleteStyle(FWxStyle* style) {
  return Edit("DeleteStyle", [&](std::vector<StyleEntry>& entries) {
    StyleEntry* entry = EntryOf(entries, style);
    if (!entry) return E_INVALIDARG;
    // The difference of the pointers is the index: for the third entry it is 2, so begin() + 2 is
    // erased. The style object itself is retired by the rebuild and not freed.
    entries.erase(entries.begin() + (entry - entries.data()));
    return S_OK;
  });
}

// Only materials have such a link. The name is stored without a look into the rendering
// collection; an empty one removes the link, since WriteContent then leaves the key out.
UTxResult Collection::SetRenderingStyle(FWxStyle* material, const std::wstring& renderingInternalName) {
  if (!m_material) return UTxResult(E_INVALIDARG);
  return Edit("SetRenderingStyle", [&](std::vector<StyleEntry>& entries) {
    StyleEntry* entry = EntryOf(entries, material);
    if (!entry) return E_INVALIDARG;
    entry->rendering = renderingInternalName;
    return S_OK;
  });
}

std::map<FWxSceneDoc*, std::unique_ptr<Styles>>& AllStyles() {
  // Allocated and not freed, so it still exists if a document ends while static objects are being
  // destroyed.
  static auto* styles = new std::map<FWxSceneDoc*, std::unique_ptr<Styles>>;
  return *styles;
}

// Ends the live and the retired styles together, so style pointers are good only as long as their
// document.
void ForgetDocument(FWxSceneDoc* document) { AllStyles().erase(document); }

// Part, assembly and presentation documents have styles, drawings none.
IFxStyles* ProvideStyles(FWxSceneDoc* document) {
  // The static makes this run once, at the first request; the comma expression merely gives the
  // call a value to initialize it with.
  static const bool handlerAdded = (FWxSceneDoc::AddDestroyHandler(&ForgetDocument), true);
  (void)handlerAdded;
  const UFRxRep* rep = document->GetUFRxRep();
  // A document without a UFRxRep is not turned away and gets styles.
  if (rep && rep->DocumentType() == 4) return nullptr;
  std::unique_ptr<Styles>& slot = AllStyles()[document];
  if (!slot) slot = std::make_unique<Styles>(document);
  return static_cast<IFxStyles*>(slot.get());
}

// Initialized while the program or library loads: it hands ProvideStyles to the framework and adds
// the check of the "styles" key to the document file's checks.
const bool g_registered = (FWx::RegisterStyles(&ProvideStyles),
                           RSeDocumentFile::AddContentCheck("styles", L"the document's styles", &FWxStylesFile::CheckText),
                           true);

}  // namespace

// Null when the material has no collection yet, names no rendering style, or names one that is not
// there. The lookup syncs first, so the answer fits the present database value.
FWxRenderingStyle* FWxMaterialStyle::GetRenderingStyle() const {
  if (!m_renderings || m_rendering.empty()) return nullptr;
  return dynamic_cast<FWxRenderingStyle*>(m_renderings->GetStyleByInternalName(m_rendering, 0));
}

// Answers 0 only if the library with that id has an asset of the same id, type and version GUID.
// Each other case gives 1: no asset, an empty library id, no list of libraries, or no library of
// that id.
int FWxStyle::GetUpdateStatus(const FWxStyle* style, const std::wstring& libraryId) {
  const auto* velum = dynamic_cast<const FWxVelumStyleBase*>(style);
  const FBxVelumAssetPtr instance = velum ? velum->GetAssetInstance(true) : FBxVelumAssetPtr();
  if (instance.IsNull() || libraryId.empty()) return 1;
  std::vector<std::wstring> paths;
  std::vector<std::wstring> names;
  if (!FBxVelumAPIUtils::GetLibsNames(paths, names)) return 1;
  for (const std::wstring& path : paths) {
    if (FBxVelumAPIUtils::GetLibId(path) != libraryId) continue;
    const FBxVelumAssetPtr source = FBxVelumAPIUtils::GetAssetInstanceInLib(path, instance->id);
    // The first library with the id decides. The conditional binds more loosely than &&, so the
    // three tests together choose between 0 and 1.
    return source.IsNotNull() && source->type == instance->type && source->versionGuid == instance->versionGuid ? 0 : 1;
  }
  return 1;
}

namespace FWxStylesFile {

// Parses into a local that is then dropped; only the answer and the reason matter.
bool CheckValue(const std::string& valueText, std::string& reason) {
  StylesContent content;
  return ParseContent(valueText, content, reason);
}

// Tells two failures apart: text that is not a JSON object is a corrupt file, while a "styles" key
// that cannot be read is a bad format. A file without the key passes.
HRESULT CheckText(const std::string& fileText, const std::wstring&) {
  const Json json = Json::parse(fileText, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
  auto styles = json.find("styles");
  if (styles == json.end()) return S_OK;
  std::string reason;
  return CheckValue(styles->dump(), reason) ? S_OK : HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
}

// A value already in the database wins: the answer is S_FALSE and the text is not even checked.
// Otherwise the text is checked before it is stored, and the styles take it up at their next Sync.
HRESULT Load(RSeDatabase* database, const std::string& valueText) {
  (void)g_registered;
  if (!database) return E_INVALIDARG;
  if (database->GetValue(kFWxStylesDatabaseKey)) return S_FALSE;
  std::string reason;
  if (!CheckValue(valueText, reason)) return E_INVALIDARG;
  database->LoadValue(kFWxStylesDatabaseKey, QzText::FromUtf8(valueText));
  return S_OK;
}

}  // namespace FWxStylesFile
