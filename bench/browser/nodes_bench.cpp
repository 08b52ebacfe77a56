// A node's children under a top entry with 10, 100 and 1000 children: BrowserNodes (one node per
// child, the key, number and name tables in one pass), then For Each over it, and Item by name.
// Children per second.
#include <benchmark/benchmark.h>

#include <atlcomcli.h>

#include <memory>
#include <string>

#include <QzTalmaris.h>

#include "brxdocmanager.h"
#include "pandelipvtfactory.h"
#include "pmxpartdoc.h"
#include "qzapidocument.h"
#include "qzbrowserpanes.h"
#include "ufrxrep.h"

namespace {

// Builds a part document in memory whose browser holds one top entry with the wanted number of
// client children, and times two ways of reading them through the COM interfaces. The constructor
// loads the entries as JSON, then goes from the panes to the first pane and its top node, which is
// the benchmarks' way in. ChildrenForEach fetches the collection anew in each iteration and
// enumerates it, while ChildByName fetches it once and times the lookup alone.
struct PartWithChildren {
  explicit PartWithChildren(int children) {
    CPandeliPvtFactory::Create(IID__IQzPandeliPvtFactory, reinterpret_cast<void**>(&factory));
    UFRxRep* rep = UFRxRep::Create(1);
    scene = std::make_unique<PMxPartDoc>(rep);
    rep->Release();
    CQzApiDocument::Create(scene.get(), &document);
    std::string entries = R"({"id": 1, "kind": "entry", "name": "Top", "children": [)";
    std::string rest;
    for (int i = 0; i < children; ++i) {
      // The top entry has id 1, so child i gets id i + 2: two children give the list "2, 3" and
      // records named Child0 and Child1. Each record starts with a comma because it follows the
      // top entry's.
      entries += (i ? ", " : "") + std::to_string(i + 2);
      rest += R"(, {"id": )" + std::to_string(i + 2) + R"(, "kind": "client", "name": "Child)" + std::to_string(i) +
              R"(", "identifier": "AddIn:)" + std::to_string(i + 2) + R"(", "typeName": "T"})";
    }
    scene->GetBRxDocManager()->Load(R"({"entries": [)" + entries + "]}" + rest +
                                    R"(], "arrangements": [{"internalName": "Model", "top": 1}]})");
    ATL::CComPtr<BrowserPanes> panes;
    document->get_BrowserPanes(&panes);
    ATL::CComPtr<BrowserPaneObject> pane;
    panes->get_Item(ATL::CComVariant(1), &pane);
    ATL::CComPtr<IDispatch> node;
    pane->get_TopNode(&node);
    node->QueryInterface(IID_BrowserNode, reinterpret_cast<void**>(&top));
  }
  ~PartWithChildren() {
    // Released by hand, because the members' own destructors run only after this body, when the
    // scene and the factory are already gone.
    top.Release();
    document.Release();
    scene.reset();
    if (factory) factory->Release();
  }
  _IQzPandeliPvtFactory* factory = nullptr;
  std::unique_ptr<PMxPartDoc> scene;
  ATL::CComPtr<Document> document;
  ATL::CComPtr<BrowserNode> top;
};

void ChildrenForEach(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  PartWithChildren part(count);
  for (auto _ : state) {
    ATL::CComPtr<BrowserNodesEnumerator> children;
    part.top->get_BrowserNodes(&children);
    ATL::CComPtr<IUnknown> unknown;
    children->get__NewEnum(&unknown);
    ATL::CComQIPtr<IEnumVARIANT> items(unknown);
    VARIANT item;
    VariantInit(&item);
    // Next hands over a reference in item, so each one is cleared before the next fetch.
    ULONG fetched = 0;
    while (items->Next(1, &item, &fetched) == S_OK) VariantClear(&item);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(ChildrenForEach)->Arg(10)->Arg(100)->Arg(1000);

void ChildByName(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  PartWithChildren part(count);
  ATL::CComPtr<BrowserNodesEnumerator> children;
  part.top->get_BrowserNodes(&children);
  const ATL::CComVariant name((L"Child" + std::to_wstring(count / 2)).c_str());
  for (auto _ : state) {
    ATL::CComPtr<BrowserNode> child;
    children->get_Item(name, &child);
    benchmark::DoNotOptimize(child.p);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ChildByName)->Arg(10)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
