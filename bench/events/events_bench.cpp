// One fire of an event with two arguments (BSTR, LONG) to 1, 10 and 100 counting sinks, tracing
// off: the snapshot walk, InvokeSink (floating-point state, active client) and each sink's Invoke.
// Beside it the application events' save fire under the Combined handling-code rule (a fresh code
// per sink, each sink answering 513), to the same numbers of sinks; and the deferred events' queue
// and drain; and a framework document event delivered through a document's events object (the
// notifier's subscription, a new context, the dispatch and vtable walks); and one change queueing
// the modeling after-events of many objects, with and without repeats; and the fine-grained
// observer's classification of an entity event (the segment's document kind and the code tables).
#include <benchmark/benchmark.h>

#include <oleauto.h>

#include <iterator>
#include <vector>

#include <memory>

#include <functional>
#include <string>

#include "fbxmodel.h"
#include "fwxchangerequest.h"
#include "fwxdocchangecontext.h"
#include "fwxdocevent.h"
#include "fwxfileaccesseventsmgr.h"
#include "qzfinegrainedeventsobserver.h"
#include "qzmodelingevents.h"
#include "svxapp.h"
#include "fwxscenedoc.h"
#include "qzapidocument.h"
#include "qzdocumentevents.h"
#include "qzapplicationevents.h"
#include "qzdeferredevents.h"
#include "rsedatabase.h"
#include "ufrxrep.h"
#include "qzbench_ratios.h"
#include "qzbench_sink.h"
#include "xconnectionpoint.h"
#include "xunknown.h"

namespace {

// {4E3E2A41-6A0C-4F0B-9C55-2B3B6F0E9A11}
inline constexpr IID kBenchEventsIid = {0x4E3E2A41, 0x6A0C, 0x4F0B, {0x9C, 0x55, 0x2B, 0x3B, 0x6F, 0x0E, 0x9A, 0x11}};

class CountingSink final : public QzBenchDispatch {
 public:
  CountingSink() : QzBenchDispatch(kBenchEventsIid) {}
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    invokes += params->cArgs;
    return S_OK;
  }
  ULONG invokes = 0;
};

class Source final : public XUnknown,
                     public XConnectionPointContainerImpl<Source>,
                     public XConnectionPointImpl<Source, &kBenchEventsIid> {
 public:
  using Point = XConnectionPointImpl<Source, &kBenchEventsIid>;
  using ConnectionMap = XConnectionMap<Point>;
  Source() : XUnknown(nullptr) { AttachConnectionPoints(); }
  HRESULT InternalQueryInterface(REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  const IID& PrimaryType() override { return IID_IConnectionPointContainer; }
  ULONG TypeInfoId() override { return 0; }
};

void FireToSinks(benchmark::State& state) {
  auto* source = new Source;
  source->ExternalAddRef();
  std::vector<CountingSink> sinks(static_cast<size_t>(state.range(0)));
  for (CountingSink& sink : sinks) {
    DWORD cookie = 0;
    if (FAILED(source->Advise(&sink, &cookie))) state.SkipWithError("Advise fails");
  }
  VARIANT args[2];
  args[0].vt = VT_I4;  // the last argument first
  args[0].lVal = 7;
  args[1].vt = VT_BSTR;
  args[1].bstrVal = SysAllocString(L"Part1.ipt");
  DISPPARAMS params = {args, nullptr, 2, 0};
  for (auto _ : state) {
    ULONG called = source->FireToAll(3, params);
    benchmark::DoNotOptimize(called);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  VariantClear(&args[1]);
  source->ExternalRelease();
}
BENCHMARK(FireToSinks)->Arg(1)->Arg(10)->Arg(100);

class AnsweringSink final : public QzBenchDispatch {
 public:
  AnsweringSink() : QzBenchDispatch(DIID_ApplicationEventsSink) {}
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    // The handling code is the last argument, first in the array.
    if (params->cArgs && params->rgvarg[0].vt == (VT_BYREF | VT_I4)) *params->rgvarg[0].plVal = 513;
    return S_OK;
  }
};

void CombinedRuleFireToSinks(benchmark::State& state) {
  auto* events = new CQzApplicationEvents(nullptr);
  events->ExternalAddRef();
  std::vector<AnsweringSink> sinks(static_cast<size_t>(state.range(0)));
  for (AnsweringSink& sink : sinks) {
    DWORD cookie = 0;
    if (FAILED(events->Dispatch().Advise(&sink, &cookie))) state.SkipWithError("Advise fails");
  }
  for (auto _ : state) {
    HandlingCodeEnum code = kEventNotHandled;
    events->FireDocumentEvent(0x03000612, nullptr, kEventTimingBefore, nullptr, &code);
    benchmark::DoNotOptimize(code);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  events->ExternalRelease();
}
BENCHMARK(CombinedRuleFireToSinks)->Arg(1)->Arg(10)->Arg(100);

// n deferred events over n part documents queued and drained: the queue's copy, the sort (each
// comparison reads both representations' reference levels) and n fires without sinks.
void QueueAndDrainDeferred(benchmark::State& state) {
  auto* events = new CQzApplicationEvents(nullptr);
  events->ExternalAddRef();
  std::vector<std::unique_ptr<FWxSceneDoc>> documents;
  for (int64_t i = 0; i < state.range(0); ++i) {
    UFRxRep* rep = UFRxRep::Create(1, L"C:\\bench\\part.zpf");
    documents.push_back(std::make_unique<FWxSceneDoc>(rep));
    rep->Release();
  }
  for (auto _ : state) {
    for (const auto& document : documents) {
      auto event = std::make_unique<CQzDeferedPandeliEvent>(&events->Observer(), 0x602, nullptr, nullptr);
      CQzDeferedPandeliEvent::QueueDeferredEvent(event, document.get());
    }
    CQzDeferedPandeliEvent::DrainDeferredEvents();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  documents.clear();
  events->ExternalRelease();
}
BENCHMARK(QueueAndDrainDeferred)->Arg(10)->Arg(100);

class DocumentSink final : public QzBenchDispatch {
 public:
  DocumentSink() : QzBenchDispatch(DIID_DocumentEventsSink) {}
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return S_OK;
  }
};

// Document event 4 raised before on a part whose events object has n dispatch sinks.
void DocumentEventToSinks(benchmark::State& state) {
  FWxSceneDoc scene;
  Document* document = nullptr;
  _IQzTalmarisDocumentSupport* support = nullptr;
  if (FAILED(CQzApiDocument::Create(&scene, &document)) ||
      FAILED(document->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support)))) {
    state.SkipWithError("no document");
    if (document) document->Release();
    return;
  }
  // The representation names its scene document, as the framework's open leaves it.
  UFRxRep* rep = nullptr;
  if (SUCCEEDED(support->GetRep(&rep)) && rep) rep->SetSceneDoc(&scene);
  auto* events = new CQzDocumentEvents(support);
  events->ExternalAddRef();
  std::vector<DocumentSink> sinks(static_cast<size_t>(state.range(0)));
  for (DocumentSink& sink : sinks) {
    DWORD cookie = 0;
    if (FAILED(events->Dispatch().Advise(&sink, &cookie))) state.SkipWithError("Advise fails");
  }
  if (!events->IsSubscribed()) state.SkipWithError("not subscribed");
  const FWxDocEvent event(&scene, 4, nullptr, nullptr);
  for (auto _ : state) event.RaiseBefore();
  state.SetItemsProcessed(state.iterations() * state.range(0));
  events->ExternalRelease();
  if (rep) rep->SetSceneDoc(nullptr);
  support->Release();
  document->Release();
}
BENCHMARK(DocumentEventToSinks)->Arg(1)->Arg(10)->Arg(100);

// A document request of the benchmark: its body runs with the change context.
class BenchRequest : public FWxChangeRequest {
 public:
  explicit BenchRequest(std::function<void(FWxDocChangeContext*)> body) : FWxChangeRequest(1), m_body(std::move(body)) {}
  std::wstring GetRequestIdentityString() const override { return L"Bench"; }
  UTxResult _Execute(FWxSceneDoc* document) override {
    m_body(SVxApp::GetFileAccessEventsMgr()->GetDocChangeCtxt(document, 0));
    return UTxResult::Success();
  }
  bool RespectInnerRequest(FWxChangeRequest*) const override { return true; }
  bool CommitTxn(FWxSceneDoc*) override { return true; }

 private:
  std::function<void(FWxDocChangeContext*)> m_body;
};

// One change of a part that queues the modeling after-event of n model objects (range 0), each
// once or twice (range 1: the repeat merges into the queued one), and fires them at its end: the
// queue's repeat search, the merge, each object's lookup and the fire to no sink.
void ModelingAfterEventsOfOneChange(benchmark::State& state) {
  FWxSceneDoc scene;
  Document* document = nullptr;
  if (FAILED(CQzApiDocument::Create(&scene, &document))) {
    state.SkipWithError("no document");
    return;
  }
  auto* events = new CQzModelingEvents(nullptr);
  events->ExternalAddRef();
  std::vector<FBxPathedObject> objects;
  FBxModel* model = FBxModel::Of(scene.GetRSeDb());
  for (int64_t i = 0; i < state.range(0); ++i)
    objects.emplace_back(RDxFBxObject(model->AddObject(RDxObjectKind::Object, L"Feature" + std::to_wstring(i))));
  const int times = state.range(1) ? 2 : 1;
  BenchRequest request([&](FWxDocChangeContext* context) {
    for (int k = 0; k < times; ++k)
      for (const FBxPathedObject& object : objects) events->QueueAfterEvent(0x03012D12, context, object, nullptr);
  });
  for (auto _ : state) scene.ProcessChangeRequest(request, false, false, false, false, nullptr);
  state.SetItemsProcessed(state.iterations() * state.range(0) * times);
  events->ExternalRelease();
  document->Release();
}
BENCHMARK(ModelingAfterEventsOfOneChange)
    ->Args({10, 0})
    ->Args({10, 1})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond);

// Each entity event of a change asks the segment's document for its kind and looks its type up:
// per event, a part's modeling list (first, middle, last), a sketch type and a type no table has.
void EntityEventClassification(benchmark::State& state) {
  UFRxRep* rep = UFRxRep::Create(1, L"C:\\bench\\routed.zpf");
  FWxSceneDoc scene(rep);
  rep->Release();
  RSeSegment* segment = scene.GetRSeDb()->Segment();
  const LONG types[] = {0x05000300, 0x05013300, 0x09006900, 0x07000B00, 0x12345600};
  size_t modeling = 0;
  for (auto _ : state)
    for (LONG type : types)
      modeling += CQzFineGrainedEventsObserver::IsModelingEventCode(segment, type) ? 1
                  : CQzFineGrainedEventsObserver::IsSketchEventCode(type)          ? 2
                                                                                   : 0;
  benchmark::DoNotOptimize(modeling);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(types)));
}
BENCHMARK(EntityEventClassification);

}  // namespace

int main(int argc, char** argv) {
  return QzBenchMain(argc, argv, {{"sink call, fire to 100 sinks (ns a sink)", "FireToSinks/100", nullptr, 25}});
}
