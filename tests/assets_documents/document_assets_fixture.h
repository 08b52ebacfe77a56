// The per-document fixture of the document assets tests: a part whose styles value a test writes
// (StylesText, with the engine's own asset writer), and the document's assets collection.
#pragma once

#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <QzTalmaris.h>

#include <string>
#include <vector>

#include "fbxvelumapiutils.h"
#include "fbxvelumlibraryfile.h"
#include "fwx.h"
#include "fwxscenedoc.h"
#include "fwxstylesfile.h"
#include "ifxstyles.h"
#include "qzapidocument.h"
#include "qzasset.h"
#include "qzassetidentity.h"
#include "qzassets.h"
#include "qzcontrol.h"
#include "qztest_assets.h"
#include "qztest_byname.h"
#include "qztest_peritems.h"
#include "qztext.h"
#include "rsedatabase.h"
#include "rsetxnmgr.h"
#include "xliveobjects.h"

namespace QzDocumentAssetsTest {


using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;
using Engine = FBxVelumAPIUtils;

// The styles value of a fixture document, written with the engine's own asset writer.
class StylesText {
 public:
  // The uses text goes into the entry unchanged as JSON, so a caller passes "[1, 0]" with its
  // brackets; an empty string leaves the member out.
  StylesText& Appearance(const std::wstring& internalName, const std::wstring& name, std::string uses = "") {
    return Add(m_rendering, internalName, name, Engine::GetTemplateAppearance(L"Generic"), uses);
  }
  StylesText& Material(const std::wstring& internalName, const std::wstring& name) {
    return Add(m_material, internalName, name, Engine::GetTemplatePhysicalMaterial());
  }
  // Written by hand instead of through Add, because Add puts an "asset" member into each entry.
  // The entry still takes its place in the rendering list, so a test can show that a style without
  // asset is passed over.
  StylesText& Bare(const std::wstring& internalName, const std::wstring& name) {
    m_rendering.push_back("{\"internalName\": \"" + QzText::ToUtf8(internalName) + "\", \"name\": \"" +
                          QzText::ToUtf8(name) + "\"}");
    return *this;
  }
  std::string Text() const {
    auto list = [](const std::vector<std::string>& entries) {
      std::string out = "[";
      // The separator goes before each entry except the first: no entries give "[]", two give "[a,
      // b]".
      for (size_t i = 0; i < entries.size(); ++i) out += (i ? ", " : "") + entries[i];
      return out + "]";
    };
    // Both lists are written even when empty. Each keeps the order of its own calls, but how
    // appearances and materials were mixed in the call chain is lost.
    return "{\"RenderingStyles\": " + list(m_rendering) + ", \"MaterialStyles\": " + list(m_material) + "}";
  }

 private:
  // uses: the style's "uses" pair as JSON ("[1, 0]"), none when empty.
  StylesText& Add(std::vector<std::string>& entries, const std::wstring& internalName, const std::wstring& name,
                  FBxVelumAssetPtr asset, const std::string& uses = "") {
    // The name has to be in the asset before it is serialized below, so that the asset's own name
    // and the entry's "name" agree.
    Engine::SetAssetUIName(asset, name);
    entries.push_back("{\"internalName\": \"" + QzText::ToUtf8(internalName) + "\", \"name\": \"" +
                      QzText::ToUtf8(name) + "\", " + (uses.empty() ? "" : "\"uses\": " + uses + ", ") +
                      "\"asset\": " + FBxVelumLibraryFile::SerializeAsset(*asset) + "}");
    return *this;
  }
  std::vector<std::string> m_rendering;
  std::vector<std::string> m_material;
};

class DocumentAssets : public QzPerItemsTest::PerItemsFixture {
 protected:
  // An armed fault that no call reached would otherwise still be waiting during the base teardown
  // or in the next test.
  void TearDown() override {
    QzControl::ResetFaults();
    PerItemsFixture::TearDown();
  }
  // A part with two appearances, three materials and a style without asset ("Shared" names an
  // appearance and a material).
  Document* Fixture() {
    Document* document = NewDocument(1);
    const std::string text = StylesText()
                                 .Appearance(L"a1", L"Red")
                                 .Bare(L"a0", L"Empty")
                                 .Appearance(L"a2", L"Shared")
                                 .Material(L"m1", L"Shared")
                                 .Material(L"m2", L"Steel")
                                 .Material(L"m3", L"Oak")
                                 .Text();
    // Size() - 1 is the scene of the document just made, so the fixture also works after other
    // documents were opened. EXPECT is used because ASSERT cannot stand in a function that returns
    // a value.
    EXPECT_EQ(S_OK, FWxStylesFile::Load(Scene(Size() - 1)->GetRSeDb(), text));
    return document;
  }
  // Gets the collection through the implementing class. On failure it returns an empty pointer, so
  // callers check it before use.
  static CComPtr<Assets> AssetsOf(Document* document) {
    CComPtr<Assets> assets;
    auto* object = dynamic_cast<CQzApiDocument*>(XUnknown::FromInterface(document));
    EXPECT_NE(nullptr, object);
    if (object) EXPECT_EQ(S_OK, object->GetAssets(&assets));
    return assets;
  }
  static LONG CountOf(Assets* assets) {
    // Starts at -1 so that a failed call cannot pass for an empty collection.
    LONG count = -1;
    EXPECT_EQ(S_OK, assets->get_Count(&count));
    return count;
  }
  static std::wstring NameOf(Asset* asset) {
    CComBSTR name;
    EXPECT_EQ(S_OK, asset->get_Name(&name));
    return name ? std::wstring(name) : std::wstring();
  }
  static std::wstring DisplayNameOf(Asset* asset) {
    CComBSTR name;
    EXPECT_EQ(S_OK, asset->get_DisplayName(&name));
    return name ? std::wstring(name) : std::wstring();
  }
  // Reads the engine's own collection past the asset objects, so a test can compare the two. The
  // index is that of the scene, and the result is a borrowed pointer.
  FWxStylesCollection* Collection(size_t index, bool material) {
    IFxStyles* styles = FWx::InterfaceSet(Scene(index), UTxGuidForIFxStyles);
    return styles->GetStylesCollection(
        material ? FBxStylesManager::c_MaterialCollection : FBxStylesManager::c_RenderingCollection, true);
  }
  // As a member of the derived fixture it is destroyed after TearDown has run but before the
  // PerItemsFixture part.
  QzTest::AssetScope scope_;
};

}  // namespace QzDocumentAssetsTest
