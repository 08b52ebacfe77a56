// Walks of 10, 1000 and 100000 items over the map form (ObjectsEnumeratorByVariant) and the vector
// form (CQzNewEnumT over the test library's collection): For Each through _NewEnum with Next(1) and
// Next(64), IEnumUnknown with Next(1), and Item(i) for i from 1 to Count; and a node's children
// enumerator asked for every child by name (name table, then the key table). Items per second.
#include <benchmark/benchmark.h>

#include <QzTest.h>
#include <oleauto.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "qzbench_ratios.h"
#include "qzbench_sink.h"
#include "qzbrowsernodesenum.h"
#include "qzdispatchenum.h"

namespace {

// An item with an identity and no behaviour. The base's Release only counts down, so smart
// pointers may hold an item while a unique_ptr owns its memory.
class Item final : public QzBenchDispatch {
 public:
  Item() : QzBenchDispatch(IID_IQzTestItem) {}
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

using CQzBenchEnum = CQzNewEnumT<IQzTestCollection, IQzTestItem, 0x03004700>;

// One collection of n items in both forms; the items outlive both.
struct Collections {
  // Fills both forms from the same items in the same order, so a difference between their rows
  // comes from the enumerators and not from the data.
  explicit Collections(size_t n) {
    QzVariantEnumMap map;
    std::vector<IUnknown*> vector;
    for (size_t i = 0; i < n; ++i) {
      items.push_back(std::make_unique<Item>());
      wchar_t name[24];
      // Zero padding makes the names sort in number order: Item0000002 comes before Item0000010.
      // The largest size gives Item0100000, 11 characters, well within the buffer.
      swprintf(name, 24, L"Item%07zu", i + 1);
      map.emplace(ATL::CComBSTR(name), ATL::CComPtr<IDispatch>(items.back().get()));
      vector.push_back(items.back().get());
    }
    CreateObjectsEnumeratorByVariant(map, IID_ObjectsEnumeratorByVariant, reinterpret_cast<void**>(&byName), true);
    QzHandOutNewObject(new CQzBenchEnum(vector, 0), IID_IQzTestCollection, reinterpret_cast<void**>(&byNumber));
  }
  ~Collections() {
    byName.Release();
    byNumber.Release();
  }
  // Declared first and so destroyed last, after both enumerators have let go of their references.
  std::vector<std::unique_ptr<Item>> items;
  ATL::CComPtr<ObjectsEnumeratorByVariant> byName;
  ATL::CComPtr<IQzTestCollection> byNumber;
};

enum Form { kMap, kVector };

// Returns a borrowed pointer without AddRef, valid while c lives. The casts give both branches one
// type.
IDispatch* CollectionOf(Collections& c, Form form) {
  return form == kMap ? static_cast<IDispatch*>(c.byName.p) : static_cast<IDispatch*>(c.byNumber.p);
}

HRESULT NewEnumOf(Collections& c, Form form, IUnknown** out) {
  return form == kMap ? c.byName->get__NewEnum(out) : c.byNumber->get__NewEnum(out);
}

// For Each: _NewEnum, then Next(chunk) until the end.
void NewEnumWalk(benchmark::State& state, Form form, ULONG chunk) {
  const size_t n = static_cast<size_t>(state.range(0));
  Collections c(n);
  std::vector<VARIANT> items(chunk);
  for (auto _ : state) {
    // A new enumerator for every iteration starts at the first item without a Reset, so its
    // creation is part of the measured walk.
    ATL::CComPtr<IUnknown> unknown;
    ATL::CComPtr<IEnumVARIANT> e;
    if (FAILED(NewEnumOf(c, form, &unknown)) ||
        FAILED(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&e)))) {
      state.SkipWithError("no enumerator");
      return;
    }
    size_t walked = 0;
    ULONG fetched = 0;
    // A short count ends the walk. With 1000 items and a chunk of 64, fifteen full calls fetch 960
    // and the sixteenth fetches 40. When the size is a multiple of the chunk, as with Next(1), one
    // more call returning 0 is needed.
    do {
      e->Next(chunk, items.data(), &fetched);
      for (ULONG i = 0; i < fetched; ++i) VariantClear(&items[i]);
      walked += fetched;
    } while (fetched == chunk);
    // A run marked with an error is left out of the figures, so a walk that misses items cannot
    // pass as a fast one.
    if (walked != n) state.SkipWithError("walk missed items");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

// The collection's own IEnumUnknown, Next(1) from a Reset.
void EnumUnknownWalk(benchmark::State& state, Form form) {
  const size_t n = static_cast<size_t>(state.range(0));
  Collections c(n);
  ATL::CComPtr<IEnumUnknown> e;
  if (FAILED(CollectionOf(c, form)->QueryInterface(IID_IEnumUnknown, reinterpret_cast<void**>(&e)))) {
    state.SkipWithError("no IEnumUnknown");
    return;
  }
  for (auto _ : state) {
    // The same enumerator serves all iterations; without the Reset, each one after the first would
    // start at the end and find nothing.
    e->Reset();
    size_t walked = 0;
    IUnknown* item = nullptr;
    ULONG fetched = 0;
    while (e->Next(1, &item, &fetched) == S_OK) {
      // Next hands over a reference that the caller must give back.
      item->Release();
      ++walked;
    }
    if (walked != n) state.SkipWithError("walk missed items");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

// For i = 1 To coll.Count: coll.Item(i).
void ItemWalk(benchmark::State& state, Form form) {
  const size_t n = static_cast<size_t>(state.range(0));
  Collections c(n);
  for (auto _ : state) {
    LONG count = 0;
    // The two collections are called through their own typed interfaces, so the form is tested
    // here and again for each item.
    if (form == kMap) {
      c.byName->get_Count(&count);
    } else {
      c.byNumber->get_Count(&count);
    }
    VARIANT index;
    // The type is set once and only lVal changes below. A VT_I4 owns nothing, so no VariantClear
    // is needed.
    index.vt = VT_I4;
    for (LONG i = 1; i <= count; ++i) {
      index.lVal = i;
      HRESULT hr;
      if (form == kMap) {
        IDispatch* item = nullptr;
        hr = c.byName->get_Item(index, &item);
        if (item) item->Release();
      } else {
        IQzTestItem* item = nullptr;
        hr = c.byNumber->get_Item(index, &item);
        if (item) item->Release();
      }
      if (hr != S_OK) {
        state.SkipWithError("Item failed");
        return;
      }
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

class ChildNode final : public QzBenchDispatch {
 public:
  ChildNode() : QzBenchDispatch(IID_BrowserNode) {}
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

// For each child: children.Item(name), as a script looks a node up below its parent.
void ChildItemByName(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  // The nodes are declared before everything that refers to them, so they are destroyed last.
  std::vector<std::unique_ptr<ChildNode>> nodes;
  std::vector<ATL::CComVariant> names;
  QzVariantEnumMap keys;
  QzBrowserNodeNames nameTable;
  QzBrowserNodeList items;
  for (size_t i = 0; i < n; ++i) {
    nodes.push_back(std::make_unique<ChildNode>());
    wchar_t name[24], address[24];
    swprintf(name, 24, L"Child%07zu", i + 1);
    // Steps of 16 give each child its own address: 0x1000, 0x1010, 0x1020 and so on.
    swprintf(address, 24, L"0x%zx", 0x1000 + i * 16);
    // The key joins name and address, as in Child0000001:0x1000, while the name table maps
    // Child0000001 to 0x1000. The two tables must agree for a lookup by name to reach its node.
    keys.emplace(ATL::CComBSTR((std::wstring(name) + L":" + address).c_str()),
                 ATL::CComPtr<IDispatch>(nodes.back().get()));
    nameTable.emplace(name, address);
    items.emplace_back(nodes.back().get());
    // The variant holds a string, so get_Item is asked by name and not by position. Building it
    // here keeps the allocation out of the timing.
    names.emplace_back(name);
  }
  ATL::CComPtr<BrowserNodesEnumerator> children;
  if (FAILED(NewChildNodesEnumerator(keys, {}, nameTable, items, IID_BrowserNodesEnumerator,
                                     reinterpret_cast<void**>(&children)))) {
    state.SkipWithError("no enumerator");
    return;
  }
  for (auto _ : state) {
    for (const ATL::CComVariant& name : names) {
      BrowserNode* node = nullptr;
      if (children->get_Item(name, &node) != S_OK) {
        state.SkipWithError("Item failed");
        return;
      }
      node->Release();
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

// The figures in main read the 1000 and 100000 rows, so both sizes must stay.
void Sizes(benchmark::internal::Benchmark* b) { b->Arg(10)->Arg(1000)->Arg(100000); }

// The second argument becomes part of the row name, as in NewEnumWalk/map_next1/1000, and main
// spells the same names out in its list of forms.
BENCHMARK_CAPTURE(NewEnumWalk, map_next1, kMap, 1)->Apply(Sizes);
BENCHMARK_CAPTURE(NewEnumWalk, map_next64, kMap, 64)->Apply(Sizes);
BENCHMARK_CAPTURE(NewEnumWalk, vector_next1, kVector, 1)->Apply(Sizes);
BENCHMARK_CAPTURE(NewEnumWalk, vector_next64, kVector, 64)->Apply(Sizes);
BENCHMARK_CAPTURE(EnumUnknownWalk, map, kMap)->Apply(Sizes);
BENCHMARK_CAPTURE(EnumUnknownWalk, vector, kVector)->Apply(Sizes);
BENCHMARK_CAPTURE(ItemWalk, map, kMap)->Apply(Sizes);
BENCHMARK_CAPTURE(ItemWalk, vector, kVector)->Apply(Sizes);
BENCHMARK(ChildItemByName)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  // The figures point into these names, made once.
  static const std::vector<std::string> forms = {"map_next1", "map_next64", "vector_next1", "vector_next64"};
  static std::vector<std::string> names;
  // Each form adds three strings in a fixed order: the label, the large row and the small row. The
  // loop below relies on that grouping.
  for (const std::string& form : forms) {
    names.push_back("_NewEnum walk " + form + ", 100k / 1k per item");
    names.push_back("NewEnumWalk/" + form + "/100000");
    names.push_back("NewEnumWalk/" + form + "/1000");
  }
  std::vector<QzBenchFigure> figures;
  // The pointers are taken only once names is complete, because a growing vector moves its strings
  // and would leave them dangling. Twelve strings make four figures. The rows cost time per item,
  // so 26 ns at 100000 against 20 ns at 1000 gives 1.3, just within the goal.
  for (size_t i = 0; i < names.size(); i += 3)
    figures.push_back({names[i].c_str(), names[i + 1].c_str(), names[i + 2].c_str(), 1.3});
  return QzBenchMain(argc, argv, figures);
}
