// Walks of the Documents collection over 10 and 1000 open documents in server mode: Item(i) for i
// from 1 to Count, ItemByName of every document, and For Each through _NewEnum. Documents per
// second. The registry is a throwaway file, so the server registration touches nothing else.
#include <benchmark/benchmark.h>

#include <atlcomcli.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QzTalmaris.h>

#include "apiobject.h"
#include "fwxdocmanager.h"
#include "pandelimodule.h"
#include "qzbench_ratios.h"
#include "qzdocuments.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "svxapp.h"
#include "svxutil.h"

namespace {

// Puts the process into server mode with count open documents for one benchmark run. Each
// benchmark builds it before its timed loop, so the set-up is not measured. The folder name
// depends on the process id alone, so successive fixtures reuse one path and each must be
// destroyed before the next is built.
struct OpenDocuments {
  explicit OpenDocuments(int count) {
    folder = std::filesystem::temp_directory_path() / ("qz_bench_documents_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    DllRegisterServer();
    CoCreateInstance(CLSID_PandeliApiServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                     reinterpret_cast<void**>(&client));
    SVxApp::InitializeAsServer();
    for (int i = 0; i < count; ++i) {
      // The file is written first so that the path exists when the document manager opens it.
      RSeDocumentRecord record;
      record.documentType = 1;
      const std::wstring path = QzText::FromUtf8((folder / ("part" + std::to_string(i) + ".zpf")).string());
      RSeDocumentFile::Write(path, record);
      FWxSceneDoc* scene = nullptr;
      SVxUtil::GetDocManager()->OpenDocument(path, &scene);
      // Paths are kept in opening order, which makes names.back() the document opened last.
      names.push_back(path);
    }
    QzCreateApiObject<CQzDocuments>(&documents);
  }
  ~OpenDocuments() {
    // The pointers are released by hand because member destructors run after this body, hence
    // after CoUninitialize. Release also nulls them, so those destructors then do nothing.
    documents.Release();
    SVxApp::TerminateServer();
    client.Release();
    DllUnregisterServer();
    CoUninitialize();
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
  ATL::CComPtr<IUnknown> client;
  ATL::CComPtr<Documents> documents;
  std::vector<std::wstring> names;
};

void ItemByPosition(benchmark::State& state) {
  OpenDocuments open(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (LONG i = 1; i <= state.range(0); ++i) {
      // Declared inside the loop so that each reference is dropped before the next lookup; that
      // release is part of the measured cost.
      ATL::CComPtr<Document> document;
      open.documents->get_Item(i, &document);
      benchmark::DoNotOptimize(document.p);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ItemByName(benchmark::State& state) {
  OpenDocuments open(static_cast<int>(state.range(0)));
  // The BSTRs are allocated ahead of the timed loop, leaving only the lookups in it.
  std::vector<ATL::CComBSTR> names;
  for (const std::wstring& n : open.names) names.emplace_back(n.c_str());
  for (auto _ : state) {
    for (const ATL::CComBSTR& name : names) {
      ATL::CComPtr<Document> document;
      open.documents->get_ItemByName(name, &document);
      benchmark::DoNotOptimize(document.p);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void NewEnumWalk(benchmark::State& state) {
  OpenDocuments open(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ATL::CComPtr<IUnknown> unknown;
    open.documents->get__NewEnum(&unknown);
    ATL::CComQIPtr<IEnumVARIANT> walk(unknown);
    // One VARIANT serves the whole walk: VariantClear drops the item's reference and leaves it
    // empty for the next call.
    VARIANT item;
    VariantInit(&item);
    while (walk && walk->Next(1, &item, nullptr) == S_OK) VariantClear(&item);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The last document alone, by position and by name: what a lookup costs as the collection grows.
void ItemLast(benchmark::State& state) {
  OpenDocuments open(static_cast<int>(state.range(0)));
  const LONG last = static_cast<LONG>(state.range(0));
  // No item count is set here, so the reporter takes the cost per iteration, which is one lookup.
  for (auto _ : state) {
    ATL::CComPtr<Document> document;
    open.documents->get_Item(last, &document);
    benchmark::DoNotOptimize(document.p);
  }
}

void ItemByNameLast(benchmark::State& state) {
  OpenDocuments open(static_cast<int>(state.range(0)));
  const ATL::CComBSTR name(open.names.back().c_str());
  for (auto _ : state) {
    ATL::CComPtr<Document> document;
    open.documents->get_ItemByName(name, &document);
    benchmark::DoNotOptimize(document.p);
  }
}

BENCHMARK(ItemByPosition)->Arg(10)->Arg(1000);
BENCHMARK(ItemLast)->Arg(10)->Arg(1000);
BENCHMARK(ItemByNameLast)->Arg(10)->Arg(1000);
BENCHMARK(ItemByName)->Arg(10)->Arg(1000);
BENCHMARK(NewEnumWalk)->Arg(10)->Arg(1000);

}  // namespace

int main(int argc, char** argv) {
  // A private registry for the server registration.
  const std::string registry = (std::filesystem::temp_directory_path() / ("qz_bench_registry_" + std::to_string(getpid()) + ".reg")).string();
  // Must precede the benchmarks, since every fixture registers the server when it is built. The
  // final 1 replaces a value already in the environment.
  setenv("TALMARIS_REGISTRY_FILE", registry.c_str(), 1);
  // The row names must match the registered ones. The first figure divides two costs: 300 ns at
  // 1000 documents over 200 ns at 10 gives 1.5, within the goal of 2. The second has no divisor
  // and is compared in nanoseconds.
  QzBenchMain(argc, argv,
              {{"Documents.Item(last), 1000 / 10 documents", "ItemLast/1000", "ItemLast/10", 2},
               {"Documents.ItemByName(last) at 1000 documents (ns)", "ItemByNameLast/1000", nullptr, 2000}});
  std::filesystem::remove(registry);
  return 0;
}
