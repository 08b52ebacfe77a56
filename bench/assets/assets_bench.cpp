// The asset value hot path: a float value of a library appearance read (the identity resolved in
// the library, then the engine's value) and written (resolved, changed, the library committed and
// its file written), over libraries of a growing number of appearances; and the value object's
// lookup through its asset's cache.
#include <benchmark/benchmark.h>

#include <atlcomcli.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "fbxvelumapiutils.h"
#include "fbxvelumlibraryfile.h"
#include "qzasset.h"
#include "qzassetlibraries.h"
#include "qzassets.h"
#include "qztext.h"

namespace {

// A library of n template appearances in a folder of its own, and its first appearance's object.
class Fixture {
 public:
  explicit Fixture(int64_t n) {
    m_folder = std::filesystem::temp_directory_path() / ("qz_bench_assets_" + std::to_string(getpid()) + "_" +
                                                          std::to_string(n));
    std::filesystem::create_directories(m_folder);
    m_path = QzText::FromUtf8((m_folder / "bench.qrvllib").string());
    // Written once and opened: adding the assets one by one would write the file n times.
    FBxVelumLibraryContent content;
    content.id = L"{6B1F0D2A-3C4E-4F50-8A6B-7C8D9E0F1A2B}";
    content.displayName = L"Bench";
    for (int64_t i = 0; i < n; ++i) {
      const FBxVelumAssetPtr look = FBxVelumAPIUtils::CloneAssetInstance(FBxVelumAPIUtils::GetTemplateAppearance(L"Generic"));
      if (i == 0) m_id = look->id;
      content.assets.push_back(look.Shared());
    }
    std::string reason;
    FBxVelumLibraryFile::Write(m_path, content, reason);
    FBxVelumAPIUtils::OpenVelumLibrary(m_path);
    m_path = FBxVelumAPIUtils::FindCaseSensitiveLibPath(m_path);
    m_libraries = new CQzAssetLibraries(nullptr);
    m_libraries->ExternalAddRef();
    CQzAssetLibrary* library = nullptr;
    if (SUCCEEDED(m_libraries->FindOrCreateLibrary(m_path, &library)) && library && library->GetAssets())
      CreateAssetDispatch(library->GetAssets(), m_id, kAppearanceAssetType, &m_asset);
  }
  ~Fixture() {
    m_asset.Release();
    m_libraries->ExternalRelease();
    FBxVelumAPIUtils::RemoveLibrary(m_path);
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
  }
  Asset* Get() const { return m_asset; }
  ATL::CComPtr<FloatAssetValue> Gloss() const {
    ATL::CComPtr<AssetValue> value;
    ATL::CComPtr<FloatAssetValue> gloss;
    if (m_asset && SUCCEEDED(m_asset->get_Item(ATL::CComVariant(L"generic_glossiness"), &value)))
      value->QueryInterface(IID_FloatAssetValue, reinterpret_cast<void**>(&gloss));
    return gloss;
  }

 private:
  std::filesystem::path m_folder;
  std::wstring m_path;
  std::wstring m_id;
  CQzAssetLibraries* m_libraries = nullptr;
  ATL::CComPtr<Asset> m_asset;
};

void FloatValueGet(benchmark::State& state) {
  Fixture fixture(state.range(0));
  ATL::CComPtr<FloatAssetValue> gloss = fixture.Gloss();
  if (!gloss) return state.SkipWithError("no value");
  double value = 0;
  for (auto _ : state) {
    if (FAILED(gloss->get_Value(&value))) state.SkipWithError("get_Value failed");
    benchmark::DoNotOptimize(value);
  }
}

void FloatValuePut(benchmark::State& state) {
  Fixture fixture(state.range(0));
  ATL::CComPtr<FloatAssetValue> gloss = fixture.Gloss();
  if (!gloss) return state.SkipWithError("no value");
  double value = 0.25;
  for (auto _ : state) {
    value = value > 0.5 ? 0.25 : value + 0.125;
    if (FAILED(gloss->put_Value(value))) state.SkipWithError("put_Value failed");
  }
}

void ValueLookup(benchmark::State& state) {
  Fixture fixture(state.range(0));
  Asset* asset = fixture.Get();
  if (!asset) return state.SkipWithError("no asset");
  // A client's hold keeps the value in the cache: each lookup finds it there.
  ATL::CComPtr<FloatAssetValue> held = fixture.Gloss();
  const ATL::CComVariant name(L"generic_glossiness");
  for (auto _ : state) {
    ATL::CComPtr<AssetValue> value;
    if (FAILED(asset->get_Item(name, &value))) state.SkipWithError("Item failed");
    benchmark::DoNotOptimize(value.p);
  }
}

BENCHMARK(FloatValueGet)->ArgName("assets")->Arg(1)->Arg(100)->Arg(1000);
BENCHMARK(FloatValuePut)->ArgName("assets")->Arg(1)->Arg(100);
BENCHMARK(ValueLookup)->ArgName("assets")->Arg(1)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
