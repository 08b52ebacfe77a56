// An asset's values: the nine kinds and their faces, reads and writes of a library asset (a fresh
// load reads them back), edit permission, list arguments, choices, limits, colours, textures,
// references, and the value cache with its reference rule.
#include <cmath>
#include <string>
#include <vector>

#include "assets_fixture.h"
#include "qzasset.h"
#include "qzassetidentity.h"
#include "qzassets.h"
#include "qzassetvalue.h"
#include "qzcolor.h"
#include "qztest_byname.h"
#include "qztest_fakes.h"
#include "xliveobjects.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;
using Engine = FBxVelumAPIUtils;
using QzTest::LibraryBuilder;
namespace A = quorvel::platform::assets;

// Name, type and values are all this sets. Limits, choices, read-only and multiple flags keep the
// defaults of AssetProperty, so a caller that wants them changes the returned copy before it goes
// into the asset.
A::AssetProperty Valued(const wchar_t* name, int32_t type, std::vector<A::AssetValue> values) {
  A::AssetProperty p;
  p.name = name;
  p.valueType = type;
  p.values = std::move(values);
  return p;
}

// An array of the type from lower bound 'lower' holding the values.
template <class T>
SAFEARRAY* ArrayOf(VARTYPE type, const std::vector<T>& values, LONG lower = 0) {
  // The element count comes first in a SAFEARRAYBOUND, then the lower bound.
  SAFEARRAYBOUND bound{static_cast<ULONG>(values.size()), lower};
  SAFEARRAY* array = SafeArrayCreate(type, 1, &bound);
  for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
    // SafeArrayPutElement counts from the lower bound, not from zero: three values with lower 1 go
    // to indices 1, 2 and 3.
    LONG at = lower + i;
    T value = values[static_cast<size_t>(i)];
    // For BSTR and interface pointers SafeArrayPutElement wants the pointer itself, for plain data
    // its address. It copies a string and adds a reference to an interface, so callers keep and
    // release what they passed in.
    if constexpr (std::is_pointer_v<T>)
      SafeArrayPutElement(array, &at, value);
    else
      SafeArrayPutElement(array, &at, &value);
  }
  // The caller owns the array; the tests hand it to an ArrayHolder.
  return array;
}

// Owns one SAFEARRAY and destroys it, with its element copies and references, at the end of the
// scope. A null array is allowed and is left alone.
struct ArrayHolder {
  explicit ArrayHolder(SAFEARRAY* a = nullptr) : array(a) {}
  ~ArrayHolder() {
    if (array) SafeArrayDestroy(array);
  }
  // A copy would destroy the same array a second time.
  ArrayHolder(const ArrayHolder&) = delete;
  ArrayHolder& operator=(const ArrayHolder&) = delete;
  SAFEARRAY* array;
};

// Copies a one-dimensional array out in index order, whatever its lower bound. SafeArrayGetElement
// hands out copies: for BSTR elements the caller must call SysFreeString, for interface elements
// Release, and the array itself still has to be destroyed separately.
template <class T>
std::vector<T> Elements(SAFEARRAY* array) {
  std::vector<T> out;
  // An empty array from bound 0 has upper bound -1, so the loop doesn't run. The same start values
  // give an empty result if a bound can't be read.
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    T value{};
    SafeArrayGetElement(array, &i, &value);
    out.push_back(value);
  }
  return out;
}

// Writes a library file with the asset "look", opens it, and keeps the library, its asset
// collection and "look" ready for each test. Tests fetch single values with Value, change them
// through the API, and call Reload to see what reached the file. Write can run again in mid-test
// to switch the library between writable and read-only; values fetched earlier belong to the old
// load, so they must be fetched anew.
class AssetValuesTest : public QzTest::AssetLibrariesFixture {
 protected:
  void SetUp() override {
    AssetLibrariesFixture::SetUp();
    // Tests start from a writable library; the permission test rewrites it as read-only itself.
    Write(false);
  }
  // "look": one property of each kind; "stone": a physical asset it can reference.
  void Write(bool readOnly) {
    // The old objects go before the restart, and both pointers must be empty again because they
    // are filled anew below; CComPtr's address operator expects a null pointer.
    look_.Release();
    library_.Release();
    scope_.Restart();  // the file is read again
    LibraryBuilder builder(L"Values");
    builder.ReadOnly(readOnly);
    A::IAssetInstance& look = builder.Asset(L"look", L"appearance", L"Look");
    // Fractional limits on an integer show how they are rounded. The stored 3 lies above 2.9, and
    // later tests write 7 and 9 with success: limits are reported to the client, they don't
    // restrict what is stored.
    A::AssetProperty layers = Valued(L"layers", A::kIntegerValue, {int32_t{3}});
    layers.hasLimits = true;
    layers.minimum = -2.9;
    layers.maximum = 2.9;
    layers.allowsMultiple = true;
    // These limits don't fit into 32 bits, so GetLimits has to clamp them. The missing value also
    // makes this the integer with an empty list.
    A::AssetProperty wide = Valued(L"wide", A::kIntegerValue, {});
    wide.hasLimits = true;
    wide.minimum = -1e12;
    wide.maximum = 1e12;
    // The property stores the number of a choice, not its name: 20 stands for "gloss", which is
    // what get_Value returns.
    A::AssetProperty finish = Valued(L"finish", A::kChoiceValue, {int32_t{20}});
    finish.choices = {{L"matte", L"Matte finish", 10}, {L"gloss", L"Gloss finish", 20}};
    // Only the maximum is set, so the lower limit shows the default. The label differs from the
    // name, which lets the tests tell DisplayName from Name.
    A::AssetProperty gloss = Valued(L"gloss", A::kFloatValue, {0.5});
    gloss.hasLimits = true;
    gloss.maximum = 1.0;
    gloss.percentage = true;
    gloss.units = L"%";
    gloss.label = L"Glossiness";
    gloss.allowsMultiple = true;
    // Read-only by the property's own flag, while the library around it can be written. It has no
    // limits either.
    A::AssetProperty locked = Valued(L"locked", A::kFloatValue, {1.0});
    locked.readOnly = true;
    // Two values, so that a single read can be shown to return the first.
    A::AssetProperty maps = Valued(L"maps", A::kFilenameValue, {std::wstring(L"a.png"), std::wstring(L"b.png")});
    maps.allowsMultiple = true;
    // Engine colours run from 0 to 1 in each channel, unlike the 0 to 255 of the Color object.
    A::AssetProperty tints = Valued(L"tint", A::kColorValue, {GRxColor{1.0f, 0.5f, 0.0f, 1.0f}});
    tints.allowsMultiple = true;
    A::AssetProperty links = Valued(L"links", A::kReferenceValue, {});
    links.allowsMultiple = true;
    A::AssetProperty none = Valued(L"none", A::kReferenceValue, {});
    // Thirteen properties, deliberately not in name order: the asset numbers them by name, so
    // "wide", third here, is number 13 there. Adding or removing one changes the counts expected
    // in three tests.
    look.properties = {Valued(L"flag", A::kBooleanValue, {true}),
                       layers,
                       wide,
                       finish,
                       gloss,
                       locked,
                       Valued(L"note", A::kStringValue, {std::wstring(L"hello")}),
                       maps,
                       tints,
                       Valued(L"pattern", A::kTextureValue, {std::wstring(L"")}),
                       links,
                       none,
                       Valued(L"empty", A::kFloatValue, {})};
    builder.Asset(L"stone", L"physical", L"Stone");
    // A second appearance asset gives the reference test two targets of different types.
    builder.Asset(L"clay", L"appearance", L"Clay");
    path_ = scope_.Path(L"values.qrvllib");
    ASSERT_TRUE(builder.WriteTo(path_));
    // assets_ is a plain pointer into the opened library and holds no reference of its own, so
    // library_ has to stay held for as long as assets_ is used.
    library_ = Open(path_);
    assets_ = QzLiveObjects<CQzAssetLibrary>::FromUnknown(library_)->GetAssets();
    ASSERT_EQ(S_OK, CreateAssetDispatch(assets_, L"look", kAppearanceAssetType, &look_));
  }
  // Success doesn't prove that the asset exists: an id the library lacks also gives S_OK and an
  // object. The reference test relies on this to get an asset that names nothing.
  CComPtr<Asset> Physical(const wchar_t* id) {
    CComPtr<Asset> asset;
    EXPECT_EQ(S_OK, CreateAssetDispatch(assets_, id, kPhysicalAssetType, &asset));
    return asset;
  }
  // Fetches a value by name from the given asset, or from look_ when none is given, and asks it
  // for the interface of its kind. A missing name or a wrong kind is recorded as a test failure
  // and gives a null pointer, which the caller would then dereference.
  template <class Kind>
  CComPtr<Kind> Value(const wchar_t* name, Asset* asset = nullptr) {
    CComPtr<AssetValue> value;
    EXPECT_EQ(S_OK, (asset ? asset : look_.p)->get_Item(CComVariant(name), &value));
    CComPtr<Kind> kind;
    if (value) EXPECT_EQ(S_OK, value->QueryInterface(QZ_IID_OF(Kind), reinterpret_cast<void**>(&kind)));
    return kind;
  }
  // A new process reads the file.
  void Reload() {
    // The API objects stay held across the restart while the engine's loaded data is dropped. A
    // value read afterwards must find its property again in the fresh load, so it shows what was
    // saved and not what was left in memory.
    scope_.Restart();
    ASSERT_TRUE(Engine::OpenVelumLibrary(path_));
  }

  std::wstring path_;
  CComPtr<AssetLibrary> library_;
  // Not counted; replaced with library_ in each Write.
  CQzAssets* assets_ = nullptr;
  CComPtr<Asset> look_;
};

// Runs each kind through the same checks, one table row per kind, then tests how the asset looks
// its values up by number and by name.
TEST_F(AssetValuesTest, EachKindAnswersItsTypesNamesAndFaces) {
  struct Case {
    const wchar_t* name;
    const IID* kind;
    ObjectTypeEnum type;
    AssetValueTypeEnum valueType;
    const wchar_t* label;
  };
  // Only "gloss" was given a label; for the others DisplayName falls back to the property's name.
  const Case cases[] = {
      {L"flag", &IID_BooleanAssetValue, kBooleanAssetValueObject, kAssetValueTypeBoolean, L"flag"},
      {L"layers", &IID_IntegerAssetValue, kIntegerAssetValueObject, kAssetValueTypeInteger, L"layers"},
      {L"finish", &IID_ChoiceAssetValue, kChoiceAssetValueObject, kAssetValueTypeChoice, L"finish"},
      {L"gloss", &IID_FloatAssetValue, kFloatAssetValueObject, kAssetValueTypeFloat, L"Glossiness"},
      {L"note", &IID_StringAssetValue, kStringAssetValueObject, kAssetValueTypeString, L"note"},
      {L"maps", &IID_FilenameAssetValue, kFilenameAssetValueObject, kAssetValueTypeFilename, L"maps"},
      {L"tint", &IID_ColorAssetValue, kColorAssetValueObject, kAssetValueTypeColor, L"tint"},
      {L"pattern", &IID_TextureAssetValue, kTextureAssetValueObject, kAssetValueTypeTexture, L"pattern"},
      {L"links", &IID_ReferenceAssetValue, kReferenceAssetValueObject, kAssetValueTypeReference, L"links"},
  };
  // The same interface constants as in the table, so the loop below can skip a row's own kind by
  // comparing addresses.
  const IID* kinds[] = {&IID_BooleanAssetValue, &IID_IntegerAssetValue, &IID_ChoiceAssetValue,
                        &IID_FloatAssetValue,   &IID_StringAssetValue,  &IID_FilenameAssetValue,
                        &IID_ColorAssetValue,   &IID_TextureAssetValue, &IID_ReferenceAssetValue};
  for (const Case& c : cases) {
    // Names the row in failure messages, since the checks are the same for each.
    SCOPED_TRACE(QzText::ToUtf8(c.name));
    CComPtr<AssetValue> value;
    ASSERT_EQ(S_OK, look_->get_Item(CComVariant(c.name), &value));
    ObjectTypeEnum type{};
    ASSERT_EQ(S_OK, value->get_Type(&type));
    EXPECT_EQ(c.type, type);
    AssetValueTypeEnum valueType{};
    ASSERT_EQ(S_OK, value->get_ValueType(&valueType));
    EXPECT_EQ(c.valueType, valueType);
    CComBSTR name;
    ASSERT_EQ(S_OK, value->get_Name(&name));
    EXPECT_EQ(std::wstring(c.name), std::wstring(name));
    CComBSTR label;
    ASSERT_EQ(S_OK, value->get_DisplayName(&label));
    EXPECT_EQ(std::wstring(c.label), std::wstring(label));
    CComPtr<Asset> parent;
    ASSERT_EQ(S_OK, value->get_Parent(&parent));
    EXPECT_TRUE(Same(parent, look_));
    // One face for the kind, AssetValue and IDispatch; no other kind, no Asset.
    CComPtr<IUnknown> own;
    // The pointer is stored as it comes, without asking for IUnknown. The comparison below
    // therefore needs the very same interface pointer for all three requests, which is stricter
    // than belonging to the same object.
    ASSERT_EQ(S_OK, value->QueryInterface(*c.kind, reinterpret_cast<void**>(&own)));
    for (const IID* iid : {&IID_AssetValue, &IID_IDispatch}) {
      CComPtr<IUnknown> face;
      ASSERT_EQ(S_OK, value->QueryInterface(*iid, reinterpret_cast<void**>(&face)));
      EXPECT_EQ(own.p, face.p);
    }
    // Each value is asked for the eight kinds it isn't, so a client can find the kind by
    // QueryInterface alone.
    for (const IID* other : kinds) {
      if (other == c.kind) continue;
      CComPtr<IUnknown> none;
      EXPECT_EQ(E_NOINTERFACE, value->QueryInterface(*other, reinterpret_cast<void**>(&none)));
    }
    CComPtr<IUnknown> asset;
    EXPECT_EQ(E_NOINTERFACE, value->QueryInterface(IID_Asset, reinterpret_cast<void**>(&asset)));
    EXPECT_EQ(E_INVALIDARG, value->get_Type(nullptr));
  }
  // By number in name order, the last at Count; a name in other case is none.
  LONG count = 0;
  ASSERT_EQ(S_OK, look_->get_Count(&count));
  EXPECT_EQ(13, count);
  CComPtr<AssetValue> last;
  // Numbers run from 1 to Count: 13 is the last value, while 0 and 14 are refused below.
  ASSERT_EQ(S_OK, look_->get_Item(CComVariant(count), &last));
  CComBSTR name;
  ASSERT_EQ(S_OK, last->get_Name(&name));
  EXPECT_EQ(std::wstring(L"wide"), std::wstring(name));
  CComPtr<AssetValue> none;
  EXPECT_EQ(E_INVALIDARG, look_->get_Item(CComVariant(L"FLAG"), &none));
  EXPECT_EQ(E_INVALIDARG, look_->get_Item(CComVariant(count + 1), &none));
  EXPECT_EQ(E_INVALIDARG, look_->get_Item(CComVariant(0), &none));
}

// Reads the values as loaded, writes them singly and as lists, then reloads the file and compares.
// The value objects are fetched once and used on both sides of the reload.
TEST_F(AssetValuesTest, ReadsAndWritesOfEachKindReachTheLibraryFile) {
  CComPtr<BooleanAssetValue> flag = Value<BooleanAssetValue>(L"flag");
  CComPtr<IntegerAssetValue> layers = Value<IntegerAssetValue>(L"layers");
  CComPtr<FloatAssetValue> gloss = Value<FloatAssetValue>(L"gloss");
  CComPtr<StringAssetValue> note = Value<StringAssetValue>(L"note");
  CComPtr<FilenameAssetValue> maps = Value<FilenameAssetValue>(L"maps");
  CComPtr<ColorAssetValue> tint = Value<ColorAssetValue>(L"tint");
  VARIANT_BOOL b = VARIANT_FALSE;
  ASSERT_EQ(S_OK, flag->get_Value(&b));
  EXPECT_EQ(VARIANT_TRUE, b);
  LONG l = 0;
  ASSERT_EQ(S_OK, layers->get_Value(&l));
  EXPECT_EQ(3, l);
  double d = 0;
  ASSERT_EQ(S_OK, gloss->get_Value(&d));
  EXPECT_EQ(0.5, d);
  CComBSTR text;
  ASSERT_EQ(S_OK, note->get_Value(&text));
  EXPECT_EQ(std::wstring(L"hello"), std::wstring(text));
  // The string must be freed before its address is passed again, or the first text would leak.
  text.Empty();
  ASSERT_EQ(S_OK, maps->get_Value(&text));
  // The list holds two names; the single read returns the first.
  EXPECT_EQ(std::wstring(L"a.png"), std::wstring(text));

  ASSERT_EQ(S_OK, flag->put_Value(VARIANT_FALSE));
  ASSERT_EQ(S_OK, layers->put_Value(7));
  ASSERT_EQ(S_OK, gloss->put_Value(0.25));
  ASSERT_EQ(S_OK, note->put_Value(nullptr));  // a null text is ""
  // The array starts at 1 to show that the elements are taken from its own lower bound. The list
  // replaces the 0.25 just written, as the next one replaces the 7 in "layers".
  ArrayHolder doubles(ArrayOf<double>(VT_R8, {0.1, 0.2, 0.3}, 1));
  ASSERT_EQ(S_OK, gloss->put_Values(doubles.array));
  ArrayHolder longs(ArrayOf<LONG>(VT_I4, {1, 2}));
  ASSERT_EQ(S_OK, layers->put_Values(longs.array));
  CComBSTR one(L"c.png");
  // A null BSTR is a valid empty string in COM, so the element is accepted and not refused as
  // missing.
  ArrayHolder names(ArrayOf<BSTR>(VT_BSTR, {one.m_str, nullptr}));
  ASSERT_EQ(S_OK, maps->put_Values(names.array));
  CComPtr<Color> orange;
  ASSERT_EQ(S_OK, CQzColor::Create(255, 128, 0, 0.5, &orange));
  ASSERT_EQ(S_OK, tint->put_Value(orange));

  Reload();
  ASSERT_EQ(S_OK, flag->get_Value(&b));
  EXPECT_EQ(VARIANT_FALSE, b);
  SAFEARRAY* read = nullptr;
  ASSERT_EQ(S_OK, layers->get_Values(&read));
  // Just the two list elements are left; the single 7 written before them is gone.
  EXPECT_EQ((std::vector<LONG>{1, 2}), Elements<LONG>(read));
  // Each get_Values hands over an array that the caller must destroy before the variable is used
  // again.
  SafeArrayDestroy(read);
  ASSERT_EQ(S_OK, gloss->get_Values(&read));
  EXPECT_EQ((std::vector<double>{0.1, 0.2, 0.3}), Elements<double>(read));  // in array order from bound 1
  // Starts at -1 so that a 0 can only come from the call. The list was written from bound 1 but is
  // returned from bound 0: the caller's bound isn't kept.
  LONG lower = -1;
  SafeArrayGetLBound(read, 1, &lower);
  EXPECT_EQ(0, lower);
  SafeArrayDestroy(read);
  text.Empty();
  ASSERT_EQ(S_OK, note->get_Value(&text));
  EXPECT_EQ(0u, text.Length());
  ASSERT_EQ(S_OK, maps->get_Values(&read));
  std::vector<BSTR> files = Elements<BSTR>(read);
  ASSERT_EQ(2u, files.size());
  EXPECT_EQ(std::wstring(L"c.png"), std::wstring(files[0]));
  EXPECT_EQ(0u, SysStringLen(files[1]));  // the null element stored as ""
  // Elements made its own copies of the strings, so they are freed here in addition to the array.
  for (BSTR f : files) SysFreeString(f);
  SafeArrayDestroy(read);
  // (255, 128, 0, 0.5) is (1.0, 128/255, 0.0, 0.5) in the engine and the same Color back.
  std::vector<GRxColor> stored;
  // Reads the engine's floats directly, past the Color object. A conversion that is wrong in the
  // same way in both directions would otherwise go unnoticed.
  AssetIdentity identity;
  MakeAssetIdentity(identity, L"look", kAppearanceAssetType);
  ASSERT_EQ(S_OK, ReadColorValues(identity, assets_, L"tint", stored));
  ASSERT_EQ(1u, stored.size());
  EXPECT_FLOAT_EQ(1.0f, stored[0].red);
  EXPECT_FLOAT_EQ(128.0f / 255.0f, stored[0].green);
  EXPECT_FLOAT_EQ(0.0f, stored[0].blue);
  EXPECT_FLOAT_EQ(0.5f, stored[0].alpha);
  CComPtr<Color> back;
  ASSERT_EQ(S_OK, tint->get_Value(&back));
  // 128 becomes 128/255, about 0.50196, and must come back as 128. Cutting off a slightly smaller
  // product instead of rounding it would give 127.
  BYTE green = 0;
  double opacity = 0;
  ASSERT_EQ(S_OK, back->get_Green(&green));
  ASSERT_EQ(S_OK, back->get_Opacity(&opacity));
  EXPECT_EQ(128, green);
  EXPECT_DOUBLE_EQ(0.5, opacity);

  // An empty list: floats fail the single read, integers read 0, lists are empty.
  CComPtr<FloatAssetValue> empty = Value<FloatAssetValue>(L"empty");
  EXPECT_EQ(E_FAIL, empty->get_Value(&d));
  ASSERT_EQ(S_OK, empty->get_Values(&read));
  EXPECT_TRUE(Elements<double>(read).empty());
  SafeArrayDestroy(read);
  CComPtr<IntegerAssetValue> wide = Value<IntegerAssetValue>(L"wide");
  // A value other than 0, so the check shows that the call wrote the result and didn't just leave
  // the variable alone.
  l = 5;
  ASSERT_EQ(S_OK, wide->get_Value(&l));
  EXPECT_EQ(0, l);
}

// Tries the setters on a library that can't be written, then on a locked property of one that can.
// The arguments are ones a writable asset would take, so permission is the only reason left for
// E_FAIL.
TEST_F(AssetValuesTest, SettersNeedAChangeableAssetAndProperty) {
  Write(true);
  // Cleared after the rewrite, so that only engine calls made by the setters below can appear in
  // the log.
  QzControl::ClearLog("assets");
  const std::string before = QzTest::FileBytes(path_);
  CComPtr<Color> color;
  ASSERT_EQ(S_OK, CQzColor::Create(1, 2, 3, 1.0, &color));
  ArrayHolder doubles(ArrayOf<double>(VT_R8, {1.0}));
  CComPtr<Asset> stone = Physical(L"stone");
  EXPECT_EQ(E_FAIL, Value<BooleanAssetValue>(L"flag")->put_Value(VARIANT_FALSE));
  EXPECT_EQ(E_FAIL, Value<IntegerAssetValue>(L"layers")->put_Value(1));
  EXPECT_EQ(E_FAIL, Value<ChoiceAssetValue>(L"finish")->put_Value(CComBSTR(L"matte")));
  EXPECT_EQ(E_FAIL, Value<FloatAssetValue>(L"gloss")->put_Value(0.1));
  EXPECT_EQ(E_FAIL, Value<FloatAssetValue>(L"gloss")->put_Values(doubles.array));
  EXPECT_EQ(E_FAIL, Value<StringAssetValue>(L"note")->put_Value(CComBSTR(L"x")));
  EXPECT_EQ(E_FAIL, Value<ColorAssetValue>(L"tint")->put_Value(color));
  EXPECT_EQ(E_FAIL, Value<ReferenceAssetValue>(L"links")->put_Value(stone));
  EXPECT_EQ(E_FAIL, Value<FloatAssetValue>(L"gloss")->put_HasTexture(VARIANT_TRUE));
  // The current texture state is no change: S_OK even here.
  EXPECT_EQ(S_OK, Value<FloatAssetValue>(L"gloss")->put_HasTexture(VARIANT_FALSE));
  // A refused write must leave both the file and the engine untouched; a setter that calls the
  // engine first and fails afterwards would show up in the log.
  EXPECT_EQ(before, QzTest::FileBytes(path_));
  EXPECT_TRUE(QzControl::LogEntries("assets").empty());

  // A read-only property of a writable library.
  Write(false);
  // Fetched after the second Write, since the asset was opened anew.
  CComPtr<FloatAssetValue> locked = Value<FloatAssetValue>(L"locked");
  VARIANT_BOOL readOnly = VARIANT_FALSE;
  ASSERT_EQ(S_OK, locked->get_IsReadOnly(&readOnly));
  EXPECT_EQ(VARIANT_TRUE, readOnly);
  EXPECT_EQ(E_FAIL, locked->put_Value(2.0));
  EXPECT_EQ(S_OK, locked->put_HasTexture(VARIANT_FALSE));
}

// An array of the wrong shape or element type gives E_INVALIDARG. One of the right type with an
// unusable element gives E_FAIL.
TEST_F(AssetValuesTest, ListPutsCheckTheirArrayFirst) {
  CComPtr<FloatAssetValue> gloss = Value<FloatAssetValue>(L"gloss");
  CComPtr<ColorAssetValue> tint = Value<ColorAssetValue>(L"tint");
  CComPtr<ReferenceAssetValue> links = Value<ReferenceAssetValue>(L"links");
  // One element in each of two dimensions: type and size would do, only the number of dimensions
  // is wrong.
  SAFEARRAYBOUND two[2] = {{1, 0}, {1, 0}};
  ArrayHolder square(SafeArrayCreate(VT_R8, 2, two));
  ArrayHolder texts(ArrayOf<BSTR>(VT_BSTR, {nullptr}));
  CComPtr<Color> red;
  ASSERT_EQ(S_OK, CQzColor::Create(255, 0, 0, 1.0, &red));
  CComPtr<IDispatch> redDispatch;
  red->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&redDispatch));
  // Elements of IUnknown flagged as IDispatch ones count as IDispatch; plain IUnknown ones do not.
  ArrayHolder withIid(ArrayOf<IUnknown*>(VT_UNKNOWN, {static_cast<IUnknown*>(redDispatch.p)}));
  withIid.array->fFeatures =
      static_cast<USHORT>((withIid.array->fFeatures & ~FADF_UNKNOWN) | FADF_HAVEIID | FADF_DISPATCH);
  // The same element without the changed flags, so only the flags decide between success and
  // refusal.
  ArrayHolder unknowns(ArrayOf<IUnknown*>(VT_UNKNOWN, {static_cast<IUnknown*>(redDispatch.p)}));
  ArrayHolder nullColor(ArrayOf<IDispatch*>(VT_DISPATCH, {nullptr}));
  // Declared before the array that refers to it. Locals are destroyed in reverse order, so the
  // array gives up its reference while the object still exists.
  QzTest::FakeDispatch foreign;
  ArrayHolder notColor(ArrayOf<IDispatch*>(VT_DISPATCH, {static_cast<IDispatch*>(&foreign)}));
  enum Target { kFloats, kColors, kReferences };
  struct Case {
    const char* name;
    Target target;
    SAFEARRAY* array;
    HRESULT expected;
  };
  // The colour array that succeeds for colours is used again for references: its type passes there
  // too, and the failure comes from the element.
  const Case cases[] = {
      {"no array", kFloats, nullptr, E_INVALIDARG},
      {"two dimensions", kFloats, square.array, E_INVALIDARG},
      {"texts for floats", kFloats, texts.array, E_INVALIDARG},
      {"IUnknown with IDispatch's flags", kColors, withIid.array, S_OK},
      {"plain IUnknown", kColors, unknowns.array, E_INVALIDARG},
      {"a null colour", kColors, nullColor.array, E_FAIL},
      {"no Color", kColors, notColor.array, E_FAIL},
      {"a Color for references", kReferences, withIid.array, E_FAIL},  // it answers no Asset
      {"a null asset", kReferences, nullColor.array, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HRESULT hr = c.target == kFloats   ? gloss->put_Values(c.array)
                       : c.target == kColors ? tint->put_Values(c.array)
                                             : links->put_Values(c.array);
    EXPECT_EQ(c.expected, hr);
  }
}

// Covers the data that describes a value: names and labels of choices, limits for integers and
// floats, percentage and units. Some cases are set directly in the loaded engine asset because the
// API offers no way to them.
TEST_F(AssetValuesTest, ChoicesAndLimits) {
  CComPtr<ChoiceAssetValue> finish = Value<ChoiceAssetValue>(L"finish");
  SAFEARRAY* names = nullptr;
  SAFEARRAY* texts = nullptr;
  ASSERT_EQ(S_OK, finish->GetChoices(&names, &texts));
  // The two arrays run in parallel: the name and label at one index belong to the same choice, in
  // the order the property lists them.
  std::vector<BSTR> n = Elements<BSTR>(names), t = Elements<BSTR>(texts);
  ASSERT_EQ(2u, n.size());
  EXPECT_EQ(std::wstring(L"gloss"), std::wstring(n[1]));
  EXPECT_EQ(std::wstring(L"Matte finish"), std::wstring(t[0]));
  for (BSTR s : n) SysFreeString(s);
  for (BSTR s : t) SysFreeString(s);
  SafeArrayDestroy(names);
  SafeArrayDestroy(texts);
  CComBSTR value;
  ASSERT_EQ(S_OK, finish->get_Value(&value));
  EXPECT_EQ(std::wstring(L"gloss"), std::wstring(value));
  // Choice names are matched by exact case, and an empty text is no choice. Both give
  // E_INVALIDARG, which a client can tell from the E_FAIL of a property that can't be changed.
  EXPECT_EQ(E_INVALIDARG, finish->put_Value(CComBSTR(L"MATTE")));
  EXPECT_EQ(E_INVALIDARG, finish->put_Value(CComBSTR(L"")));
  ASSERT_EQ(S_OK, finish->put_Value(CComBSTR(L"matte")));
  value.Empty();
  ASSERT_EQ(S_OK, finish->get_Value(&value));
  EXPECT_EQ(std::wstring(L"matte"), std::wstring(value));
  // An engine integer that is no choice's.
  Engine::GetAssetInstanceInLib(path_, L"look")->Find(L"finish")->values = {int32_t{99}};
  value.Empty();
  // 99 belongs neither to "matte" (10) nor to "gloss" (20), so there is no name to return and the
  // read fails instead of giving an empty text.
  EXPECT_EQ(E_FAIL, finish->get_Value(&value));

  VARIANT_BOOL hasLow = VARIANT_FALSE, hasHigh = VARIANT_FALSE;
  LONG low = 0, high = 0;
  ASSERT_EQ(S_OK, Value<IntegerAssetValue>(L"layers")->GetLimits(&hasLow, &low, &hasHigh, &high));
  EXPECT_EQ(VARIANT_TRUE, hasLow);
  // Limits are cut towards zero: -2.9 gives -2, where rounding down would give -3, and 2.9 gives
  // 2. Both results thus stay inside the real range.
  EXPECT_EQ(-2, low);
  EXPECT_EQ(2, high);
  ASSERT_EQ(S_OK, Value<IntegerAssetValue>(L"wide")->GetLimits(&hasLow, &low, &hasHigh, &high));
  EXPECT_EQ(INT32_MIN, low);  // beyond the range: its end
  EXPECT_EQ(INT32_MAX, high);
  // NaN compares false with everything, so clamping by comparisons alone would let it through to
  // the integer conversion, which C++ leaves undefined for it. It has to be handled on its own and
  // is reported as 0.
  Engine::GetAssetInstanceInLib(path_, L"look")->Find(L"wide")->maximum = std::nan("");
  ASSERT_EQ(S_OK, Value<IntegerAssetValue>(L"wide")->GetLimits(&hasLow, &low, &hasHigh, &high));
  EXPECT_EQ(0, high);
  // Both start at -1 so that the 0.0 expected for the lower limit must have been written by the
  // call.
  double lowLimit = -1, highLimit = -1;
  CComPtr<FloatAssetValue> gloss = Value<FloatAssetValue>(L"gloss");
  ASSERT_EQ(S_OK, gloss->GetLimits(&hasLow, &lowLimit, &hasHigh, &highLimit));
  EXPECT_EQ(VARIANT_TRUE, hasHigh);
  EXPECT_EQ(0.0, lowLimit);
  EXPECT_EQ(1.0, highLimit);
  VARIANT_BOOL flag = VARIANT_FALSE;
  ASSERT_EQ(S_OK, gloss->get_IsPercentage(&flag));
  EXPECT_EQ(VARIANT_TRUE, flag);
  CComBSTR units;
  ASSERT_EQ(S_OK, gloss->get_Units(&units));
  EXPECT_EQ(std::wstring(L"%"), std::wstring(units));
  ASSERT_EQ(S_OK, Value<FloatAssetValue>(L"locked")->GetLimits(&hasLow, &lowLimit, &hasHigh, &highLimit));
  EXPECT_EQ(VARIANT_FALSE, hasLow);
}

// Gives a colour a texture, changes the texture's type and takes it away again, checking the state
// seen from the value and from the whole asset. Then reads a value that is itself a texture.
TEST_F(AssetValuesTest, TexturesHangUnderFloatsAndColours) {
  CComPtr<ColorAssetValue> tint = Value<ColorAssetValue>(L"tint");
  CComPtr<AssetTexture> texture;
  // Having no texture isn't an error: the call succeeds and returns a null pointer, so clients
  // must test the pointer as well as the result.
  ASSERT_EQ(S_OK, tint->get_Texture(&texture));
  EXPECT_FALSE(texture);
  QzControl::ClearLog("assets");
  ASSERT_EQ(S_OK, tint->put_HasTexture(VARIANT_TRUE));
  ASSERT_FALSE(QzControl::LogEntries("assets").empty());
  // Creating the texture is the first engine call that switching it on makes, with an empty text
  // as its second argument.
  EXPECT_EQ("CreateTexture(99588, \"\")", QzControl::LogEntries("assets").front());
  ASSERT_EQ(S_OK, tint->get_Texture(&texture));
  ASSERT_TRUE(texture);
  // The texture's own values.
  CComPtr<AssetValue> source;
  ASSERT_EQ(S_OK, texture->get_Item(CComVariant(L"texture_source"), &source));
  CComPtr<Asset> parent;
  EXPECT_EQ(E_NOINTERFACE, source->get_Parent(&parent));  // the texture is no Asset
  ASSERT_EQ(S_OK, texture->ChangeTextureType(kCheckerTexture, CComVariant()));
  AssetTextureTypeEnum type{};
  ASSERT_EQ(S_OK, texture->get_TextureType(&type));
  EXPECT_EQ(kCheckerTexture, type);
  VARIANT_BOOL hasTexture = VARIANT_FALSE;
  // The asset reports a texture as soon as one of its properties has one.
  ASSERT_EQ(S_OK, look_->get_HasTexture(&hasTexture));
  EXPECT_EQ(VARIANT_TRUE, hasTexture);
  ASSERT_EQ(S_OK, tint->put_HasTexture(VARIANT_FALSE));
  ASSERT_EQ(S_OK, tint->get_HasTexture(&hasTexture));
  EXPECT_EQ(VARIANT_FALSE, hasTexture);
  // A texture value always makes a new texture object.
  CComPtr<TextureAssetValue> pattern = Value<TextureAssetValue>(L"pattern");
  CComPtr<AssetTexture> first, second;
  ASSERT_EQ(S_OK, pattern->get_Value(&first));
  // Different from asset values, which come back as the same object while one is held: here the
  // first texture is still held, yet the second read makes another.
  ASSERT_EQ(S_OK, pattern->get_Value(&second));
  EXPECT_FALSE(Same(first, second));
}

// Follows a reference list from empty, through refused targets, to two assets read back from the
// file, and ends with the referencing asset deleted.
TEST_F(AssetValuesTest, ReferencesConnectThisSystemsAssetsInOrder) {
  CComPtr<ReferenceAssetValue> links = Value<ReferenceAssetValue>(L"links");
  CComPtr<Asset> referenced;
  // S_FALSE passes a SUCCEEDED test, so a client has to compare it explicitly to learn that
  // nothing is referenced.
  EXPECT_EQ(S_FALSE, links->get_Value(&referenced));
  SAFEARRAY* list = nullptr;
  EXPECT_EQ(S_FALSE, links->get_Values(&list));
  // With an empty list even a null result pointer gets S_FALSE, not E_INVALIDARG.
  EXPECT_EQ(S_OK, links->get_Value(nullptr) == S_FALSE ? S_OK : E_FAIL);

  QzTest::FakeDispatch foreign;
  // The object has only the methods of IDispatch, although the cast calls it an Asset. The setter
  // must recognise it as foreign before calling an Asset method, which would run past its method
  // table.
  EXPECT_EQ(E_INVALIDARG, links->put_Value(reinterpret_cast<Asset*>(static_cast<IDispatch*>(&foreign))));
  EXPECT_EQ(E_INVALIDARG, links->put_Value(nullptr));
  CComPtr<Asset> stone = Physical(L"stone");
  CComPtr<Asset> clay;
  ASSERT_EQ(S_OK, CreateAssetDispatch(assets_, L"clay", kAppearanceAssetType, &clay));
  CComPtr<Asset> gone = Physical(L"gone");  // names no asset
  // An asset object of this system, but with no asset behind it in the library. That gives E_FAIL,
  // while foreign and null pointers give E_INVALIDARG.
  EXPECT_EQ(E_FAIL, links->put_Value(gone));
  CComPtr<IDispatch> a, b;
  stone->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&a));
  clay->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&b));
  // Clay comes first although the file lists Stone before it, so the order read back must be that
  // of the list and not of the library.
  ArrayHolder both(ArrayOf<IDispatch*>(VT_DISPATCH, {b.p, a.p}));
  ASSERT_EQ(S_OK, links->put_Values(both.array));
  Reload();
  ASSERT_EQ(S_OK, links->get_Values(&list));
  std::vector<IDispatch*> got = Elements<IDispatch*>(list);
  ASSERT_EQ(2u, got.size());
  std::vector<std::wstring> names;
  for (IDispatch* each : got) {
    CComPtr<Asset> asset;
    each->QueryInterface(IID_Asset, reinterpret_cast<void**>(&asset));
    CComBSTR name;
    asset->get_DisplayName(&name);
    names.emplace_back(name);
    // Elements received a reference of its own for each pointer; destroying the array releases
    // only those the array holds.
    each->Release();
  }
  SafeArrayDestroy(list);
  EXPECT_EQ((std::vector<std::wstring>{L"Clay", L"Stone"}), names);
  ASSERT_EQ(S_OK, links->get_Value(&referenced));
  ASSERT_TRUE(referenced);

  // The referencing asset gone: a failure, not "nothing referenced".
  ASSERT_TRUE(Engine::DeleteAssets(path_, {L"look"}));
  CComPtr<Asset> after;
  // Without this distinction a client would take a deleted asset for one with an empty reference
  // list, since both have nothing to return.
  EXPECT_EQ(E_FAIL, links->get_Value(&after));
  EXPECT_EQ(E_FAIL, links->get_Values(&list));
}

// Checks the cache by pointer and the lifetimes by the count of live API objects.
TEST_F(AssetValuesTest, AValueLivesWhileHeldAndKeepsItsAssetAlive) {
  // Taken while look_ is held and before a value exists, so the count includes the asset but no
  // value.
  const int64_t before = QzControl::Counter("api.objects").load();
  CComPtr<AssetValue> first;
  ASSERT_EQ(S_OK, look_->get_Item(CComVariant(L"gloss"), &first));
  CComPtr<AssetValue> again;
  ASSERT_EQ(S_OK, look_->get_Item(CComVariant(L"gloss"), &again));
  EXPECT_EQ(first.p, again.p);  // the same object while held
  again.Release();
  // The asset released by the client lives on in the value.
  look_.Release();
  CComPtr<FloatAssetValue> gloss;
  ASSERT_EQ(S_OK, first->QueryInterface(IID_FloatAssetValue, reinterpret_cast<void**>(&gloss)));
  double value = 0;
  ASSERT_EQ(S_OK, gloss->get_Value(&value));
  CComPtr<Asset> parent;
  ASSERT_EQ(S_OK, first->get_Parent(&parent));
  CComBSTR name;
  ASSERT_EQ(S_OK, parent->get_Name(&name));
  EXPECT_EQ(std::wstring(L"look"), std::wstring(name));
  // These pointers all have to go before the count is read: parent holds the asset and gloss holds
  // the value, and either would keep both objects alive.
  parent.Release();
  gloss.Release();
  first.Release();  // the last: out of the cache, the asset released, both gone
  // If the count was N with look_ alive, it must now be N - 1: the value is gone, and so is the
  // asset that it alone kept alive. A result of N or more would mean a reference was left behind.
  EXPECT_EQ(before - 1, QzControl::Counter("api.objects").load());  // look_ was counted before
  // A new request makes a new object.
  ASSERT_EQ(S_OK, CreateAssetDispatch(assets_, L"look", kAppearanceAssetType, &look_));
  CComPtr<IUnknown> enumerator;
  ASSERT_EQ(S_OK, look_->get__NewEnum(&enumerator));
  CComPtr<IEnumVARIANT> items;
  ASSERT_EQ(S_OK, enumerator->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)));
  ULONG walked = 0;
  CComVariant item;
  while (items->Next(1, &item, nullptr) == S_OK) {
    ++walked;
    // Releases the value before the next call overwrites the variant.
    item.Clear();
  }
  EXPECT_EQ(13u, walked);
}

// Reads a member by name, as a script does. Property and method flags are passed together because
// a script can't tell a property with arguments, such as Item, from a method. A failure is
// recorded under the member's name and gives an empty variant.
CComVariant Get(IDispatch* object, const wchar_t* name, std::vector<CComVariant> args = {}) {
  CComVariant result;
  EXPECT_EQ(S_OK, QzTest::ByName(object, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args), &result))
      << QzText::ToUtf8(name);
  return result;
}

// The writing counterpart of Get; the value travels as the only argument.
void Put(IDispatch* object, const wchar_t* name, const CComVariant& value) {
  EXPECT_EQ(S_OK, QzTest::ByName(object, name, DISPATCH_PROPERTYPUT, {value})) << QzText::ToUtf8(name);
}

// Repeats reads and writes through IDispatch alone, so it tests the names, argument passing and
// variant types a script sees, not the typed interfaces.
TEST_F(AssetValuesTest, AScriptReadsAndWritesValuesByName) {
  CComPtr<IDispatch> asset;
  look_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&asset));
  struct Case {
    const wchar_t* property;
    CComVariant before;
    CComVariant after;
  };
  // CComVariant compares the variant type before the content, so the expected values must have the
  // exact type: a LONG for an integer value, a bool for a flag.
  const Case cases[] = {
      {L"gloss", CComVariant(0.5), CComVariant(0.75)},
      {L"finish", CComVariant(L"gloss"), CComVariant(L"matte")},
      {L"flag", CComVariant(true), CComVariant(false)},
      {L"note", CComVariant(L"hello"), CComVariant(L"by name")},
      {L"layers", CComVariant(static_cast<LONG>(3)), CComVariant(static_cast<LONG>(9))},
      {L"maps", CComVariant(L"a.png"), CComVariant(L"z.png")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QzText::ToUtf8(c.property));
    CComVariant value = Get(asset, L"Item", {CComVariant(c.property)});
    // Checked before pdispVal is used, which is only meaningful for a variant holding an object.
    ASSERT_EQ(VT_DISPATCH, value.vt);
    EXPECT_EQ(c.before, Get(value.pdispVal, L"Value"));
    Put(value.pdispVal, L"Value", c.after);
    EXPECT_EQ(c.after, Get(value.pdispVal, L"Value"));
    EXPECT_EQ(CComVariant(c.property), Get(value.pdispVal, L"Name"));
  }
  CComVariant gloss = Get(asset, L"Item", {CComVariant(L"gloss")});
  EXPECT_EQ(CComVariant(static_cast<LONG>(kAssetValueTypeFloat)), Get(gloss.pdispVal, L"ValueType"));
  EXPECT_EQ(CComVariant(L"%"), Get(gloss.pdispVal, L"Units"));
  CComVariant tint = Get(asset, L"Item", {CComVariant(L"tint")});
  CComVariant color = Get(tint.pdispVal, L"Value");
  ASSERT_EQ(VT_DISPATCH, color.vt);
  // The cast matters: Red arrives as a byte variant, and a LONG of 255 would not compare equal to
  // it.
  EXPECT_EQ(CComVariant(static_cast<BYTE>(255)), Get(color.pdispVal, L"Red"));
  // The asset's own new members.
  Put(asset, L"DisplayName", CComVariant(L"Looks"));
  EXPECT_EQ(CComVariant(L"Looks"), Get(asset, L"DisplayName"));
  EXPECT_EQ(CComVariant(static_cast<LONG>(13)), Get(asset, L"Count"));
  // The builder gave the asset no category, which reads as an empty text and not as a failure.
  EXPECT_EQ(CComVariant(L""), Get(asset, L"CategoryName"));
  EXPECT_EQ(CComVariant(false), Get(asset, L"IsUsed"));
  EXPECT_EQ(CComVariant(static_cast<LONG>(kGenericLocalType)), Get(asset, L"LocalType"));
}

}  // namespace
