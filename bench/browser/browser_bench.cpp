// An entry's icon and tool tip queries (each names its adjustors and finds them in the library-wide
// table) with 1, 10 and 100 attached adjustors among 10, 1000 and 100000 in the table. Queries per
// second.
#include <benchmark/benchmark.h>

#include <string>

#include "brxdocmanager.h"
#include "brxexternaladjustor.h"
#include "rsedatabase.h"

namespace {

void EntryQueries(benchmark::State& state) {
  const auto attached = static_cast<int>(state.range(0));
  const auto table = static_cast<int>(state.range(1));
  RSeDatabase database;
  BRxDocManager manager(&database);
  BRxEntry* entry = manager.NewEntry(L"Note");
  const std::wstring& none = BRxExternalAdjustor::s_strNoTooltip;
  for (int i = 0; i < table; ++i) {
    BRxExternalAdjustor* adjustor = BRxExternalAdjustor::CreateExternalAdjustor(
        L"bench:" + std::to_wstring(i), {}, L"bench", i == 0 ? L"tip" : none, none, none, 0, 0, 0);
    adjustor->SetDocument(&database);
    if (i % (table / attached) == 0) entry->AddExternalAdjustor(adjustor);
  }
  const BRxContext context;
  for (auto _ : state) {
    benchmark::DoNotOptimize(entry->GetIcon(context));
    benchmark::DoNotOptimize(entry->GetIconTooltip(context));
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(EntryQueries)->Args({1, 10})->Args({10, 1000})->Args({100, 100000});

}  // namespace

BENCHMARK_MAIN();
