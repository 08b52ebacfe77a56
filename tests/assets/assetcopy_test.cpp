// An asset's copy into libraries and categories, its delete and its export, and the numbered names
// duplicates get.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "assets_fixture.h"
#include "qzasset.h"
#include "qzassets.h"
#include "qztest_byname.h"
#include "qztest_fakes.h"
#include "xliveobjects.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;
using Engine = FBxVelumAPIUtils;
using QzTest::FileBytes;
using QzTest::LibraryBuilder;

// Each test gets two writable libraries: the example, with categories, and a second one whose
// "oak" has the same id as the example's but another display name. That shared id is what the
// replace and new-id cases depend on.
class AssetCopyTest : public QzTest::AssetLibrariesFixture {
 protected:
  // The base runs first because the paths come from its scope_. Each file has to be written before
  // it is opened, and a failed ASSERT here ends SetUp, so the test body is not run on half-built
  // libraries.
  void SetUp() override {
    AssetLibrariesFixture::SetUp();
    path_ = scope_.Path(L"example.qrvllib");
    ASSERT_TRUE(LibraryBuilder(L"Example").CategoryExample().WriteTo(path_));
    library_ = Open(path_);
    otherPath_ = scope_.Path(L"other.qrvllib");
    LibraryBuilder other(L"Other");
    other.Asset(L"pine", L"material", L"Pine", {L"Conifer"});
    // "Old Oak" has to differ from the example's "Oak": the display name is how a test tells a
    // replaced asset from one that was left alone.
    other.Asset(L"oak", L"material", L"Old Oak");  // the id of one of the example's
    ASSERT_TRUE(other.WriteTo(otherPath_));
    other_ = Open(otherPath_);
  }
  // The member pointers would otherwise live until the fixture is destroyed, which is after the
  // base's TearDown. They are released first so that no library object outlives that step.
  void TearDown() override {
    library_.Release();
    other_.Release();
    AssetLibrariesFixture::TearDown();
  }

  // Looks an asset up by id, not by display name. The checks are EXPECT because ASSERT cannot be
  // used in a function that returns a value.
  static CComPtr<Asset> Material(AssetLibrary* library, const wchar_t* id) {
    CComPtr<AssetsEnumerator> list;
    EXPECT_EQ(S_OK, library->get_MaterialAssets(&list));
    CComPtr<Asset> asset;
    EXPECT_EQ(S_OK, list->get_Item(CComVariant(id), &asset));
    return asset;
  }
  // The path names nested categories with a slash, as in "Metal/Steel".
  static CComPtr<AssetCategory> Category(AssetLibrary* library, const wchar_t* path) {
    CComPtr<AssetCategories> categories;
    EXPECT_EQ(S_OK, library->get_MaterialAssetCategories(&categories));
    CComPtr<AssetCategory> category;
    EXPECT_EQ(S_OK, categories->get_Item(CComVariant(path), &category));
    return category;
  }
  // The getter is passed as a member pointer, so one helper serves Name, DisplayName and
  // CategoryName. A null BSTR reads as an empty string, which is how "no category" compares equal
  // to L"" in the copy cases.
  static std::wstring Text(Asset* asset, HRESULT (STDMETHODCALLTYPE Asset::*get)(BSTR*)) {
    CComBSTR text;
    EXPECT_EQ(S_OK, (asset->*get)(&text));
    return text ? std::wstring(text, text.Length()) : std::wstring();
  }
  // The variant takes its own reference, so the result stays valid after the local pointer is
  // released.
  static CComVariant Object(IUnknown* object) {
    CComPtr<IDispatch> dispatch;
    object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    return CComVariant(dispatch.p);
  }
  static CComVariant Boolean(bool value) { return CComVariant(value ? VARIANT_TRUE : VARIANT_FALSE); }
  // Automation's convention for an optional argument that the caller left out: VT_ERROR carrying
  // DISP_E_PARAMNOTFOUND.
  static CComVariant Missing() {
    CComVariant missing;
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    return missing;
  }

  std::wstring path_;
  std::wstring otherPath_;
  CComPtr<AssetLibrary> library_;
  CComPtr<AssetLibrary> other_;
};

// The cases share the same libraries, so successful copies pile up in other_ as the table runs.
// The source library has to stay unchanged until the loop is over; only then is steel moved within
// it.
TEST_F(AssetCopyTest, CopyToALibraryOrItsCategory) {
  const std::wstring lockedPath = scope_.Path(L"locked.qrvllib");
  ASSERT_TRUE(LibraryBuilder(L"Locked").ReadOnly().CategoryExample().WriteTo(lockedPath));
  CComPtr<AssetLibrary> locked = Open(lockedPath);
  CComPtr<Asset> steel = Material(library_, L"steel");
  CComPtr<Asset> glass = Material(library_, L"glass");
  QzTest::FakeDispatch foreign;
  VARIANT_BOOL yes = VARIANT_TRUE;
  CComVariant byRefTrue;
  // Copying a VT_BYREF variant copies just the pointer, so the table's entry still points at yes,
  // which must outlive the table.
  byRefTrue.vt = VT_BYREF | VT_BOOL;
  byRefTrue.pboolVal = &yes;

  // The loop only tests library for null and otherwise compares the copy's parent with other_. A
  // case that lands in a different library would need that check changed as well.
  struct Case {
    const char* what;
    CComPtr<Asset> asset;
    CComVariant target;
    CComVariant replace;
    HRESULT expected;
    const wchar_t* library;   // where the copy lands (its path), null for none
    const wchar_t* id;        // the copy's id; null: a new one
    const wchar_t* category;  // the copy's CategoryName
  };
  const Case cases[] = {
      {"another text", steel, CComVariant(L"Other"), Missing(), E_INVALIDARG, nullptr, nullptr, nullptr},
      {"a number", steel, CComVariant(3), Missing(), E_FAIL, nullptr, nullptr, nullptr},
      {"a read-only library", steel, Object(locked), Missing(), E_INVALIDARG, nullptr, nullptr, nullptr},
      {"its own library, no category", steel, Object(library_), Missing(), E_INVALIDARG, nullptr, nullptr, nullptr},
      {"its own current category", steel, Object(Category(library_, L"Metal/Steel")), Missing(), E_INVALIDARG,
       nullptr, nullptr, nullptr},
      {"a client's own object", steel, CComVariant(static_cast<IDispatch*>(&foreign)), Missing(), E_INVALIDARG,
       nullptr, nullptr, nullptr},
      {"another library's category", steel, Object(Category(other_, L"Conifer")), Missing(), S_OK, L"other",
       L"steel", L"Conifer"},
      {"another library", glass, Object(other_), Missing(), S_OK, L"other", L"glass", L""},
      // A copy into a library without a category ends without one.
      {"another library holding the id", Material(library_, L"oak"), Object(other_), Boolean(false), S_OK, L"other",
       nullptr, L""},
      {"the same, replacing (by reference)", Material(library_, L"oak"), Object(other_), byRefTrue, S_OK, L"other",
       L"oak", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both files are read again before every call, so the comparisons afterwards hold for refused
    // and successful copies alike: copying elsewhere must not write to the source library, and the
    // read-only one must never change.
    const std::string bytes = FileBytes(path_);
    const std::string lockedBytes = FileBytes(lockedPath);
    CComPtr<Asset> copy;
    EXPECT_EQ(c.expected, c.asset->CopyTo(c.target, c.replace, &copy));
    EXPECT_EQ(bytes, FileBytes(path_));
    EXPECT_EQ(lockedBytes, FileBytes(lockedPath));
    // A refused copy must leave the out pointer null.
    if (!c.library) {
      EXPECT_EQ(nullptr, copy);
      continue;
    }
    ASSERT_TRUE(copy);
    CComPtr<IDispatch> parent;
    ASSERT_EQ(S_OK, copy->get_Parent(&parent));
    // The parent is the library even when the target was a category, as for steel copied into
    // "Conifer".
    EXPECT_TRUE(Same(parent, other_));
    if (c.id) EXPECT_EQ(c.id, Text(copy, &Asset::get_Name));
    // A new id is generated here, so the test can only require that it isn't the one already
    // taken.
    if (!c.id) EXPECT_NE(L"oak", Text(copy, &Asset::get_Name));
    EXPECT_EQ(c.category, Text(copy, &Asset::get_CategoryName));
    EXPECT_EQ(Text(c.asset, &Asset::get_DisplayName), Text(copy, &Asset::get_DisplayName));
    EXPECT_FALSE(Same(copy, c.asset));
  }
  // Replaced in place: the other library's "oak" is the example's now.
  EXPECT_EQ(L"Oak", Engine::GetAssetUIName(otherPath_, L"oak"));

  // Into another category of its own library: a move, answered by this very object.
  CComPtr<Asset> moved;
  // steel starts in "Metal/Steel". The table showed that naming that same category is refused,
  // while a different one in the same library succeeds.
  ASSERT_EQ(S_OK, steel->CopyTo(Object(Category(library_, L"Wood")), Missing(), &moved));
  EXPECT_TRUE(Same(moved, steel));
  std::wstring wood;
  EXPECT_TRUE(Engine::GetAssetCategory(path_, L"steel", wood));
  EXPECT_EQ(L"Wood", wood);
  // A material into an appearance category.
  CComPtr<AssetCategories> appearances;
  ASSERT_EQ(S_OK, library_->get_AppearanceAssetCategories(&appearances));
  CComPtr<AssetCategory> paint;
  ASSERT_EQ(S_OK, appearances->get_Item(CComVariant(L"Paint"), &paint));
  CComPtr<Asset> none;
  EXPECT_EQ(E_INVALIDARG, steel->CopyTo(Object(paint), Missing(), &none));
  EXPECT_EQ(2u, foreign.Refs());  // the test's own and the table's: the asset kept none
}

TEST_F(AssetCopyTest, CopyToTheFavouritesByNameInAnyCase) {
  CComPtr<Asset> copy;
  // The text case in the table, "Other", was refused although a library of that name was open; the
  // favourites are reached by text, here in lower case.
  ASSERT_EQ(S_OK, Material(library_, L"oak")->CopyTo(CComVariant(L"favorites"), Missing(), &copy));
  ASSERT_TRUE(copy);
  EXPECT_EQ(L"Oak", Text(copy, &Asset::get_DisplayName));
  // The path is normalised first because the last check compares it with LibraryPath as an exact
  // string.
  const std::wstring favorites = Engine::FindCaseSensitiveLibPath(Engine::GetFavoriteLibraryPath());
  EXPECT_TRUE(Engine::GetAssetInstanceInLib(favorites, L"oak").IsNotNull());
  CComPtr<IDispatch> parent;
  ASSERT_EQ(S_OK, copy->get_Parent(&parent));
  CComBSTR path;
  CComPtr<AssetLibrary> library;
  ASSERT_EQ(S_OK, parent->QueryInterface(IID_AssetLibrary, reinterpret_cast<void**>(&library)));
  ASSERT_EQ(S_OK, library->get_LibraryPath(&path));
  EXPECT_EQ(favorites, std::wstring(path, path.Length()));
}

TEST_F(AssetCopyTest, DeleteOfALibraryAsset) {
  const std::wstring lockedPath = scope_.Path(L"locked.qrvllib");
  ASSERT_TRUE(LibraryBuilder(L"Locked").ReadOnly().CategoryExample().WriteTo(lockedPath));
  CComPtr<AssetLibrary> locked = Open(lockedPath);
  // A refused delete must also leave the asset in place, hence the engine lookup after it.
  EXPECT_EQ(E_FAIL, Material(locked, L"oak")->Delete());
  EXPECT_TRUE(Engine::GetAssetInstanceInLib(lockedPath, L"oak").IsNotNull());

  const FBxVelumAssetPtr material = Engine::GetTemplatePhysicalMaterial();
  // library_ was opened before this asset was added, so the lookup by id also shows that an open
  // library object sees later additions.
  ASSERT_TRUE(Engine::AddAssetToLibrary(path_, material));
  CComPtr<Asset> templated = Material(library_, material->id.c_str());
  CComPtr<MaterialAsset> face;
  ASSERT_EQ(S_OK, templated->QueryInterface(IID_MaterialAsset, reinterpret_cast<void**>(&face)));
  CComPtr<Asset> sub;
  ASSERT_EQ(S_OK, face->get_PhysicalAsset(&sub));
  EXPECT_EQ(E_FAIL, sub->Delete());  // a sub-asset

  CComPtr<Asset> oak = Material(library_, L"oak");
  ASSERT_EQ(S_OK, oak->Delete());
  // The pointer still holds a reference, so the object itself exists, but once its asset is gone
  // its calls answer E_FAIL, a second Delete included.
  CComBSTR name;
  EXPECT_EQ(E_FAIL, oak->get_Name(&name));
  EXPECT_EQ(E_FAIL, oak->Delete());
  // Opening the library again after the restart checks what was stored, not just what the old
  // objects report. "iron" shows that only the one asset went.
  scope_.Restart();
  ASSERT_TRUE(Engine::OpenVelumLibrary(path_));
  EXPECT_TRUE(Engine::GetAssetInstanceInLib(path_, L"oak").IsNull());
  EXPECT_TRUE(Engine::GetAssetInstanceInLib(path_, L"iron").IsNotNull());
}

TEST_F(AssetCopyTest, ALibraryAssetIsNotDuplicated) {
  CComPtr<Asset> copy;
  EXPECT_EQ(E_FAIL, Material(library_, L"oak")->Duplicate(CComVariant(L"Oak 2"), &copy));
  EXPECT_EQ(nullptr, copy);
}

TEST(MakeNumberedName, CountsOnFromTheNumberInTheLastParentheses) {
  // Taken names are matched whole: "Base(2147483648)x" does not block "Base(2147483648)", the
  // result expected in the last case.
  const std::set<std::wstring> names = {L"Base(4)", L"Base(1)(1)", L"Base(2147483648)x"};
  struct Case {
    const wchar_t* name;
    const wchar_t* expected;
  };
  // A positive number in the last parentheses is counted up until the name is free: "Base(3)"
  // tries 4, which is taken, and gives 5. Leading spaces and trailing letters around the digits
  // are tolerated, so "Base(3x)" also gives 5. Zero, negative, empty or too large numbers don't
  // count, and "(1)" is appended instead. The last case shows that counting on from 2147483647
  // must not wrap around.
  const Case cases[] = {
      {L"Base(3)", L"Base(5)"},  // "Base(4)" is taken
      {L"Base", L"Base(1)"},
      {L"Base(1)", L"Base(2)"},
      {L"(3)", L"(3)(1)"},  // nothing before the parenthesis
      {L"Base(0)", L"Base(0)(1)"},
      {L"Base(-2)", L"Base(-2)(1)"},
      {L"Base)x(", L"Base)x((1)"},
      {L"Base(3x)", L"Base(5)"},
      {L"Base( 7)", L"Base(8)"},
      {L"Base()", L"Base()(1)"},
      {L"Base(99999999999)", L"Base(99999999999)(1)"},
      {L"Base(2147483647)", L"Base(2147483648)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QzText::ToUtf8(c.name));
    EXPECT_EQ(c.expected, MakeNumberedName(names, c.name));
  }
}

TEST_F(AssetCopyTest, ConvertToBinaryFillsTheCallersArray) {
  CComPtr<Asset> oak = Material(library_, L"oak");
  std::vector<uint8_t> expected;
  std::wstring id;
  ASSERT_TRUE(Engine::ConvertAssetInstanceToBinary(Engine::GetAssetInstanceInLib(path_, L"oak"), expected, id));
  const LONG n = static_cast<LONG>(expected.size());
  // Keeps the table honest: the arrays of 3 and of 2 x 2 bytes must really be too short, and the
  // parse below skips 4 bytes of the result.
  ASSERT_GT(n, 8);
  auto bytesOf = [](SAFEARRAY* array, LONG count) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    void* data = nullptr;
    EXPECT_EQ(S_OK, SafeArrayAccessData(array, &data));
    if (data) std::memcpy(bytes.data(), data, bytes.size());
    SafeArrayUnaccessData(array);
    return bytes;
  };
  struct Case {
    const char* what;
    LONG elements;  // 0: no array
    LONG lower;
    bool twoDimensions;
    HRESULT expected;
  };
  // S_OK means that the data fitted into the given array; S_FALSE means that an array had to be
  // created or enlarged. Two dimensions are refused.
  const Case cases[] = {
      {"no array", 0, 0, false, S_FALSE},
      {"a shorter array", 3, 1, false, S_FALSE},
      {"a shorter two-dimensional array", 2, 0, true, E_INVALIDARG},
      {"an array of the size", n, 0, false, S_OK},
      {"a longer array", n + 5, 2, false, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SAFEARRAY* array = nullptr;
    if (c.elements) {
      // The second bound is used only when two dimensions are asked for, which doubles the number
      // of bytes to fill.
      SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(c.elements), c.lower}, {2, 0}};
      array = SafeArrayCreate(VT_UI1, c.twoDimensions ? 2 : 1, bounds);
      ASSERT_NE(nullptr, array);
      void* data = nullptr;
      ASSERT_EQ(S_OK, SafeArrayAccessData(array, &data));
      // The fill pattern makes bytes that the call did not write recognisable afterwards.
      std::memset(data, 0xAB, static_cast<size_t>(c.elements) * (c.twoDimensions ? 2 : 1));
      SafeArrayUnaccessData(array);
    }
    SAFEARRAY* const given = array;
    CComBSTR text;
    EXPECT_EQ(c.expected, oak->ConvertToBinary(&array, &text));
    if (given) EXPECT_EQ(given, array);  // the caller's array, never replaced
    ASSERT_NE(nullptr, array);
    // S_FALSE counts as success too, so created and enlarged arrays go through the same checks as
    // those that fitted.
    if (SUCCEEDED(c.expected)) {
      EXPECT_EQ(L"oak", std::wstring(text, text.Length()));
      LONG lower = -1;
      LONG upper = -1;
      SafeArrayGetLBound(array, 1, &lower);
      SafeArrayGetUBound(array, 1, &upper);
      // Enlarging keeps the lower bound: an array from 1 to 3 becomes one from 1 to n.
      EXPECT_EQ(c.elements ? c.lower : 0, lower);
      const LONG count = upper - lower + 1;
      // A longer array isn't cut down: with n + 5 elements the count stays n + 5, and the last
      // five keep their fill.
      EXPECT_EQ(std::max(n, c.elements), count);
      const std::vector<uint8_t> got = bytesOf(array, count);
      EXPECT_EQ(expected, std::vector<uint8_t>(got.begin(), got.begin() + n));
      for (LONG i = n; i < count; ++i) EXPECT_EQ(0xAB, got[static_cast<size_t>(i)]);  // kept
      // The bytes read back into an instance.
      std::shared_ptr<quorvel::platform::assets::IAssetInstance> read;
      std::string reason;
      ASSERT_TRUE(FBxVelumLibraryFile::ParseAsset(
          std::string(reinterpret_cast<const char*>(got.data()) + 4, static_cast<size_t>(n) - 4), read, reason))
          << reason;
      EXPECT_EQ(L"oak", read->id);
    } else {
      EXPECT_EQ(nullptr, text.m_str);
    }
    // The caller owns the array in every case, including one that the call created.
    SafeArrayDestroy(array);
  }
  CComBSTR text;
  EXPECT_EQ(E_INVALIDARG, oak->ConvertToBinary(nullptr, &text));
  SAFEARRAY* array = nullptr;
  // Both out pointers are required, and they are checked before an array is created, so array
  // stays null.
  EXPECT_EQ(E_INVALIDARG, oak->ConvertToBinary(&array, nullptr));
  EXPECT_EQ(nullptr, array);
}

}  // namespace
