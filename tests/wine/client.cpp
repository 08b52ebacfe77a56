// The compiled COM client of the Wine phase: built against widl's header of the product IDL, it
// drives Pandeli.dll through its exports and through the COM runtime.
//   client.exe classes <dll> <tlb> [server [events] [unload]]
//                       class objects, registration, the type library file and, with "server",
//                       the server Application, an undone transaction and an Enumerator-style
//                       walk on the sample part
//                       (with "events", a change processor's events and the browser's label
//                       events too;
//                       with "unload", the Application made again after its events held both
//                       sinks and a closed document, and DllCanUnloadNow once it is released)
//   client.exe automacros <folder>
//                       the folder's automacros.zpf opened and closed while a sink observes the
//                       application events (the run log tells what its macros did)
//   client.exe actctx <dll>
//                       the server class through the manifest's activation context alone (run
//                       before anything is mirrored)
//   client.exe lists    the string arrays of the options and the content center's access option
//                       through its typed out values
// Each check prints "ok <what>" or "FAIL: <what>", then "CLIENT-OK" when none failed; the exit
// code is the number of failures.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <ocidl.h>
#include <olectl.h>

#include <initguid.h>

#include <QzTalmaris.h>

#include "qztorture.h"

#include <cstdio>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// Failed checks so far, over the whole run. Check and CheckHr add to it, and so does wmain for an
// unknown mode; wmain returns it as the exit code. The int that Classes, ActivationContext,
// Torture and Lists return is 0 either way.
int g_failures = 0;

void Check(bool good, const char* what) {
  if (good) {
    std::printf("ok %s\n", what);
  } else {
    std::printf("FAIL: %s\n", what);
    ++g_failures;
  }
  // The line is flushed at once so that the log still shows the last check reached when a later
  // call into the DLL crashes or hangs.
  std::fflush(stdout);
}

// Compares the exact code and not success in general: S_FALSE where S_OK is wanted counts as a
// failure, and an expected error such as E_NOINTERFACE counts as good. On a mismatch both codes
// are printed.
void CheckHr(HRESULT got, HRESULT want, const char* what) {
  if (got == want) {
    std::printf("ok %s\n", what);
  } else {
    std::printf("FAIL: %s: 0x%08lX, expected 0x%08lX\n", what, static_cast<unsigned long>(got),
                static_cast<unsigned long>(want));
    ++g_failures;
  }
  std::fflush(stdout);
}

// The design application's own Application class (served by Talmaris.exe, registered as data).
const CLSID kApplicationClass = {0xF87D26AD, 0xC724, 0x4674, {0x82, 0xEF, 0xD8, 0xBE, 0x45, 0xBE, 0xD3, 0x1A}};
// A class id the DLL is expected not to know. ClassObjectTable uses it next to kApplicationClass
// to show that a class served elsewhere gets the same E_INVALIDARG as an unknown one.
const CLSID kUnknownClass = {0x2B1D56F0, 0x6A3E, 0x4C5D, {0x9E, 0x01, 0x77, 0x41, 0xC2, 0x0D, 0x58, 0x93}};

// Takes the pointer by reference and leaves it null, so a second call on the same variable does
// nothing. The cleanup blocks at the ends of the functions can therefore run whichever steps
// succeeded before them.
template <typename T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();

// Entry points of the loaded DLL, null until LoadExports fills them. The checks that take an
// Exports call through them without a test, so Classes starts those checks only after LoadExports
// has answered true.
struct Exports {
  HMODULE module = nullptr;
  GetClassObjectFn getClassObject = nullptr;
  CanUnloadNowFn canUnloadNow = nullptr;
};

// DllGetClassObject as a table of (class, interface) -> result, the out pointer cleared on failure.
void ClassObjectTable(const Exports& dll) {
  struct Row {
    const CLSID* clsid;
    const IID* iid;
    HRESULT want;
    const char* what;
  };
  const Row rows[] = {
      {&CLSID_PandeliApiServer, &IID_IUnknown, S_OK, "API server class, IUnknown"},
      {&CLSID_PandeliApiServer, &IID_IClassFactory, S_OK, "API server class, IClassFactory"},
      {&CLSID_TalmarisServer, &IID_IUnknown, S_OK, "server class, IUnknown"},
      {&CLSID_TalmarisServer, &IID_IClassFactory, S_OK, "server class, IClassFactory"},
      {&CLSID_PandeliApiServer, &IID_IDispatch, E_NOINTERFACE, "API server class, IDispatch"},
      {&CLSID_TalmarisServer, &IID_IDispatch, E_NOINTERFACE, "server class, IDispatch"},
      {&CLSID_TalmarisServer, &IID_IStream, E_NOINTERFACE, "server class, IStream"},
      {&kApplicationClass, &IID_IClassFactory, E_INVALIDARG, "the Application class (Talmaris.exe)"},
      {&kUnknownClass, &IID_IClassFactory, E_INVALIDARG, "an unknown class"},
      {&GUID_NULL, &IID_IUnknown, E_INVALIDARG, "the nil class id"},
  };
  for (const Row& row : rows) {
    // The pointer starts at 1, which is neither null nor an object. A failing call that leaves it
    // untouched is then told apart from one that clears it, as the check for a cleared pointer
    // requires.
    void* out = reinterpret_cast<void*>(static_cast<uintptr_t>(1));
    HRESULT hr = dll.getClassObject(*row.clsid, *row.iid, &out);
    std::string what = std::string("DllGetClassObject: ") + row.what;
    CheckHr(hr, row.want, what.c_str());
    // Branches on the result that came and not on the wanted one, so an object handed out against
    // expectation is still released and does not hold the DLL for the DllCanUnloadNow checks that
    // follow.
    if (SUCCEEDED(hr)) {
      Check(out != nullptr, (what + ": object").c_str());
      if (out) static_cast<IUnknown*>(out)->Release();
    } else {
      Check(out == nullptr, (what + ": out pointer cleared").c_str());
    }
  }
  CheckHr(dll.getClassObject(CLSID_PandeliApiServer, IID_IClassFactory, nullptr), E_INVALIDARG,
          "DllGetClassObject: null out pointer");
}

// Gives a class factory with one reference that the caller must release, or null on failure. It
// reports nothing itself; the caller turns a missing factory into a failed check.
IClassFactory* Factory(const Exports& dll, REFCLSID clsid) {
  IClassFactory* factory = nullptr;
  if (FAILED(dll.getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) return nullptr;
  return factory;
}

// An outer object that must never be called: the factories refuse aggregation up front.
struct RefusedOuter : IUnknown {
  // Counts calls to the three IUnknown methods together. The object lives on the stack of the
  // check, so AddRef and Release answer fixed numbers and delete nothing.
  int calls = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    ++calls;
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++calls, 2; }
  ULONG STDMETHODCALLTYPE Release() override { return ++calls, 1; }
};

// Takes the two factories through creation, refusal and locking, and ends with the unload rules.
// The last check wants S_OK from DllCanUnloadNow, so what was obtained above it must have been
// released by then, and the server Application must not exist yet.
void FactoryChecks(const Exports& dll) {
  IClassFactory* api = Factory(dll, CLSID_PandeliApiServer);
  IClassFactory* server = Factory(dll, CLSID_TalmarisServer);
  Check(api && server, "both class factories");
  if (!api || !server) {
    SafeRelease(api);
    SafeRelease(server);
    return;
  }

  IClassFactory* again = nullptr;
  CheckHr(api->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&again)), S_OK,
          "factory QueryInterface IClassFactory");
  Check(again == api, "factory QueryInterface gives the factory itself");
  // The query added a reference although it gave the same pointer back. Without this release the
  // factory would outlive the release of api further down, and the DLL could not report itself
  // free.
  SafeRelease(again);
  IDispatch* noDispatch = nullptr;
  CheckHr(api->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&noDispatch)), E_NOINTERFACE,
          "factory QueryInterface IDispatch");

  RefusedOuter outer;
  // Aggregation is asked for with IID_IUnknown, the one interface COM allows for an aggregated
  // creation. The refusal is then about the outer object and not about the interface.
  for (IClassFactory* factory : {api, server}) {
    void* out = nullptr;
    CheckHr(factory->CreateInstance(&outer, IID_IUnknown, &out), CLASS_E_NOAGGREGATION,
            factory == api ? "API server CreateInstance with an outer object"
                           : "server CreateInstance with an outer object");
    Check(out == nullptr, "refused aggregation leaves the out pointer null");
  }
  Check(outer.calls == 0, "the refused outer object is never called");
  CheckHr(api->CreateInstance(nullptr, IID_IUnknown, nullptr), E_INVALIDARG, "CreateInstance null out pointer");

  void* out = nullptr;
  CheckHr(api->CreateInstance(nullptr, IID_IDispatch, &out), E_NOINTERFACE, "API server asked for IDispatch");
  Check(out == nullptr, "API server IDispatch: nothing handed out");

  IUnknown* first = nullptr;
  IUnknown* second = nullptr;
  CheckHr(api->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&first)), S_OK, "API server instance 1");
  CheckHr(api->CreateInstance(nullptr, IID__IQzPandeliPvtFactory, reinterpret_cast<void**>(&second)), S_OK,
          "API server instance 2 as _IQzPandeliPvtFactory");
  // second was asked for as _IQzPandeliPvtFactory, and the interface pointers of one object may
  // differ from each other. COM defines identity by the IUnknown pointer, so that is queried
  // first; comparing first with second directly would prove nothing.
  IUnknown* secondIdentity = nullptr;
  if (second) second->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&secondIdentity));
  Check(first && secondIdentity && first != secondIdentity, "two API server instances are two objects");
  IUnknown* noDispatchFace = nullptr;
  if (first) {
    CheckHr(first->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&noDispatchFace)), E_NOINTERFACE,
            "a private factory has no IDispatch");
  }
  SafeRelease(secondIdentity);
  SafeRelease(second);
  SafeRelease(first);

  // The lock is taken and both factories are released before the question is asked, so the lock is
  // what is left to hold the DLL. S_FALSE then shows that LockServer counts by itself and not
  // through a living factory.
  CheckHr(api->LockServer(TRUE), S_OK, "LockServer TRUE");
  SafeRelease(api);
  SafeRelease(server);
  CheckHr(dll.canUnloadNow(), S_FALSE, "DllCanUnloadNow while locked and no factory alive");
  // The lock was taken through a factory that is gone and is undone through a new one, so the
  // count has to belong to the DLL and not to a factory object. The new factory then holds the DLL
  // until it is released too.
  api = Factory(dll, CLSID_PandeliApiServer);
  if (api) CheckHr(api->LockServer(FALSE), S_OK, "LockServer FALSE");
  CheckHr(dll.canUnloadNow(), S_FALSE, "DllCanUnloadNow while a factory lives");
  SafeRelease(api);
  CheckHr(dll.canUnloadNow(), S_OK, "DllCanUnloadNow after the lock pair and the last factory");
}

// A dispatch sink of the client's own over one sink interface, counting its references (it lives
// on the stack); Invoke is the sink's.
struct ClientSink : IDispatch {
  // The count starts at 1 for the owner on the stack. Advise takes further references and Unadvise
  // has to give them back, so refs == 1 afterwards shows that the connection point let go. Release
  // deletes nothing, whatever the count.
  explicit ClientSink(REFIID sinkIid) : sink(sinkIid) {}
  IID sink;
  ULONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // A dispinterface adds no vtable slots to IDispatch, so the one pointer serves the three ids.
    // A connection point may ask for its sink's id and not for IDispatch, so that id has to be
    // answered too.
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != sink) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  // Reports that there is no type information, which GetTypeInfo and GetIDsOfNames bear out with
  // E_NOTIMPL. An event source calls a sink by fixed DISPID, so Invoke is what the derived sinks
  // have to supply.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
};

// The change processors come with their own part of the type library; until then the events
// checks report themselves missing.
#ifdef __ChangeProcessorSink_DISPINTERFACE_DEFINED__
// A ChangeProcessorSink of the client's own: it counts OnExecute calls and sets the by-reference
// succeeded flag it is handed.
struct ProcessorSink : ClientSink {
  ProcessorSink() : ClientSink(DIID_ChangeProcessorSink) {}
  int executes = 0;
  int others = 0;
  bool argumentsRight = false;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    // A call with another DISPID is counted apart and accepted with S_OK, so it can neither be
    // mistaken for OnExecute nor disturb the source.
    if (id != 0x0300E2B1) return ++others, S_OK;
    ++executes;
    // Arguments come last first: the succeeded flag by reference, the context, the document.
    argumentsRight = (flags & DISPATCH_METHOD) && params && params->cArgs == 3 &&
                     params->rgvarg[2].vt == VT_DISPATCH && params->rgvarg[2].pdispVal &&
                     params->rgvarg[1].vt == VT_DISPATCH && params->rgvarg[0].vt == (VT_BYREF | VT_BOOL) &&
                     params->rgvarg[0].pboolVal;
    // The flag is written through the pointer in the argument, so the source finds it after Invoke
    // returns. That happens only when the shape test held, since otherwise rgvarg[0] may hold no
    // such pointer. argumentsRight speaks for the latest OnExecute.
    if (argumentsRight) *params->rgvarg[0].pboolVal = VARIANT_TRUE;
    return S_OK;
  }
};

// Nanoseconds per Execute, the fastest of a few batches (the machine is shared).
double ExecuteCost(ChangeProcessorObject* processor, Document* document) {
  // Ticks become nanoseconds by * 1e9 / frequency, and / kRuns gives the share of one call. With a
  // counter of 10,000,000 ticks a second, a batch of 20,000 ticks lasts 2,000,000 ns, which is
  // 10,000 ns for one Execute.
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  double best = 0;
  for (int batch = 0; batch < 5; ++batch) {
    constexpr int kRuns = 200;
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < kRuns; ++i) processor->Execute(document);
    QueryPerformanceCounter(&end);
    const double ns = static_cast<double>(end.QuadPart - start.QuadPart) * 1e9 / frequency.QuadPart / kRuns;
    // best starts at 0, which a measured time would not undercut, so the first batch is taken
    // without comparing. Later batches replace it when they are faster.
    if (batch == 0 || ns < best) best = ns;
  }
  return best;
}

// The cost a sink of a fire to 100 sinks: Execute with 100 connected sinks against Execute with
// one. A figure, not a check.
void SinkCostFigure(IConnectionPoint* point, ChangeProcessorObject* processor, Document* document) {
  constexpr int kSinks = 100;
  // Both vectors get their full size here and do not grow afterwards. The connection point keeps
  // the address of an advised sink, and a reallocation would move the sinks away from under it.
  std::vector<ProcessorSink> sinks(kSinks);
  std::vector<DWORD> cookies(kSinks, 0);
  bool advised = SUCCEEDED(point->Advise(&sinks[0], &cookies[0]));
  const double one = advised ? ExecuteCost(processor, document) : 0;
  // Stops at the first Advise that fails. The second measurement is then skipped and no figure is
  // printed, because it would not stand for 100 sinks.
  for (int i = 1; advised && i < kSinks; ++i) advised = SUCCEEDED(point->Advise(&sinks[i], &cookies[i]));
  const double hundred = advised ? ExecuteCost(processor, document) : 0;
  // The cookies start at 0, so a nonzero cookie marks a sink that was connected. Those are
  // disconnected after a partial failure as well, before the vector that holds them goes out of
  // scope.
  for (int i = 0; i < kSinks; ++i)
    if (cookies[i]) point->Unadvise(cookies[i]);
  Check(advised && sinks[kSinks - 1].executes > 0, "events: a fire to 100 sinks reaches the last one");
  // The difference between the two runs is the cost of the 99 added sinks. With 5,000 ns for one
  // sink and 104,000 ns for a hundred it prints 99,000 / 99 = 1,000 ns a sink; the fixed cost of
  // Execute drops out.
  if (advised) std::printf("figure: fire to %d sinks: %.0f ns a sink\n", kSinks, (hundred - one) / (kSinks - 1));
  std::fflush(stdout);
}

// Events through Advise and Unadvise: a change processor of the client's own definition runs
// on the sample part and calls the sink.
void EventChecks(TalmarisServerObject* app, const std::wstring& folder) {
  // The pointers start null, and a step that needs one is skipped while it is null. A failed step
  // is reported where it happens, the steps that depend on it are passed over, and the cleanup at
  // the end fits either way.
  ChangeManager* manager = nullptr;
  ChangeDefinitions* definitions = nullptr;
  ChangeDefinitionObject* definition = nullptr;
  IDispatch* processorDispatch = nullptr;
  ChangeProcessorObject* processor = nullptr;
  IConnectionPointContainer* container = nullptr;
  IConnectionPoint* point = nullptr;
  Documents* documents = nullptr;
  Document* document = nullptr;
  BSTR client = SysAllocString(L"{6A0E2C44-7B1D-4E59-9A3F-2D8C5E7B1F60}");
  BSTR internalName = SysAllocString(L"WineCommand");
  BSTR displayName = SysAllocString(L"Wine command");
  BSTR sample = SysAllocString((folder + L"sample.zpf").c_str());

  CheckHr(app->get_ChangeManager(&manager), S_OK, "events: ChangeManager");
  if (manager) CheckHr(manager->Add(client, &definitions), S_OK, "events: ChangeManager.Add");
  if (definitions) CheckHr(definitions->Add(internalName, displayName, &definition), S_OK, "events: a definition");
  if (definition) CheckHr(definition->CreateChangeProcessor(&processorDispatch), S_OK, "events: CreateChangeProcessor");
  if (processorDispatch) {
    // Two faces of the processor, each with a reference of its own: one to run it, one to reach
    // its events. The IDispatch that CreateChangeProcessor gave is kept as well and released at
    // the end.
    processorDispatch->QueryInterface(IID_ChangeProcessorObject, reinterpret_cast<void**>(&processor));
    processorDispatch->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  }
  if (container) CheckHr(container->FindConnectionPoint(DIID_ChangeProcessorSink, &point), S_OK, "events: the sink's connection point");
  CheckHr(app->get_Documents(&documents), S_OK, "events: Documents");
  if (documents) CheckHr(documents->Open(sample, VARIANT_TRUE, &document), S_OK, "events: Open of the sample");

  ProcessorSink sink;
  DWORD cookie = 0;
  if (point && processor && document) {
    CheckHr(point->Advise(&sink, &cookie), S_OK, "events: Advise");
    // A cookie of its own, so that the refused second Advise cannot overwrite the one needed to
    // disconnect the sink.
    DWORD again = 0;
    CheckHr(point->Advise(&sink, &again), CONNECT_E_CANNOTCONNECT, "events: the same sink again");
    // XOR with a nonzero number changes the cookie for certain, so the wrong one cannot happen to
    // equal the right one. A cookie of 1 becomes 0x5A5B.
    CheckHr(point->Unadvise(cookie ^ 0x5A5A), CONNECT_E_NOCONNECTION, "events: Unadvise with a wrong cookie");
    CheckHr(processor->Execute(document), S_OK, "events: Execute");
    Check(sink.executes == 1, "events: OnExecute arrived once");
    Check(sink.argumentsRight, "events: with the document, a context and the succeeded flag by reference");
    CheckHr(point->Unadvise(cookie), S_OK, "events: Unadvise");
    // This Execute has no check of its own. The count staying at 1 is what shows that the sink is
    // disconnected.
    processor->Execute(document);
    Check(sink.executes == 1, "events: nothing arrives after Unadvise");
    Check(sink.refs == 1, "events: the connection point let go of the sink");
    // Comes after the sink above was disconnected, because its first measurement is meant to have
    // exactly one sink connected.
    SinkCostFigure(point, processor, document);
  }
  // The document is closed explicitly and not merely released, because later checks in the same
  // Application count the open documents.
  if (document) document->Close(VARIANT_TRUE);
  SafeRelease(document);
  SafeRelease(documents);
  SafeRelease(point);
  SafeRelease(container);
  SafeRelease(processor);
  SafeRelease(processorDispatch);
  // The definition is deleted before the collection that gave it, and both while a reference is
  // still held, which the SafeRelease after it gives up.
  if (definition) definition->Delete();
  SafeRelease(definition);
  if (definitions) definitions->Delete();
  SafeRelease(definitions);
  SafeRelease(manager);
  // SysFreeString accepts null, so the strings need no test before they are freed.
  for (BSTR text : {client, internalName, displayName, sample}) SysFreeString(text);
}
#else
// Without the sink's part of the type library the check still exists and fails with a message, so
// a client built without it cannot pass as if the events had been tested.
void EventChecks(TalmarisServerObject*, const std::wstring&) {
  Check(false, "events: ChangeProcessorSink is not in the type library");
}
#endif

// The browser's label events come with the panes events' part of the type library.
#ifdef __BrowserPanesSink_DISPINTERFACE_DEFINED__
// A sink of one label event: it records the timing of each call and answers its handling code
// (0 leaves the code as it came). Both label events carry the timing third from the end.
struct LabelEventSink : ClientSink {
  // One type serves both label events: the caller names the interface to answer for and the DISPID
  // to record. Other calls on that interface are accepted without a record.
  LabelEventSink(REFIID sinkIid, DISPID event) : ClientSink(sinkIid), dispid(event) {}
  DISPID dispid;
  LONG answer = 0;
  std::vector<LONG> timings;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    if (id != dispid || !params || params->cArgs < 3) return S_OK;
    // A timing that is not a VT_I4 is recorded as -1, so the comparison with 4097 and 4098 fails
    // instead of hiding the wrong type.
    timings.push_back(params->rgvarg[2].vt == VT_I4 ? params->rgvarg[2].lVal : -1);
    if (answer && params->rgvarg[0].vt == (VT_BYREF | VT_I4)) *params->rgvarg[0].plVal = answer;
    return S_OK;
  }
};

// A rename of the sample's client definition reaches a panes sink (document event 13) and a
// definition sink (the entry's events) before and after; a definition sink answering 515 refuses
// the next one; after Unadvise nothing arrives.
void BrowserEventChecks(TalmarisServerObject* app, const std::wstring& folder) {
  Documents* documents = nullptr;
  Document* document = nullptr;
  BrowserPanes* panes = nullptr;
  BrowserPanesEventsObject* events = nullptr;
  IDispatch* found = nullptr;
  ClientBrowserNodeDefinitionObject* definition = nullptr;
  IConnectionPoint* panesPoint = nullptr;
  IConnectionPoint* definitionPoint = nullptr;
  BSTR sample = SysAllocString((folder + L"sample.zpf").c_str());
  BSTR clientId = SysAllocString(L"{7B1F2C3D-0000-4000-8000-000000000001}");
  BSTR renamed = SysAllocString(L"Renamed notes");
  BSTR refused = SysAllocString(L"Refused");
  BSTR quiet = SysAllocString(L"Quiet");
  LabelEventSink panesSink(DIID_BrowserPanesSink, 0x0300DB03);
  LabelEventSink definitionSink(DIID_ClientBrowserNodeDefinitionSink, 0x0300D203);
  // Leaves the caller's pointer as it was, which is null here, when the source is null, has no
  // container or lacks the interface. The container can be released at once because the point that
  // was found has its own reference.
  auto pointOf = [](IUnknown* source, REFIID iid, IConnectionPoint** point) {
    IConnectionPointContainer* container = nullptr;
    if (source) source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (container) container->FindConnectionPoint(iid, point);
    SafeRelease(container);
  };
  CheckHr(app->get_Documents(&documents), S_OK, "browser events: Documents");
  if (documents) CheckHr(documents->Open(sample, VARIANT_TRUE, &document), S_OK, "browser events: Open of the sample");
  if (document) CheckHr(document->get_BrowserPanes(&panes), S_OK, "browser events: BrowserPanes");
  if (panes) CheckHr(panes->get_PanesEvents(&events), S_OK, "browser events: PanesEvents");
  if (panes) CheckHr(panes->FindClientNodeDefinition(clientId, 1, &found), S_OK, "browser events: the client definition");
  if (found) found->QueryInterface(IID_ClientBrowserNodeDefinitionObject, reinterpret_cast<void**>(&definition));
  pointOf(events, DIID_BrowserPanesSink, &panesPoint);
  pointOf(definition, DIID_ClientBrowserNodeDefinitionSink, &definitionPoint);
  DWORD panesCookie = 0, definitionCookie = 0;
  if (panesPoint && definitionPoint && definition) {
    CheckHr(panesPoint->Advise(&panesSink, &panesCookie), S_OK, "browser events: Advise of a BrowserPanesSink");
    CheckHr(definitionPoint->Advise(&definitionSink, &definitionCookie), S_OK,
            "browser events: Advise of a ClientBrowserNodeDefinitionSink");
    CheckHr(definition->put_Label(renamed), S_OK, "browser events: Label renamed");
    Check(panesSink.timings == std::vector<LONG>{4097, 4098}, "browser events: PanesEvent3 before and after");
    Check(definitionSink.timings == std::vector<LONG>{4097, 4098},
          "browser events: ClientDefinitionEvent3 before and after");
    // From here the sink writes 515 into the handling code. The rename must stop at this sink's
    // before-call, so its record gains a single 4097. The panes sink gains two entries: the 4097
    // it heard and the 4099 that tells it of the abort.
    definitionSink.answer = 515;
    CheckHr(definition->put_Label(refused), E_ABORT, "browser events: a sink answering 515 refuses the rename");
    BSTR label = nullptr;
    CheckHr(definition->get_Label(&label), S_OK, "browser events: Label read back");
    Check(label && std::wstring(label) == L"Renamed notes", "browser events: the refused rename left the label");
    SysFreeString(label);
    Check(definitionSink.timings == std::vector<LONG>{4097, 4098, 4097}, "browser events: refused before the after");
    Check(panesSink.timings == std::vector<LONG>{4097, 4098, 4097, 4099},
          "browser events: the panes sink hears the refused rename aborted");
    CheckHr(panesPoint->Unadvise(panesCookie), S_OK, "browser events: Unadvise of the panes sink");
    CheckHr(definitionPoint->Unadvise(definitionCookie), S_OK, "browser events: Unadvise of the definition sink");
    CheckHr(definition->put_Label(quiet), S_OK, "browser events: a rename after Unadvise");
    // Four and three are the sizes the refused rename left behind. The rename to "Quiet" succeeds
    // and must add to neither.
    Check(panesSink.timings.size() == 4 && definitionSink.timings.size() == 3,
          "browser events: nothing arrives after Unadvise");
    Check(panesSink.refs == 1 && definitionSink.refs == 1, "browser events: both points let go of their sinks");
  }
  if (document) document->Close(VARIANT_TRUE);
  SafeRelease(definitionPoint);
  SafeRelease(panesPoint);
  SafeRelease(definition);
  SafeRelease(found);
  SafeRelease(events);
  SafeRelease(panes);
  SafeRelease(document);
  SafeRelease(documents);
  for (BSTR text : {sample, clientId, renamed, refused, quiet}) SysFreeString(text);
}
#else
void BrowserEventChecks(TalmarisServerObject*, const std::wstring&) {
  Check(false, "browser events: BrowserPanesSink is not in the type library");
}
#endif

// Declared ahead of its definition because the application events checks below already call it.
void AgreesWithFile(ITypeLib* lib, IDispatch* live, REFIID iid, const char* name);

// The application events come with their own part of the type library.
#ifdef __ApplicationEventsSink_DISPINTERFACE_DEFINED__
// An ApplicationEventsSink of the client's own that records what reaches it: per call the DISPID,
// the timing (the argument before the context and the handling code), the context's names in
// order, and whether the call had the shape every event call has (a method, LCID 0x400, the
// handling code by reference last). It answers the code a check sets per DISPID.
struct AppEventsSink : IDispatch {
  // One recorded call. The defaults are what remains when a part is missing or has another type:
  // timing 0, no names, health 0 and shaped false.
  struct Call {
    DISPID dispid = DISPID_UNKNOWN;
    LONG timing = 0;
    std::vector<std::wstring> names;
    LONG health = 0;  // "HealthStatusEnum", 0 without one
    bool shaped = false;
  };
  ULONG refs = 1;
  std::vector<Call> calls;
  std::vector<std::pair<DISPID, LONG>> codes;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != DIID_ApplicationEventsSink) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    Call call;
    call.dispid = id;
    // With null params n is 0, and the n >= 3 test ends the condition before params is read. The
    // tests of the arguments after it therefore need no null check of their own.
    const UINT n = params ? params->cArgs : 0;
    // Arguments come last first: the handling code, the context, the timing.
    call.shaped = (flags & DISPATCH_METHOD) && lcid == 0x400 && n >= 3 && !params->cNamedArgs &&
                  params->rgvarg[0].vt == (VT_BYREF | VT_I4) && params->rgvarg[0].plVal &&
                  params->rgvarg[1].vt == VT_DISPATCH;
    if (n >= 3 && params->rgvarg[2].vt == VT_I4) call.timing = params->rgvarg[2].lVal;
    NameValueMap* context = nullptr;
    // The context is asked for its map interface only when the shape held and the pointer is set.
    // Otherwise context stays null, count stays 0 and the call is recorded without names.
    if (call.shaped && params->rgvarg[1].pdispVal)
      params->rgvarg[1].pdispVal->QueryInterface(IID_NameValueMap, reinterpret_cast<void**>(&context));
    LONG count = 0;
    if (context) context->get_Count(&count);
    // The map counts from 1. Names are copied with the length of the BSTR, so one with a zero
    // character inside would arrive whole, and the BSTR is freed whether or not it was used.
    for (LONG i = 1; i <= count; ++i) {
      BSTR name = nullptr;
      if (SUCCEEDED(context->get_Name(i, &name)) && name) call.names.emplace_back(name, SysStringLen(name));
      SysFreeString(name);
    }
    // Initialized first because VariantClear runs on it even when there is no context or no such
    // key. A value of another type than VT_I4 leaves call.health at 0.
    VARIANT health;
    VariantInit(&health);
    BSTR key = SysAllocString(L"HealthStatusEnum");
    if (context && SUCCEEDED(context->get_Value(key, &health)) && health.vt == VT_I4) call.health = health.lVal;
    SysFreeString(key);
    VariantClear(&health);
    SafeRelease(context);
    for (const auto& [dispid, code] : codes)
      if (dispid == id && call.shaped) *params->rgvarg[0].plVal = code;
    // Stored after the context has been read and released, so the record holds numbers and texts
    // and no reference to the objects of the event.
    calls.push_back(std::move(call));
    return S_OK;
  }
};

// The early-bound sink of internal clients.
struct AppEventsVtableSink : IQzApplicationEvents {
  // Answers for IUnknown and its own interface but not for IDispatch, as its methods are called
  // through the vtable. As with the dispatch sinks the count starts at 1 and Release deletes
  // nothing.
  ULONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IQzApplicationEvents) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  // Set by a check that wants to know how many opens the dispatch sink had seen at each open.
  const AppEventsSink* peer = nullptr;
  std::vector<size_t> opensAt;
  HRESULT STDMETHODCALLTYPE OnNewDocument(Document*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnOpenDocument(Document*) override {
    // Adds 1 for every recorded dispatch call with DISPID 0x03000611. An open that has sent its
    // 4097 and not yet its 4098 gives 1, the value DocumentEventChecks looks for; 2 would mean
    // that the vtable sinks were told after both.
    size_t seen = 0;
    if (peer)
      for (const AppEventsSink::Call& call : peer->calls) seen += call.dispid == 0x03000611;
    opensAt.push_back(seen);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnSaveDocument(Document*, EventTimingEnum) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnCloseDocument(Document*, EventTimingEnum) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnActivateDocument(Document*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDeactivateDocument(Document*) override { return S_OK; }
  // The reserved methods hold places in the interface's vtable and must be implemented before an
  // object of this struct can be made.
  HRESULT STDMETHODCALLTYPE Reserved9() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Reserved10() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Reserved11() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Reserved12() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnApplicationEvent609() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Reserved14() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Reserved15() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Reserved16() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Reserved17() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnApplicationEvent609Failed() override { return S_OK; }
};

// The type information of the coclass's implemented type whose flags are exactly flags.
ITypeInfo* ImplementedType(ITypeInfo* coclass, INT flags) {
  // Gives the type with a reference for the caller, or null. The flags have to match exactly: the
  // default source carries IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE, 1 | 2 = 3, so a default
  // interface that is no source, with 1, is passed over.
  TYPEATTR* attr = nullptr;
  if (!coclass || FAILED(coclass->GetTypeAttr(&attr))) return nullptr;
  // Copied out because the TYPEATTR is given back before the loop runs.
  const UINT count = attr->cImplTypes;
  coclass->ReleaseTypeAttr(attr);
  for (UINT i = 0; i < count; ++i) {
    INT got = 0;
    HREFTYPE ref = 0;
    ITypeInfo* type = nullptr;
    if (SUCCEEDED(coclass->GetImplTypeFlags(i, &got)) && got == flags && SUCCEEDED(coclass->GetRefTypeOfImplType(i, &ref)) &&
        SUCCEEDED(coclass->GetRefTypeInfo(ref, &type)))
      return type;
  }
  return nullptr;
}

// False for a null type as well, so an earlier step that failed to produce type information shows
// up in the check without a guard at the caller.
bool IsType(ITypeInfo* type, REFGUID guid) {
  TYPEATTR* attr = nullptr;
  if (!type || FAILED(type->GetTypeAttr(&attr))) return false;
  const bool same = IsEqualGUID(attr->guid, guid);
  type->ReleaseTypeAttr(attr);
  return same;
}

// The application events of the server Application: their points, sinks of both kinds, the class
// information, and the DISPIDs of the object and of its sink in the file against the live ones.
void ApplicationEventChecks(TalmarisServerObject* app, ITypeLib* lib) {
  ApplicationEventsObject* events = nullptr;
  IConnectionPointContainer* container = nullptr;
  IEnumConnectionPoints* points = nullptr;
  IConnectionPoint* found[3] = {};
  IProvideClassInfo* provider = nullptr;
  ITypeInfo* coclass = nullptr;
  CheckHr(app->get_ApplicationEvents(&events), S_OK, "application events: ApplicationEvents");
  // Nothing below can run without the events object, and nothing has been acquired yet that would
  // have to be released.
  if (!events) return;
  CheckHr(events->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK,
          "application events: IConnectionPointContainer");
  ULONG fetched = 0;
  if (container) CheckHr(container->EnumConnectionPoints(&points), S_OK, "application events: EnumConnectionPoints");
  // Three are asked for where two are expected. Next then fills two and answers S_FALSE, which
  // also shows that there is no third point; asked for two it would answer S_OK and leave that
  // open.
  if (points) CheckHr(points->Next(3, found, &fetched), S_FALSE, "application events: the points enumerated");
  IID first = GUID_NULL, second = GUID_NULL;
  // The interface ids are read in the order the enumerator gave, because the check after this one
  // fixes the order too. With another number fetched they stay GUID_NULL.
  if (fetched == 2) {
    found[0]->GetConnectionInterface(&first);
    found[1]->GetConnectionInterface(&second);
  }
  Check(fetched == 2 && IsEqualGUID(first, DIID_ApplicationEventsSink) && IsEqualGUID(second, IID_IQzApplicationEvents),
        "application events: the dispatch point, then the vtable point");
  if (fetched == 2) {
    // The sinks of this block are locals, so they have to be disconnected before it ends. A
    // connection point that kept one would be left with the address of stack memory that is gone.
    AppEventsSink sink;
    DWORD cookie = 0, again = 0;
    CheckHr(found[0]->Advise(&sink, &cookie), S_OK, "application events: Advise of a dispatch sink");
    CheckHr(found[0]->Advise(&sink, &again), CONNECT_E_CANNOTCONNECT, "application events: the same sink again");
    CheckHr(found[0]->Unadvise(cookie ^ 0x5A5A), CONNECT_E_NOCONNECTION, "application events: a wrong cookie");
    CheckHr(found[0]->Unadvise(cookie), S_OK, "application events: Unadvise of the dispatch sink");
    Check(sink.refs == 1, "application events: the dispatch point let go of the sink");
    // An empty record passes: the check is about the form of the calls that came, not about
    // whether some came.
    bool shaped = true;
    for (const AppEventsSink::Call& call : sink.calls) shaped = shaped && call.shaped;
    Check(shaped, "application events: every call the recording sink saw had an event call's shape");
    AppEventsVtableSink vtable;
    CheckHr(found[1]->Advise(&vtable, &cookie), S_OK, "application events: Advise of an IQzApplicationEvents sink");
    CheckHr(found[1]->Unadvise(cookie), S_OK, "application events: Unadvise of the vtable sink");
    Check(vtable.refs == 1, "application events: the vtable point let go of the sink");
  }
  // The array starts out as nulls, so points that were not fetched are skipped. SafeRelease clears
  // the loop's own copy, and the array is not used again.
  for (IConnectionPoint* point : found) SafeRelease(point);
  CheckHr(events->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&provider)), S_OK,
          "application events: IProvideClassInfo");
  if (provider) CheckHr(provider->GetClassInfo(&coclass), S_OK, "application events: GetClassInfo");
  // A null coclass gives a null source, and IsType answers false for null, so the one check after
  // this also covers a failure to get the class information.
  ITypeInfo* source = ImplementedType(coclass, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
  Check(IsType(coclass, CLSID_ApplicationEvents) && IsType(source, DIID_ApplicationEventsSink),
        "application events: the coclass's default source is ApplicationEventsSink");
  AgreesWithFile(lib, events, IID_ApplicationEventsObject, "ApplicationEventsObject");

  // Every method of the sink in the file has the DISPID the library's own description gives it.
  ITypeInfo* file = nullptr;
  int members = 0, mismatches = 0;
  // Runs only with both descriptions at hand. Without them members stays 0 and the check for 33
  // fails, so a missing file or source is reported and not passed over.
  if (lib && SUCCEEDED(lib->GetTypeInfoOfGuid(DIID_ApplicationEventsSink, &file)) && source) {
    TYPEATTR* attr = nullptr;
    if (SUCCEEDED(file->GetTypeAttr(&attr))) {
      for (UINT i = 0; i < attr->cFuncs; ++i) {
        FUNCDESC* func = nullptr;
        if (FAILED(file->GetFuncDesc(i, &func))) continue;
        BSTR name = nullptr;
        UINT count = 0;
        file->GetNames(func->memid, &name, 1, &count);
        // The name comes from the file and is looked up in the library's own description, and the
        // two ids must agree. live starts as MEMBERID_NIL, so a name that is not found prints as
        // 0xFFFFFFFF and counts as a mismatch.
        MEMBERID live = MEMBERID_NIL;
        if (!name || FAILED(source->GetIDsOfNames(&name, 1, &live)) || live != func->memid) {
          std::printf("  ApplicationEventsSink: %ls: file 0x%08lX, live 0x%08lX\n", name ? name : L"?",
                      static_cast<unsigned long>(func->memid), static_cast<unsigned long>(live));
          ++mismatches;
        }
        ++members;
        SysFreeString(name);
        file->ReleaseFuncDesc(func);
      }
      file->ReleaseTypeAttr(attr);
    }
  }
  Check(members == 33 && mismatches == 0, "application events: the sink's 33 DISPIDs in the file are the library's");
  SafeRelease(file);
  SafeRelease(source);
  SafeRelease(coclass);
  SafeRelease(provider);
  SafeRelease(points);
  SafeRelease(container);
  SafeRelease(events);
}


// The document events of a real open and close, with both sinks advised: the open's before and
// after arrive before Open returns (the vtable sinks told between them); a close's before arrives
// at once and its after only at the next open, before that open's own events.
void DocumentEventChecks(TalmarisServerObject* app, const std::wstring& folder) {
  // This overload listens to the events of the application. The one further down that also takes
  // an ITypeLib listens to the events of a single document.
  ApplicationEventsObject* events = nullptr;
  IConnectionPointContainer* container = nullptr;
  IConnectionPoint* dispatchPoint = nullptr;
  IConnectionPoint* vtablePoint = nullptr;
  Documents* documents = nullptr;
  Document* document = nullptr;
  AppEventsSink sink;
  AppEventsVtableSink vtable;
  // The vtable sink counts in the record of the dispatch sink, so the link has to be made before a
  // document is opened.
  vtable.peer = &sink;
  DWORD dispatchCookie = 0, vtableCookie = 0;
  BSTR sample = SysAllocString((folder + L"sample.zpf").c_str());
  app->get_ApplicationEvents(&events);
  if (events) events->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (container) container->FindConnectionPoint(DIID_ApplicationEventsSink, &dispatchPoint);
  if (container) container->FindConnectionPoint(IID_IQzApplicationEvents, &vtablePoint);
  const bool advised = dispatchPoint && vtablePoint && SUCCEEDED(dispatchPoint->Advise(&sink, &dispatchCookie)) &&
                       SUCCEEDED(vtablePoint->Advise(&vtable, &vtableCookie));
  Check(advised, "document events: both sinks advised");
  CheckHr(app->get_Documents(&documents), S_OK, "document events: Documents");
  // The calls of the open and close events, as "<dispid> <timing>" from a position on.
  auto documentCalls = [&sink](size_t from) {
    // Works from a position because sink.calls is not cleared between the steps. Application
    // events other than the open and the close are left out, so they do not disturb the
    // comparisons.
    std::vector<std::pair<DISPID, LONG>> seen;
    for (size_t i = from; i < sink.calls.size(); ++i)
      if (sink.calls[i].dispid == 0x03000611 || sink.calls[i].dispid == 0x03000613)
        seen.emplace_back(sink.calls[i].dispid, sink.calls[i].timing);
    return seen;
  };
  using Seen = std::vector<std::pair<DISPID, LONG>>;
  // The "HealthStatusEnum" of the first close event from a position on (0 for none).
  auto closeHealth = [&sink](size_t from) {
    for (size_t i = from; i < sink.calls.size(); ++i)
      if (sink.calls[i].dispid == 0x03000613) return sink.calls[i].health;
    return LONG{0};
  };
  if (advised && documents) {
    CheckHr(documents->Open(sample, VARIANT_TRUE, &document), S_OK, "document events: Open of the sample");
    // The earlier checks' closes have their afters still queued: they arrive first, in this drain.
    Seen first = documentCalls(0);
    // After the earlier checks the list may read (0x03000613, 4098), (0x03000611, 4097),
    // (0x03000611, 4098). Taking out the first kind leaves the pair of this open, however many
    // closes were waiting.
    std::erase(first, std::pair<DISPID, LONG>{0x03000613, 4098});
    Check(first == Seen{{0x03000611, 4097}, {0x03000611, 4098}},
          "document events: OnOpenDocument 4097 then 4098 before Open returned");
    Check(vtable.opensAt == std::vector<size_t>{1}, "document events: the vtable sink's open between them");
    // Taken right before the step it watches, so the comparisons that follow see the calls of that
    // step alone.
    size_t mark = sink.calls.size();
    if (document) CheckHr(document->Close(VARIANT_TRUE), S_OK, "document events: Close");
    // The client's reference is dropped before the check, which thereby also shows that releasing
    // the document does not bring the after-close.
    SafeRelease(document);
    Check(documentCalls(mark) == Seen{{0x03000613, 4097}}, "document events: the before-close at once, no after yet");
    Check(closeHealth(mark) == 11778,
          "document events: the before-close tells of a document with its database (11778)");
    mark = sink.calls.size();
    CheckHr(documents->Open(sample, VARIANT_TRUE, &document), S_OK, "document events: Open of the sample again");
    Check(documentCalls(mark) == Seen{{0x03000613, 4098}, {0x03000611, 4097}, {0x03000611, 4098}},
          "document events: the close's after arrives in the next Open, before its own events");
    Check(closeHealth(mark) == 11781,
          "document events: the close's after tells of a document whose database is gone (11781)");
    // No open follows while the sinks are connected, so the after of this close does not get into
    // the record.
    if (document) document->Close(VARIANT_TRUE);
    SafeRelease(document);
    bool shaped = true;
    for (const AppEventsSink::Call& call : sink.calls) shaped = shaped && call.shaped;
    Check(shaped, "document events: every call had an event call's shape");
  }
  // Both sinks are locals of this function, so they are disconnected before it returns.
  if (advised) {
    dispatchPoint->Unadvise(dispatchCookie);
    vtablePoint->Unadvise(vtableCookie);
  }
  SafeRelease(documents);
  SafeRelease(vtablePoint);
  SafeRelease(dispatchPoint);
  SafeRelease(container);
  SafeRelease(events);
  SysFreeString(sample);
}

// The process-wide state the application events keep in the DLL (the deferred queue, its idle
// handler, the observer's map): with both sinks advised, the sample opened and every document
// closed, the Application released, then made and released again; afterwards the DLL can unload.
void UnloadChecks(const Exports& dll, const std::wstring& folder) {
  // Declared outside the loop, since the first round leaves them connected and they must outlive
  // the Application that is to let go of them.
  AppEventsSink sink;
  AppEventsVtableSink vtable;
  BSTR sample = SysAllocString((folder + L"sample.zpf").c_str());
  for (int round = 0; round < 2; ++round) {
    // The factory is released as soon as the Application has been made, which leaves no factory
    // behind that could hold the DLL at the end.
    IClassFactory* factory = Factory(dll, CLSID_TalmarisServer);
    TalmarisServerObject* app = nullptr;
    if (factory) factory->CreateInstance(nullptr, IID_TalmarisServerObject, reinterpret_cast<void**>(&app));
    SafeRelease(factory);
    Check(app != nullptr, round ? "unload: the server Application made again" : "unload: the server Application made");
    if (!app) break;
    // The events are used in the first round alone. The second round makes and releases an
    // Application after the process-wide state has been in use and its first owner has gone.
    if (round == 0) {
      ApplicationEventsObject* events = nullptr;
      IConnectionPointContainer* container = nullptr;
      IConnectionPoint* dispatchPoint = nullptr;
      IConnectionPoint* vtablePoint = nullptr;
      Documents* documents = nullptr;
      Document* document = nullptr;
      // Both Advise calls write into this one cookie and the second overwrites the first. Neither
      // value is needed, as this check does not call Unadvise.
      DWORD cookie = 0;
      app->get_ApplicationEvents(&events);
      if (events) events->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
      if (container) container->FindConnectionPoint(DIID_ApplicationEventsSink, &dispatchPoint);
      if (container) container->FindConnectionPoint(IID_IQzApplicationEvents, &vtablePoint);
      Check(dispatchPoint && vtablePoint && SUCCEEDED(dispatchPoint->Advise(&sink, &cookie)) &&
                SUCCEEDED(vtablePoint->Advise(&vtable, &cookie)),
            "unload: both sinks advised");
      CheckHr(app->get_Documents(&documents), S_OK, "unload: Documents");
      if (documents) CheckHr(documents->Open(sample, VARIANT_TRUE, &document), S_OK, "unload: Open of the sample");
      // The client's reference goes before CloseAll, so at the close the document is held by the
      // library and not by the client.
      SafeRelease(document);
      if (documents) CheckHr(documents->CloseAll(VARIANT_FALSE), S_OK, "unload: CloseAll");
      // Released still advised: the events object lets go of its sinks when it goes.
      SafeRelease(documents);
      SafeRelease(vtablePoint);
      SafeRelease(dispatchPoint);
      SafeRelease(container);
      SafeRelease(events);
    }
    SafeRelease(app);
  }
  // The counts started at 1 and went up with Advise. That they are 1 again without an Unadvise
  // means that the events object gave back what it held when it was destroyed.
  Check(sink.refs == 1 && vtable.refs == 1, "unload: the released events let go of both sinks");
  SysFreeString(sample);
}

// The document auto macros: the fixture part opened while a sink observes the application events
// (which makes them follow the framework's opens), then closed. What ran is for tests/wine/run to
// read from the run log; here the open must work and its event reach the sink.
void AutoMacros(const std::wstring& folder) {
  // Goes by ProgID and CoCreateInstance and not through the DLL's export, so the registration has
  // to be in place before this mode runs.
  CLSID clsid = {};
  CheckHr(CLSIDFromProgID(L"Talmaris.TalmarisServer", &clsid), S_OK, "automacros: CLSIDFromProgID");
  TalmarisServerObject* app = nullptr;
  CheckHr(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_TalmarisServerObject, reinterpret_cast<void**>(&app)),
          S_OK, "automacros: the server Application");
  if (!app) return;
  AppEventsSink sink;
  ApplicationEventsObject* events = nullptr;
  IConnectionPointContainer* container = nullptr;
  IConnectionPoint* point = nullptr;
  Documents* documents = nullptr;
  Document* document = nullptr;
  DWORD cookie = 0;
  app->get_ApplicationEvents(&events);
  if (events) events->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (container) container->FindConnectionPoint(DIID_ApplicationEventsSink, &point);
  // Without a connection point the check still runs, as E_FAIL against S_OK, so the missing sink
  // is reported under its own text.
  CheckHr(point ? point->Advise(&sink, &cookie) : E_FAIL, S_OK, "automacros: a sink advised");
  // The folder is taken from the command line without a closing backslash, so one is added here.
  // The folder that ServerApplicationChecks hands on ends in a backslash already, and its checks
  // append the file name directly.
  BSTR part = SysAllocString((folder + L"\\automacros.zpf").c_str());
  CheckHr(app->get_Documents(&documents), S_OK, "automacros: Documents");
  if (documents) CheckHr(documents->Open(part, VARIANT_TRUE, &document), S_OK, "automacros: Open of the fixture part");
  bool opened = false;
  // One call with DISPID 0x03000611 is enough; its timing is not looked at.
  for (const AppEventsSink::Call& call : sink.calls) opened = opened || call.dispid == 0x03000611;
  Check(opened, "automacros: the open reached the sink");
  if (document) CheckHr(document->Close(VARIANT_TRUE), S_OK, "automacros: Close");
  SafeRelease(document);
  // The sink stays connected until the document is closed, so the application events are observed
  // during the close as well as during the open.
  if (point) CheckHr(point->Unadvise(cookie), S_OK, "automacros: Unadvise");
  SafeRelease(documents);
  SafeRelease(point);
  SafeRelease(container);
  SafeRelease(events);
  SafeRelease(app);
  SysFreeString(part);
}
#else
void AutoMacros(const std::wstring&) { Check(false, "automacros: ApplicationEventsSink is not in the type library"); }
void UnloadChecks(const Exports&, const std::wstring&) {
  Check(false, "unload: ApplicationEventsSink is not in the type library");
}
void DocumentEventChecks(TalmarisServerObject*, const std::wstring&) {
  Check(false, "document events: ApplicationEventsSink is not in the type library");
}
void ApplicationEventChecks(TalmarisServerObject*, ITypeLib*) {
  Check(false, "application events: ApplicationEventsSink is not in the type library");
}
#endif

// A ClientOperationEventsSink of the client's own: each call's arguments, and, when asked, a fire of
// the same object from inside its call (whose answer it keeps).
struct ClientOperationSink : IDispatch {
  ULONG refs = 1;
  int calls = 0;
  bool argumentsRight = false;
  // Borrowed, without a reference: the check holds the events object itself while the pointer is
  // set, and Invoke sets it back to null on first use.
  IDispatch* refire = nullptr;
  // What the fire from inside Invoke answered. It starts as S_OK, which the check does not accept,
  // so a nested fire that was not made at all fails as well.
  HRESULT nested = S_OK;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != DIID_ClientOperationEventsSink) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    // Counted whatever the DISPID, so a stray call of another event would break the check for
    // exactly one call.
    ++calls;
    // Last first: code, context, timing, operation, client id.
    argumentsRight = id == 0x03022002 && params && params->cArgs == 5 && params->rgvarg[0].vt == (VT_BYREF | VT_I4) &&
                     params->rgvarg[1].vt == VT_DISPATCH && params->rgvarg[2].vt == VT_I4 &&
                     params->rgvarg[2].lVal == 4097 && params->rgvarg[3].vt == VT_BSTR && params->rgvarg[3].bstrVal &&
                     std::wstring(params->rgvarg[3].bstrVal) == L"Export";
    if (refire) {
      IDispatch* again = refire;
      // Cleared before the nested fire. If that fire were let through to this sink, the inner call
      // would find null and stop there instead of nesting without end.
      refire = nullptr;
      nested = FireOperationByName(again);
    }
    return S_OK;
  }
  // FireClientOperationEvent by name as a script calls it, the code a VARIANT by reference.
  static HRESULT FireOperationByName(IDispatch* events) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"FireClientOperationEvent")};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = events->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) return hr;
    VARIANT code;
    VariantInit(&code);
    code.vt = VT_I4;
    code.lVal = 514;
    // Arguments go in last first: args[0] is the code, args[1] the context, args[2] the timing,
    // args[3] the operation and args[4] the client id. This is the order in which Invoke above
    // reads them. A null BSTR, as in args[4], stands for an empty string in COM.
    VARIANT args[5];
    for (VARIANT& arg : args) VariantInit(&arg);
    args[0].vt = VT_BYREF | VT_VARIANT;
    args[0].pvarVal = &code;
    args[1].vt = VT_DISPATCH;
    args[1].pdispVal = nullptr;
    args[2].vt = VT_I4;
    args[2].lVal = 4097;
    args[3].vt = VT_BSTR;
    args[3].bstrVal = SysAllocString(L"Export");
    args[4].vt = VT_BSTR;
    args[4].bstrVal = nullptr;
    DISPPARAMS params = {args, nullptr, 5, 0};
    EXCEPINFO error = {};
    hr = events->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &error, nullptr);
    // A failing method is reported by Invoke as DISP_E_EXCEPTION, with the method's own code in
    // scode. Taking that out lets the check compare with E_UNEXPECTED; a zero scode leaves
    // DISP_E_EXCEPTION standing.
    if (hr == DISP_E_EXCEPTION) hr = error.scode ? error.scode : hr;
    // The operation's string and the error texts are the caller's to free. The other arguments own
    // nothing.
    SysFreeString(args[3].bstrVal);
    SysFreeString(error.bstrSource);
    SysFreeString(error.bstrDescription);
    SysFreeString(error.bstrHelpFile);
    return hr;
  }
};

// The client-operation events: a sink of the client's own receives the operation announced by name,
// and a fire from inside its call is refused as nested.
void ClientOperationEventChecks(TalmarisServerObject* app) {
  ClientOperationEventsObject* events = nullptr;
  IConnectionPointContainer* container = nullptr;
  IConnectionPoint* point = nullptr;
  CheckHr(app->get_ClientOperationEvents(&events), S_OK, "client operations: ClientOperationEvents");
  if (events) CheckHr(events->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK,
                      "client operations: IConnectionPointContainer");
  if (container) CheckHr(container->FindConnectionPoint(DIID_ClientOperationEventsSink, &point), S_OK,
                         "client operations: the sink's connection point");
  if (point) {
    ClientOperationSink sink;
    DWORD cookie = 0;
    CheckHr(point->Advise(&sink, &cookie), S_OK, "client operations: Advise");
    // Set after Advise and right before the fire, so the nested fire happens inside the first call
    // the sink gets.
    sink.refire = events;
    CheckHr(ClientOperationSink::FireOperationByName(events), S_OK, "client operations: the fire by name");
    // The refused nested fire must not reach the sink. If it did, calls would be 2, and
    // argumentsRight would describe the inner call and not the outer one.
    Check(sink.calls == 1 && sink.argumentsRight, "client operations: the sink got 0x03022002 with the arguments");
    CheckHr(sink.nested, E_UNEXPECTED, "client operations: a fire from inside the sink's call");
    CheckHr(point->Unadvise(cookie), S_OK, "client operations: Unadvise");
    Check(sink.refs == 1, "client operations: the point let go of the sink");
  }
  SafeRelease(point);
  SafeRelease(container);
  SafeRelease(events);
}

// A FileAccessEventsSink of the client's own: it answers every resolution with its name and code.
struct FileAccessSink : IDispatch {
  ULONG refs = 1;
  int resolutions = 0;
  std::wstring name;
  LONG code = 513;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != DIID_FileAccessEventsSink) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    // Last first: the handling code, then the full file name, both by reference.
    if (id != 0x03000FB1 || !params || params->cArgs != 7 || params->rgvarg[0].vt != (VT_BYREF | VT_I4) ||
        params->rgvarg[1].vt != (VT_BYREF | VT_BSTR))
      return S_OK;
    ++resolutions;
    // The string behind the reference belongs to the caller, so whoever replaces it frees the old
    // one first, and the new BSTR passes to the caller in turn. The name is filled in for a
    // refusal too; the code decides whether it counts.
    SysFreeString(*params->rgvarg[1].pbstrVal);
    *params->rgvarg[1].pbstrVal = SysAllocString(name.c_str());
    *params->rgvarg[0].plVal = code;
    return S_OK;
  }
};

// The file-access events: an assembly whose part is not where its reference says opens with the part
// a sink names (513), and without it when the sink refuses (515).
void FileAccessEventChecks(TalmarisServerObject* app, const std::wstring& folder) {
  FileAccessEventsObject* events = nullptr;
  IConnectionPointContainer* container = nullptr;
  IConnectionPoint* point = nullptr;
  Documents* documents = nullptr;
  CheckHr(app->get_FileAccessEvents(&events), S_OK, "file access: FileAccessEvents");
  if (events) CheckHr(events->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK,
                      "file access: IConnectionPointContainer");
  if (container) CheckHr(container->FindConnectionPoint(DIID_FileAccessEventsSink, &point), S_OK,
                         "file access: the sink's connection point");
  CheckHr(app->get_Documents(&documents), S_OK, "file access: Documents");
  if (point && documents) {
    FileAccessSink sink;
    sink.name = folder + L"elsewhere\\bolt.zpf";
    DWORD cookie = 0;
    CheckHr(point->Advise(&sink, &cookie), S_OK, "file access: Advise");
    BSTR assembly = SysAllocString((folder + L"resolve.zaf").c_str());
    const LONG codes[] = {513, 515};
    // The round that accepts comes first and the one that refuses second. The code and the count
    // are set anew for the round, and the assembly is closed at its end, so the second open asks
    // for the part again.
    for (LONG code : codes) {
      sink.code = code;
      sink.resolutions = 0;
      Document* document = nullptr;
      CheckHr(documents->Open(assembly, VARIANT_TRUE, &document), S_OK, "file access: Open of the assembly");
      // Counted after the open, whose end delivers the closes before it: a referenced part is
      // loaded without being one of the documents.
      LONG count = 0, loaded = 0;
      documents->get_Count(&count);
      documents->get_LoadedCount(&loaded);
      // With the assembly as the one open document, count is 1 and loaded is 2 when the part was
      // found, and both are 1 when it was refused. The checks compare the two numbers with each
      // other and not with fixed values.
      if (code == 513) {
        Check(sink.resolutions == 1, "file access: the sink was asked for the part once");
        Check(loaded == count + 1, "file access: the part the sink named is loaded with the assembly");
      } else {
        Check(sink.resolutions == 2, "file access: a refused answer is asked again after the lookup");
        Check(loaded == count, "file access: a refused answer leaves the part unresolved");
      }
      if (document) document->Close(VARIANT_TRUE);
      SafeRelease(document);
    }
    SysFreeString(assembly);
    CheckHr(point->Unadvise(cookie), S_OK, "file access: Unadvise");
    Check(sink.refs == 1, "file access: the point let go of the sink");
  }
  SafeRelease(documents);
  SafeRelease(point);
  SafeRelease(container);
  SafeRelease(events);
}

// Early-bound, on the sample part: its work planes hidden in a transaction that is ended, then
// shown again by undoing it.
// A client's sink of the transaction events: each call's DISPID, timing and the transaction's
// name; it refuses the first before-undo (515).
struct TransactionSink : ClientSink {
  TransactionSink() : ClientSink(DIID_TransactionEventsSink) {}
  std::vector<std::pair<DISPID, LONG>> calls;
  // Runs in step with calls: Invoke adds one entry to both, with an empty name when the
  // transaction gives none, so names[i] belongs to calls[i].
  std::vector<std::wstring> names;
  bool refuseUndo = true;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    // Last argument first: [code,] timing, context, transaction.
    if (!params || params->cArgs < 3) return S_OK;
    // The transaction is the first declared argument and so the last in the array. With four
    // arguments it sits at 3, the context at 2, the timing at 1 and the code at 0; an event
    // without a code has three, and the timing is then at 0.
    const UINT first = params->cArgs - 1;
    const LONG timing = params->rgvarg[first - 2].lVal;
    calls.emplace_back(id, timing);
    std::wstring name;
    if (params->rgvarg[first].vt == VT_DISPATCH && params->rgvarg[first].pdispVal) {
      Transaction* transaction = nullptr;
      params->rgvarg[first].pdispVal->QueryInterface(IID_Transaction, reinterpret_cast<void**>(&transaction));
      BSTR text = nullptr;
      if (transaction && SUCCEEDED(transaction->get_Name(&text)) && text) name = text;
      SysFreeString(text);
      SafeRelease(transaction);
    }
    names.push_back(name);
    // Refuses the first before-undo it can answer and then clears refuseUndo, so the same request
    // succeeds the second time. The length and type tests make sure that a handling code is there
    // to be written.
    if (id == 0x03002982 && timing == 4097 && refuseUndo && params->cArgs == 4 &&
        params->rgvarg[0].vt == (VT_BYREF | VT_I4)) {
      *params->rgvarg[0].plVal = 515;
      refuseUndo = false;
    }
    return S_OK;
  }
};

// Reads one property after every step: visible at first, hidden by the ended transaction, still
// hidden after the undo that the sink refuses, and visible again after the second undo. The sink
// must be connected before StartTransaction for the end of the transaction to be in its record.
void UndoChecks(TalmarisServerObject* app, TransactionManager* transactions, const std::wstring& folder) {
  Documents* documents = nullptr;
  Document* document = nullptr;
  ObjectVisibility* visibility = nullptr;
  Transaction* transaction = nullptr;
  BSTR sample = SysAllocString((folder + L"sample.zpf").c_str());
  BSTR name = SysAllocString(L"Hide work planes");
  TransactionEventsObject* txnEvents = nullptr;
  IConnectionPointContainer* container = nullptr;
  IConnectionPoint* point = nullptr;
  TransactionSink sink;
  DWORD cookie = 0;
  CheckHr(transactions->get_TransactionEvents(&txnEvents), S_OK, "transaction events: TransactionEvents");
  CheckHr(app->get_Documents(&documents), S_OK, "undo: Documents");
  if (documents) CheckHr(documents->Open(sample, VARIANT_TRUE, &document), S_OK, "undo: Open of the sample");
  if (document) CheckHr(document->get_ObjectVisibility(&visibility), S_OK, "undo: ObjectVisibility");
  if (visibility) {
    // The starting values are the opposite of what the checks want, so a read that fails without
    // writing cannot pass. refused further down follows the same rule.
    VARIANT_BOOL before = VARIANT_FALSE, inside = VARIANT_TRUE, after = VARIANT_FALSE;
    CheckHr(visibility->get_WorkFeatureType1(&before), S_OK, "undo: work planes read");
    // point stays null when the events object or its container is missing. The checks of the
    // events are then skipped, while those of the property still run.
    if (txnEvents) {
      txnEvents->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
      if (container) container->FindConnectionPoint(DIID_TransactionEventsSink, &point);
      if (point) CheckHr(point->Advise(&sink, &cookie), S_OK, "transaction events: Advise");
    }
    CheckHr(transactions->StartTransaction(document, name, &transaction), S_OK, "undo: StartTransaction");
    CheckHr(visibility->put_WorkFeatureType1(VARIANT_FALSE), S_OK, "undo: work planes hidden");
    if (transaction) CheckHr(transaction->End(), S_OK, "undo: End");
    visibility->get_WorkFeatureType1(&inside);
    VARIANT_BOOL refused = VARIANT_TRUE;
    // The call answers S_OK although the sink refused it, so its result does not tell whether
    // something was undone. The property read right after it does.
    CheckHr(transactions->UndoTransaction(), S_OK, "undo: UndoTransaction refused by the sink");
    visibility->get_WorkFeatureType1(&refused);
    CheckHr(transactions->UndoTransaction(), S_OK, "undo: UndoTransaction");
    visibility->get_WorkFeatureType1(&after);
    Check(before == VARIANT_TRUE && inside == VARIANT_FALSE && after == VARIANT_TRUE,
          "undo: visible, hidden by the ended transaction, visible again after undo");
    if (point) {
      Check(refused == VARIANT_FALSE, "transaction events: a 515 to the before-undo keeps the change");
      // The request's own step inside it ends first; then the named transaction.
      std::vector<std::pair<DISPID, LONG>> named;
      // Picks the calls by name and DISPID together, which leaves out the ends of other
      // transactions that were recorded around the named one.
      for (size_t i = 0; i < sink.calls.size(); ++i)
        if (sink.names[i] == L"Hide work planes" && sink.calls[i].first == 0x03002981) named.push_back(sink.calls[i]);
      Check(named.size() == 2 && named[0].second == 4097 && named[1].second == 4098,
            "transaction events: the end before and after, with the transaction named");
      size_t undos = 0;
      // The comparison yields 0 or 1 and is added up. The refused undo gives one call, its before,
      // and the second undo gives two, which makes 3.
      for (const auto& call : sink.calls) undos += call.first == 0x03002982;
      Check(undos == 3, "transaction events: the refused undo's before, then the second's before and after");
      CheckHr(point->Unadvise(cookie), S_OK, "transaction events: Unadvise");
      const size_t seen = sink.calls.size();
      // Redo is run to cause transaction events that the disconnected sink must not hear, so its
      // result is not looked at.
      transactions->RedoTransaction();
      Check(sink.calls.size() == seen, "transaction events: nothing arrives after Unadvise");
      Check(sink.refs == 1, "transaction events: the point let go of the sink");
    }
  }
  if (document) document->Close(VARIANT_TRUE);
  SafeRelease(point);
  SafeRelease(container);
  SafeRelease(txnEvents);
  SafeRelease(transaction);
  SafeRelease(visibility);
  SafeRelease(document);
  SafeRelease(documents);
  SysFreeString(sample);
  SysFreeString(name);
}

// Declared ahead of its definition for the document and event family checks below.
HRESULT LateGet(IDispatch* object, const wchar_t* name, LONG* value);

// A client's sink of a document's events: each call's DISPID, timing and (for a change) reasons;
// it answers 515 to the DISPID it is told to refuse.
struct DocumentSink : ClientSink {
  DocumentSink() : ClientSink(DIID_DocumentEventsSink) {}
  std::vector<std::pair<DISPID, LONG>> calls;
  std::vector<ULONG> reasons;
  bool contextsGiven = true;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    // Last argument first: the code by reference, the context, the timing, then reasons or object.
    if (!params || params->cArgs < 3) return S_OK;
    // A call with three arguments or more is recorded whatever its DISPID, so a check that wants
    // exactly two calls also notices an event it did not expect.
    calls.emplace_back(id, params->rgvarg[2].lVal);
    // Once a call has come without a context the flag stays false, so a single check at the end
    // speaks for the calls before it.
    contextsGiven = contextsGiven && params->rgvarg[1].vt == VT_DISPATCH && params->rgvarg[1].pdispVal;
    // The reasons are declared before the timing and so sit above it, at index 3 of four. They are
    // collected for 0x03000716 alone.
    if (id == 0x03000716 && params->cArgs == 4) reasons.push_back(params->rgvarg[3].ulVal);
    return S_OK;
  }
  size_t Count(DISPID id) const {
    size_t n = 0;
    for (const auto& call : calls) n += call.first == id;
    return n;
  }
};

// A client sinking a document's events, got by name from the document: a visibility change before
// and after with its reasons, nothing after Unadvise, and the close before and after.
void DocumentEventChecks(TalmarisServerObject* app, ITypeLib* lib, const std::wstring& folder) {
  // One sink is used twice: connected for a change and disconnected, then connected again for the
  // close. Its record is cleared in between, so both parts look for exactly two calls, 4097 and
  // then 4098.
  Documents* documents = nullptr;
  Document* document = nullptr;
  ObjectVisibility* visibility = nullptr;
  IConnectionPointContainer* container = nullptr;
  IConnectionPoint* point = nullptr;
  IDispatch* events = nullptr;
  BSTR sample = SysAllocString((folder + L"sample.zpf").c_str());
  CheckHr(app->get_Documents(&documents), S_OK, "document events: Documents");
  if (documents) CheckHr(documents->Open(sample, VARIANT_TRUE, &document), S_OK, "document events: Open of the sample");
  if (document) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"DocumentEvents")};
    DISPID id = DISPID_UNKNOWN;
    CheckHr(document->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK, "document events: DocumentEvents by name");
    DISPPARAMS none = {};
    VARIANT result;
    VariantInit(&result);
    CheckHr(document->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
            S_OK, "document events: DocumentEvents read late-bound");
    // events takes over the reference in the VARIANT, so the VARIANT is not cleared in that case;
    // clearing it would release the object that is about to be used. With another type it is
    // cleared and events stays null.
    if (result.vt == VT_DISPATCH) events = result.pdispVal;
    else VariantClear(&result);
    CheckHr(document->get_ObjectVisibility(&visibility), S_OK, "document events: ObjectVisibility");
  }
  if (events) {
    AgreesWithFile(lib, events, IID_DocumentEventsObject, "DocumentEventsObject");
    LONG type = 0;
    CheckHr(LateGet(events, L"Type", &type), S_OK, "document events: Type");
    Check(type == kDocumentEventsObject, "document events: Type is kDocumentEventsObject");
    events->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  }
  if (container)
    CheckHr(container->FindConnectionPoint(DIID_DocumentEventsSink, &point), S_OK, "document events: the sink's point");
  DocumentSink sink;
  DWORD cookie = 0;
  if (point && visibility) {
    CheckHr(point->Advise(&sink, &cookie), S_OK, "document events: Advise");
    VARIANT_BOOL shown = VARIANT_TRUE;
    visibility->get_WorkFeatureType1(&shown);
    // Asks for the opposite of the current value, so the property changes whatever the sample was
    // saved with.
    CheckHr(visibility->put_WorkFeatureType1(shown ? VARIANT_FALSE : VARIANT_TRUE), S_OK, "document events: a change");
    Check(sink.Count(0x03000716) == 2 && sink.calls.size() == 2 && sink.calls[0].second == 4097 &&
              sink.calls[1].second == 4098,
          "document events: the change before and after");
    Check(sink.reasons.size() == 2 && sink.reasons[0] != 0 && sink.reasons[1] != 0,
          "document events: the change with its reasons");
    Check(sink.contextsGiven, "document events: each with a context");
    CheckHr(point->Unadvise(cookie), S_OK, "document events: Unadvise");
    // Puts the old value back and at the same time serves as the change that the disconnected sink
    // must not hear.
    visibility->put_WorkFeatureType1(shown);
    Check(sink.calls.size() == 2, "document events: nothing arrives after Unadvise");
    Check(sink.refs == 1, "document events: the point let go of the sink");
    // The cookie now stands for the new connection. The record is cleared afterwards, so the close
    // starts from an empty list.
    CheckHr(point->Advise(&sink, &cookie), S_OK, "document events: Advise again for the close");
    sink.calls.clear();
  }
  SafeRelease(visibility);
  if (document) document->Close(VARIANT_TRUE);
  // The point is still held although the document is closed, so the calls can be checked first and
  // the sink disconnected after that. A cookie of 0 means that the sink was not connected and
  // there is nothing to compare.
  if (point && cookie) {
    Check(sink.Count(0x0300070D) == 2 && sink.calls.size() == 2 && sink.calls[0].second == 4097 &&
              sink.calls[1].second == 4098,
          "document events: the close before and after");
    point->Unadvise(cookie);
  }
  SafeRelease(point);
  SafeRelease(container);
  SafeRelease(events);
  SafeRelease(document);
  SafeRelease(documents);
  SysFreeString(sample);
}

// The sample part walked the way JScript's Enumerator walks a collection: _NewEnum by DISPID with
// the script engines' flags, Next(1) into the one VARIANT that holds the current item until the
// next step, that VARIANT cleared and the enumerator released at the end; then the part is closed
// and released, and no document may be counted any more.
void EnumeratorWalkChecks(TalmarisServerObject* app, const std::wstring& folder) {
  Documents* documents = nullptr;
  Document* document = nullptr;
  IEnumVARIANT* walk = nullptr;
  BSTR sample = SysAllocString((folder + L"sample.zpf").c_str());
  CheckHr(app->get_Documents(&documents), S_OK, "walk: Documents");
  if (documents) CheckHr(documents->Open(sample, VARIANT_TRUE, &document), S_OK, "walk: Open of the sample");
  if (document) {
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    CheckHr(documents->Invoke(DISPID_NEWENUM, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result,
                              nullptr, nullptr),
            S_OK, "walk: _NewEnum by DISPID");
    // Either kind of pointer will do, since an IDispatch is an IUnknown and both share their place
    // in the VARIANT. QueryInterface takes a reference of its own, so the VARIANT can be cleared
    // right after.
    if (result.vt == VT_UNKNOWN || result.vt == VT_DISPATCH)
      CheckHr(result.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&walk)), S_OK,
              "walk: IEnumVARIANT");
    VariantClear(&result);
  }
  if (walk) {
    VARIANT current;
    VariantInit(&current);
    int n = 0;
    for (;;) {
      // Next writes into the VARIANT without freeing what it holds, so the previous item is
      // cleared first or its reference would be lost. With one document open the first Next makes
      // n = 1, and the second finds no item and ends the loop.
      VariantClear(&current);
      ULONG fetched = 0;
      if (walk->Next(1, &current, &fetched) != S_OK || fetched != 1) break;
      ++n;
    }
    // Cleared before the close, together with the release of the enumerator below: a reference
    // left in this VARIANT would still hold the document when the count is taken.
    VariantClear(&current);
    Check(n == 1, "walk: the enumerator gives the one open document");
    SafeRelease(walk);
  }
  if (document) CheckHr(document->Close(VARIANT_TRUE), S_OK, "walk: Close");
  SafeRelease(document);
  if (documents) {
    // Starts at -1 so that a getter which fails without writing cannot look like a count of 0.
    LONG count = -1;
    CheckHr(documents->get_Count(&count), S_OK, "walk: Count after Close");
    Check(count == 0, "walk: a walked and closed document is not counted");
  }
  SafeRelease(documents);
  SysFreeString(sample);
}

// Declared ahead of its definition; the event family and modeling change checks below use it
// first.
IDispatch* LateObject(IDispatch* root, std::initializer_list<const wchar_t*> path, const char* what);

// A client's sink of one modeling event family: it counts the calls it gets.
struct FamilySink : ClientSink {
  explicit FamilySink(REFIID sinkIid) : ClientSink(sinkIid) {}
  int calls = 0;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    ++calls;
    return S_OK;
  }
};

// The six modeling event families of the server Application, got by name: Type and Parent
// late-bound, a dispatch sink advised on the point found by its sink id (a second advise of it
// refused), Unadvise; the sink's DISPIDs in the file are the ones the library was built with.
void EventFamilyChecks(TalmarisServerObject* app, ITypeLib* lib) {
  // One row for an event family. dispids lists the sink's methods in the order in which the type
  // library file declares them, and the comparison goes by position, so a reordered file fails as
  // well as a changed id.
  struct Family {
    const wchar_t* property;
    LONG type;
    const IID* sinkIid;
    std::vector<DISPID> dispids;
  };
  const Family families[] = {
      {L"ModelingEvents", 0x03012D00, &DIID_ModelingEventsSink,
       {0x03012D11, 0x03012D12, 0x03012D13, 0x03012D14, 0x03012D15, 0x03012D1C, 0x03012D1D, 0x03012D1E, 0x03012D1F,
        0x03012D20, 0x03012D21, 0x03012D22, 0x03012D23}},
      {L"SketchEvents", 0x03013600, &DIID_SketchEventsSink,
       {0x03012D16, 0x03012D17, 0x03012D18, 0x03012D19, 0x03012D1A, 0x03012D1B}},
      {L"StyleEvents", 0x03014300, &DIID_StyleEventsSink, {0x03014311, 0x03014312, 0x03014313, 0x03014314, 0x03014315}},
      {L"RepresentationEvents", 0x03013700, &DIID_RepresentationEventsSink,
       {0x03013711, 0x03013712, 0x03013713, 0x03013714, 0x03013715, 0x03013716, 0x03013717, 0x03013718, 0x03013719,
        0x0301371A}},
      {L"ModelStateEvents", 0x03021100, &DIID_ModelStateEventsSink, {0x03021101, 0x03021102, 0x03021103}},
      {L"AssemblyEvents", 0x06001000, &DIID_AssemblyEventsSink,
       {0x06001002, 0x06001004, 0x06001005, 0x06001008, 0x06001009, 0x06001010}},
  };
  IDispatch* server = nullptr;
  app->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&server));
  for (const Family& family : families) {
    // named writes into this one buffer and returns it, so a text is good only until named is
    // called again. It is passed straight to a check and not kept.
    char what[160];
    auto named = [&](const char* check) {
      std::snprintf(what, sizeof what, "event families: %ls %s", family.property, check);
      return what;
    };
    IDispatch* events = server ? LateObject(server, {family.property}, named("by name")) : nullptr;
    Check(events != nullptr, named("by name"));
    // A family that cannot be reached has been reported, and the loop goes on with the next one.
    if (!events) continue;
    LONG type = 0;
    CheckHr(LateGet(events, L"Type", &type), S_OK, named("Type"));
    Check(type == family.type, named("Type is its type code"));
    // Stays 0 when the lookup, the call or the type of the result fails. As 0 is not the wanted
    // 0x03000100, the check after it covers the whole chain.
    LONG parentType = 0;
    VARIANT parent;
    VariantInit(&parent);
    LPOLESTR parentName[] = {const_cast<LPOLESTR>(L"Parent")};
    DISPID parentId = DISPID_UNKNOWN;
    DISPPARAMS none = {};
    if (SUCCEEDED(events->GetIDsOfNames(IID_NULL, parentName, 1, 0, &parentId)))
      events->Invoke(parentId, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &parent, nullptr, nullptr);
    if (parent.vt == VT_DISPATCH && parent.pdispVal) LateGet(parent.pdispVal, L"Type", &parentType);
    VariantClear(&parent);
    Check(parentType == 0x03000100, named("Parent is the Application"));

    IConnectionPointContainer* container = nullptr;
    IConnectionPoint* point = nullptr;
    events->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (container) CheckHr(container->FindConnectionPoint(*family.sinkIid, &point), S_OK, named("the sink's point"));
    FamilySink sink(*family.sinkIid);
    if (point) {
      DWORD cookie = 0, again = 0;
      CheckHr(point->Advise(&sink, &cookie), S_OK, named("Advise"));
      CheckHr(point->Advise(&sink, &again), CONNECT_E_CANNOTCONNECT, named("the same sink again"));
      CheckHr(point->Unadvise(cookie), S_OK, named("Unadvise"));
      Check(sink.refs == 1, named("the point let go of the sink"));
    }

    // The sink's methods in the file, against the DISPIDs of the library's own build.
    std::vector<DISPID> inFile;
    ITypeInfo* file = nullptr;
    if (lib && SUCCEEDED(lib->GetTypeInfoOfGuid(*family.sinkIid, &file))) {
      TYPEATTR* attr = nullptr;
      if (SUCCEEDED(file->GetTypeAttr(&attr))) {
        // A method whose description cannot be read is left out, which shortens the list and makes
        // the comparison fail. Without the library or the type the list stays empty, to the same
        // effect.
        for (UINT i = 0; i < attr->cFuncs; ++i) {
          FUNCDESC* func = nullptr;
          if (FAILED(file->GetFuncDesc(i, &func))) continue;
          inFile.push_back(func->memid);
          file->ReleaseFuncDesc(func);
        }
        file->ReleaseTypeAttr(attr);
      }
    }
    Check(inFile == family.dispids, named("sink: the DISPIDs in the file"));
    SafeRelease(file);
    SafeRelease(point);
    SafeRelease(container);
    SafeRelease(events);
  }
  SafeRelease(server);
}

#ifdef __ApplicationEventsSink_DISPINTERFACE_DEFINED__
// A ModelingEventsSink that records (DISPID, timing) of the document-level modeling change and
// answers it with a code when asked.
struct ModelingChangeSink : ClientSink {
  ModelingChangeSink() : ClientSink(DIID_ModelingEventsSink) {}
  std::vector<std::pair<DISPID, LONG>> calls;
  // 0 leaves the handling code as it came. Another value is written into the recorded calls,
  // before and after alike, until the check sets it back.
  LONG answer = 0;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    // Other modeling events are accepted without a record, so they cannot upset the comparison
    // with an exact list of calls.
    if (id != 0x03012D21 || !params || params->cArgs != 4) return S_OK;
    calls.emplace_back(id, params->rgvarg[2].vt == VT_I4 ? params->rgvarg[2].lVal : 0);
    if (answer && params->rgvarg[0].vt == (VT_BYREF | VT_I4)) *params->rgvarg[0].plVal = answer;
    return S_OK;
  }
};

// A change of a part's ObjectVisibility is a modeling change that the ModelingEvents' sink hears
// before and after, once the application events observe; a 515 before refuses the change.
void ModelingChangeChecks(TalmarisServerObject* app, const std::wstring& folder) {
  ApplicationEventsObject* appEvents = nullptr;
  IConnectionPointContainer* appContainer = nullptr;
  IConnectionPoint* appPoint = nullptr;
  // Connected for its effect and not for its record: the modeling change is heard once the
  // application events are being observed. Its calls are not looked at here.
  AppEventsSink appSink;
  DWORD appCookie = 0;
  CheckHr(app->get_ApplicationEvents(&appEvents), S_OK, "modeling change: ApplicationEvents");
  if (appEvents) appEvents->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&appContainer));
  if (appContainer) appContainer->FindConnectionPoint(DIID_ApplicationEventsSink, &appPoint);
  if (appPoint) CheckHr(appPoint->Advise(&appSink, &appCookie), S_OK, "modeling change: application events Advise");

  IDispatch* server = nullptr;
  app->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&server));
  IDispatch* modeling = server ? LateObject(server, {L"ModelingEvents"}, "modeling change: ModelingEvents by name") : nullptr;
  IConnectionPointContainer* container = nullptr;
  IConnectionPoint* point = nullptr;
  ModelingChangeSink sink;
  DWORD cookie = 0;
  if (modeling) modeling->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (container) container->FindConnectionPoint(DIID_ModelingEventsSink, &point);
  if (point) CheckHr(point->Advise(&sink, &cookie), S_OK, "modeling change: ModelingEvents Advise");

  Documents* documents = nullptr;
  Document* document = nullptr;
  ObjectVisibility* visibility = nullptr;
  BSTR sample = SysAllocString((folder + L"sample.zpf").c_str());
  CheckHr(app->get_Documents(&documents), S_OK, "modeling change: Documents");
  if (documents) CheckHr(documents->Open(sample, VARIANT_TRUE, &document), S_OK, "modeling change: Open of the sample");
  if (document) CheckHr(document->get_ObjectVisibility(&visibility), S_OK, "modeling change: ObjectVisibility");
  if (visibility && point) {
    VARIANT_BOOL shown = VARIANT_FALSE, kept = VARIANT_FALSE;
    visibility->get_WorkFeatureType1(&shown);
    // Drops what may have been recorded while the sample was opened, so the list holds this change
    // alone.
    sink.calls.clear();
    CheckHr(visibility->put_WorkFeatureType1(shown ? VARIANT_FALSE : VARIANT_TRUE), S_OK, "modeling change: the change");
    Check(sink.calls == std::vector<std::pair<DISPID, LONG>>{{0x03012D21, 4097}, {0x03012D21, 4098}},
          "modeling change: 0x03012D21 before and after");
    // Reads the value that the accepted change left. If the planes were visible at first they are
    // hidden now, the refused put asks for visible, and kept has to read hidden again.
    visibility->get_WorkFeatureType1(&shown);
    sink.calls.clear();
    sink.answer = 515;
    Check(FAILED(visibility->put_WorkFeatureType1(shown ? VARIANT_FALSE : VARIANT_TRUE)),
          "modeling change: a 515 before refuses the change");
    visibility->get_WorkFeatureType1(&kept);
    Check(kept == shown, "modeling change: the refused property keeps its value");
    // Looks at the first call alone, which has to be the before. What the sink hears after a
    // refusal is left open by this check.
    Check(!sink.calls.empty() && sink.calls.front() == std::make_pair(DISPID(0x03012D21), LONG(4097)),
          "modeling change: the refused change was heard before");
    // The sink is still connected while the document closes, so it goes back to answering nothing.
    sink.answer = 0;
  }
  if (document) document->Close(VARIANT_TRUE);
  SafeRelease(visibility);
  SafeRelease(document);
  SafeRelease(documents);
  SysFreeString(sample);
  // Both sinks are locals, so they are disconnected before the function ends.
  if (point) CheckHr(point->Unadvise(cookie), S_OK, "modeling change: ModelingEvents Unadvise");
  if (appPoint) appPoint->Unadvise(appCookie);
  SafeRelease(point);
  SafeRelease(container);
  SafeRelease(modeling);
  SafeRelease(server);
  SafeRelease(appPoint);
  SafeRelease(appContainer);
  SafeRelease(appEvents);
}
#else
void ModelingChangeChecks(TalmarisServerObject*, const std::wstring&) {
  Check(false, "modeling change: ApplicationEventsSink is not in the type library");
}
#endif

// A property read the way script engines send it (DISPATCH_METHOD | DISPATCH_PROPERTYGET), as a LONG.
HRESULT LateGet(IDispatch* object, const wchar_t* name, LONG* value) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  DISPPARAMS none = {};
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO error = {};
  hr = object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result, &error, nullptr);
  // Converts in place, so a property of another numeric type arrives as a LONG too. *value is
  // written on success alone, and the caller's starting value shows a read that failed.
  if (SUCCEEDED(hr)) hr = VariantChangeType(&result, &result, 0, VT_I4);
  if (SUCCEEDED(hr)) *value = result.lVal;
  VariantClear(&result);
  // The error texts belong to the caller once Invoke has returned. They are null when there was no
  // error, which SysFreeString accepts.
  SysFreeString(error.bstrSource);
  SysFreeString(error.bstrDescription);
  SysFreeString(error.bstrHelpFile);
  return hr;
}

// Every member that iid and its bases up to IDispatch declare in the file has the DISPID that the
// live object answers for its name.
void AgreesWithFile(ITypeLib* lib, IDispatch* live, REFIID iid, const char* name) {
  ITypeInfo* info = nullptr;
  HREFTYPE vtable = 0;
  ITypeInfo* own = nullptr;
  // A dual interface's dispatch description lists IUnknown's and IDispatch's members too: walk its
  // interface description instead, one declaring interface at a time.
  if (!lib || !live || FAILED(lib->GetTypeInfoOfGuid(iid, &info)) || FAILED(info->GetRefTypeOfImplType(-1, &vtable)) ||
      FAILED(info->GetRefTypeInfo(vtable, &own))) {
    Check(false, (std::string(name) + ": described in the file").c_str());
    SafeRelease(info);
    return;
  }
  SafeRelease(info);
  int mismatches = 0;
  int members = 0;
  while (own) {
    TYPEATTR* attr = nullptr;
    if (FAILED(own->GetTypeAttr(&attr))) break;
    // Marks the end of the walk: the members of IDispatch and IUnknown are not looked up, and no
    // further interface is fetched from there.
    const bool base = IsEqualGUID(attr->guid, IID_IDispatch) || IsEqualGUID(attr->guid, IID_IUnknown);
    for (UINT i = 0; !base && i < attr->cFuncs; ++i) {
      FUNCDESC* func = nullptr;
      if (FAILED(own->GetFuncDesc(i, &func))) continue;
      BSTR member = nullptr;
      UINT count = 0;
      own->GetNames(func->memid, &member, 1, &count);
      DISPID id = DISPID_UNKNOWN;
      // A member without a name goes on as E_FAIL, so it is printed and counted as a mismatch. A
      // property with a getter and a setter is described by two functions and is looked up and
      // counted twice.
      HRESULT hr = member ? live->GetIDsOfNames(IID_NULL, &member, 1, 0, &id) : E_FAIL;
      ++members;
      if (FAILED(hr) || id != func->memid) {
        std::printf("  %s: %ls: file 0x%08lX, live 0x%08lX (0x%08lX)\n", name, member ? member : L"?",
                    static_cast<unsigned long>(func->memid), static_cast<unsigned long>(id),
                    static_cast<unsigned long>(hr));
        ++mismatches;
      }
      SysFreeString(member);
      own->ReleaseFuncDesc(func);
    }
    // Read from attr before it is given back. An interface derived straight from IDispatch takes
    // two rounds: the first compares its members and fetches the base at index 0, the second finds
    // IDispatch and ends the walk.
    const bool more = !base && attr->cImplTypes > 0;
    own->ReleaseTypeAttr(attr);
    ITypeInfo* next = nullptr;
    HREFTYPE ref = 0;
    if (more && SUCCEEDED(own->GetRefTypeOfImplType(0, &ref))) own->GetRefTypeInfo(ref, &next);
    // Released only after the next interface was fetched through it. next is null at the end of
    // the chain or when it cannot be fetched, and the loop then stops.
    SafeRelease(own);
    own = next;
  }
  char what[160];
  std::snprintf(what, sizeof what, "%s: the %d members' DISPIDs in the file are the live ones", name, members);
  // members > 0 keeps a description that could not be read from passing merely because no mismatch
  // was found.
  Check(members > 0 && mismatches == 0, what);
}

// The server Application through the DLL's own class object: one per process, its faces and its
// type information.
void ServerApplicationChecks(const Exports& dll, const wchar_t* dllPath, const wchar_t* tlbPath, bool events,
                             bool unload) {
  // Makes the server Application, compares it with the type library file, then hands it to the
  // groups of checks. dispatch, lib and transactions are kept across several groups and released
  // before the Application, since the final DllCanUnloadNow wants nothing left.
  IClassFactory* factory = Factory(dll, CLSID_TalmarisServer);
  if (!factory) {
    Check(false, "server class factory");
    return;
  }
  TalmarisServerObject* app = nullptr;
  TalmarisServerObject* same = nullptr;
  CheckHr(factory->CreateInstance(nullptr, IID_TalmarisServerObject, reinterpret_cast<void**>(&app)), S_OK,
          "server Application created");
  CheckHr(factory->CreateInstance(nullptr, IID_TalmarisServerObject, reinterpret_cast<void**>(&same)), S_OK,
          "server Application created again");
  // same is a second reference to the one object, so it is released separately from app.
  Check(app && app == same, "two creations give the same server Application");
  SafeRelease(same);
  SafeRelease(factory);
  if (!app) return;
  // The factory has been released by now, so S_FALSE has to come from the Application.
  CheckHr(dll.canUnloadNow(), S_FALSE, "DllCanUnloadNow while the Application is held");

  IDispatch* dispatch = nullptr;
  IUnknown* byClassId = nullptr;
  IUnknown* support = nullptr;
  app->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  // The class id is passed where an interface id is expected, and the object has to answer it with
  // its main interface.
  app->QueryInterface(CLSID_TalmarisServer, reinterpret_cast<void**>(&byClassId));
  Check(dispatch && static_cast<void*>(dispatch) == static_cast<void*>(app), "IDispatch is the TalmarisServerObject face");
  Check(byClassId && static_cast<void*>(byClassId) == static_cast<void*>(app), "the class id is the same face");
  SafeRelease(byClassId);
  // _IQzApplicationSupport, the library's own interface (src/application/qzapplicationbase.h).
  const IID kApplicationSupport = {0x6ADF2638, 0x821E, 0x4A42, {0xAE, 0x79, 0xC5, 0xD5, 0xD2, 0xB1, 0xFF, 0x95}};
  CheckHr(app->QueryInterface(kApplicationSupport, reinterpret_cast<void**>(&support)), S_OK,
          "_IQzApplicationSupport answered");
  Check(support && static_cast<void*>(support) != static_cast<void*>(app), "_IQzApplicationSupport is another face");
  SafeRelease(support);

  if (dispatch) {
    UINT count = 0;
    CheckHr(dispatch->GetTypeInfoCount(&count), S_OK, "GetTypeInfoCount");
    Check(count == 1, "GetTypeInfoCount is 1");
    ITypeInfo* first = nullptr;
    ITypeInfo* fifth = nullptr;
    // Index 5 lies past the count of 1 checked just before, and the object is expected to answer
    // it like index 0. The GUIDs are compared because the two ITypeInfo pointers need not be
    // equal.
    dispatch->GetTypeInfo(0, 0, &first);
    dispatch->GetTypeInfo(5, 0, &fifth);
    TYPEATTR* a = nullptr;
    TYPEATTR* b = nullptr;
    if (first) first->GetTypeAttr(&a);
    if (fifth) fifth->GetTypeAttr(&b);
    Check(a && b && IsEqualGUID(a->guid, b->guid) && IsEqualGUID(a->guid, IID_TalmarisServerObject),
          "GetTypeInfo index 0 and 5 give the TalmarisServerObject type");
    // A TYPEATTR goes back to the type information it came from, so this happens before first and
    // fifth are released.
    if (a) first->ReleaseTypeAttr(a);
    if (b) fifth->ReleaseTypeAttr(b);
    SafeRelease(first);
    SafeRelease(fifth);

    struct NameRow {
      const wchar_t* name;
      HRESULT want;
      DISPID id;
    };
    // The first three rows must be found, and Documents and dOCUMENTS give the same 0x03000102, so
    // case does not matter. The other four are names that this object has to refuse.
    const NameRow names[] = {
        {L"Documents", S_OK, 0x03000102},
        {L"dOCUMENTS", S_OK, 0x03000102},
        {L"TRANSACTIONMANAGER", S_OK, 0x03000111},
        {L"Application", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
        {L"DrawingEvents", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
        {L"GetMaterialXFromAsset", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
        {L"NoSuchMember", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
    };
    for (const NameRow& row : names) {
      LPOLESTR name = const_cast<LPOLESTR>(row.name);
      // Starts as a number that is none of the wanted ids, so a lookup that reports S_OK without
      // writing the id fails the second check. For a refused name the result code alone counts.
      DISPID id = 12345;
      HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id);
      char what[128];
      std::snprintf(what, sizeof what, "GetIDsOfNames %ls", row.name);
      CheckHr(hr, row.want, what);
      if (hr == S_OK) Check(id == row.id, what);
    }
  }

  ITypeLib* lib = nullptr;
  // REGKIND_NONE loads the file without registering it. The result is not checked here: with a
  // null library AgreesWithFile reports the failure, and TypeLibraryFileChecks tests the load
  // itself.
  LoadTypeLibEx(tlbPath, REGKIND_NONE, &lib);
  AgreesWithFile(lib, dispatch, IID_TalmarisServerObject, "TalmarisServerObject");

  // Early-bound through widl's header and late-bound by name give the same answers.
  ObjectTypeEnum type = static_cast<ObjectTypeEnum>(0);
  LONG lateType = 0;
  CheckHr(app->get_Type(&type), S_OK, "early-bound Type");
  if (dispatch) CheckHr(LateGet(dispatch, L"Type", &lateType), S_OK, "late-bound Type");
  Check(type == kApplicationObject && lateType == type, "Type is kApplicationObject both ways");

  Documents* documents = nullptr;
  CheckHr(app->get_Documents(&documents), S_OK, "early-bound Documents");
  if (documents) {
    LONG count = -1;
    LONG lateCount = -1;
    CheckHr(documents->get_Count(&count), S_OK, "early-bound Documents.Count");
    CheckHr(LateGet(documents, L"count", &lateCount), S_OK, "late-bound Documents.Count");
    Check(count == 0 && lateCount == 0, "no document open at the start, both ways");
    AgreesWithFile(lib, documents, IID_Documents, "Documents");
    SafeRelease(documents);
  }
  // Not released at the end of its group like the objects around it, because UndoChecks needs it
  // further down.
  TransactionManager* transactions = nullptr;
  CheckHr(app->get_TransactionManager(&transactions), S_OK, "early-bound TransactionManager");
  if (transactions) {
    AgreesWithFile(lib, transactions, IID_TransactionManager, "TransactionManager");
    TransactionsEnumerator* completed = nullptr;
    CheckHr(transactions->get_CompletedTransactions(&completed), S_OK, "early-bound CompletedTransactions");
    AgreesWithFile(lib, completed, IID_TransactionsEnumerator, "TransactionsEnumerator");
    SafeRelease(completed);
    TransactionEventsObject* txnEvents = nullptr;
    CheckHr(transactions->get_TransactionEvents(&txnEvents), S_OK, "early-bound TransactionEvents");
    AgreesWithFile(lib, txnEvents, IID_TransactionEventsObject, "TransactionEventsObject");
    SafeRelease(txnEvents);
  }
  AssetLibraries* assetLibraries = nullptr;
  CheckHr(app->get_AssetLibraries(&assetLibraries), S_OK, "early-bound AssetLibraries");
  if (assetLibraries) {
    AgreesWithFile(lib, assetLibraries, IID_AssetLibraries, "AssetLibraries");
    // The first library is the favourites, which the getter made.
    VARIANT first;
    VariantInit(&first);
    // The index 1 serves again below for the fixture's first material and first category. A VT_I4
    // owns nothing, so the VARIANT is not cleared.
    first.vt = VT_I4;
    first.lVal = 1;
    AssetLibrary* favorites = nullptr;
    CheckHr(assetLibraries->get_Item(first, &favorites), S_OK, "AssetLibraries.Item(1)");
    if (favorites) AgreesWithFile(lib, favorites, IID_AssetLibrary, "AssetLibrary");
    if (favorites) {
      AssetsEnumerator* materials = nullptr;
      CheckHr(favorites->get_MaterialAssets(&materials), S_OK, "AssetLibrary.MaterialAssets");
      if (materials) AgreesWithFile(lib, materials, IID_AssetsEnumerator, "AssetsEnumerator");
      SafeRelease(materials);
    }
    SafeRelease(favorites);
    // The staged fixture's material and one of its float values.
    std::wstring fixturePath = dllPath;
    fixturePath.erase(fixturePath.find_last_of(L'\\') + 1);
    fixturePath += L"fixture.qrvllib";
    BSTR fixtureName = SysAllocString(fixturePath.c_str());
    AssetLibrary* fixture = nullptr;
    CheckHr(assetLibraries->Open(fixtureName, &fixture), S_OK, "AssetLibraries.Open of the fixture");
    SysFreeString(fixtureName);
    AssetsEnumerator* fixtureMaterials = nullptr;
    if (fixture) CheckHr(fixture->get_MaterialAssets(&fixtureMaterials), S_OK, "the fixture's materials");
    Asset* brass = nullptr;
    if (fixtureMaterials) CheckHr(fixtureMaterials->get_Item(first, &brass), S_OK, "the fixture's material");
    if (brass) {
      AgreesWithFile(lib, brass, IID_MaterialAsset, "MaterialAsset");
      VARIANT property;
      VariantInit(&property);
      property.vt = VT_BSTR;
      property.bstrVal = SysAllocString(L"brass_gloss");
      AssetValue* gloss = nullptr;
      CheckHr(brass->get_Item(property, &gloss), S_OK, "Asset.Item of a float value");
      VariantClear(&property);
      if (gloss) AgreesWithFile(lib, gloss, IID_FloatAssetValue, "FloatAssetValue");
      SafeRelease(gloss);
    }
    SafeRelease(brass);
    SafeRelease(fixtureMaterials);
    // Its material categories and the first of them ("Metal/Brass").
    AssetCategories* categories = nullptr;
    if (fixture) CheckHr(fixture->get_MaterialAssetCategories(&categories), S_OK, "the fixture's categories");
    if (categories) {
      AgreesWithFile(lib, categories, IID_AssetCategories, "AssetCategories");
      AssetCategory* category = nullptr;
      CheckHr(categories->get_Item(first, &category), S_OK, "AssetCategories.Item(1)");
      if (category) AgreesWithFile(lib, category, IID_AssetCategory, "AssetCategory");
      SafeRelease(category);
    }
    SafeRelease(categories);
    // The materials, values and categories taken from the library have been released by the time
    // it is unloaded.
    if (fixture) fixture->Unload();
    SafeRelease(fixture);
    SafeRelease(assetLibraries);
  }
  if (events) ApplicationEventChecks(app, lib);
  if (events) ClientOperationEventChecks(app);
  // Ends in a backslash, which the checks rely on when they append names such as sample.zpf
  // directly.
  std::wstring folder = dllPath;
  folder.erase(folder.find_last_of(L'\\') + 1);
  if (events) DocumentEventChecks(app, lib, folder);
  if (events) EventFamilyChecks(app, lib);
  if (events) ModelingChangeChecks(app, folder);
  if (events) FileAccessEventChecks(app, folder);
  // The event family checks were the last to compare with the file, so the library can go here.
  SafeRelease(lib);
  if (transactions) UndoChecks(app, transactions, folder);
  // Looks for one open document during its walk and for none afterwards, so the checks that run
  // before it must have closed what they opened.
  EnumeratorWalkChecks(app, folder);
  SafeRelease(transactions);
  if (events) EventChecks(app, folder);
  if (events) DocumentEventChecks(app, folder);
  if (events) BrowserEventChecks(app, folder);
  SafeRelease(dispatch);
  SafeRelease(app);
  // Runs after app is released. While one Application is held a new creation gives the same
  // object, so UnloadChecks would otherwise share it and its own releases would not end it.
  if (unload) UnloadChecks(dll, folder);
  if (unload) CheckHr(dll.canUnloadNow(), S_OK, "DllCanUnloadNow after the Application is released");
}

// The type library file widl built: loaded by path and unregistered, its types and member ids as
// the library's clients see them.
void TypeLibraryFileChecks(const wchar_t* tlbPath) {
  ITypeLib* lib = nullptr;
  CheckHr(LoadTypeLibEx(tlbPath, REGKIND_NONE, &lib), S_OK, "LoadTypeLibEx of QzTalmaris.tlb");
  if (!lib) return;
  TLIBATTR* attr = nullptr;
  if (SUCCEEDED(lib->GetLibAttr(&attr))) {
    Check(IsEqualGUID(attr->guid, LIBID_Talmaris) && attr->wMajorVerNum == 1 && attr->wMinorVerNum == 0,
          "library id and version 1.0");
    lib->ReleaseTLibAttr(attr);
  }

  ITypeInfo* server = nullptr;
  CheckHr(lib->GetTypeInfoOfGuid(IID_TalmarisServerObject, &server), S_OK, "TalmarisServerObject in the file");
  if (server) {
    // The base interface resolves through the imported standard library.
    HREFTYPE ref = 0;
    ITypeInfo* base = nullptr;
    BSTR baseName = nullptr;
    // A base that cannot be resolved leaves baseName null, which the check below turns into a
    // failure.
    if (SUCCEEDED(server->GetRefTypeOfImplType(0, &ref)) && SUCCEEDED(server->GetRefTypeInfo(ref, &base))) {
      // MEMBERID_NIL asks for the name of the type itself and not of a member. The null pointers
      // say that the other texts are not wanted.
      base->GetDocumentation(MEMBERID_NIL, &baseName, nullptr, nullptr, nullptr);
    }
    Check(baseName && std::wcscmp(baseName, L"IDispatch") == 0, "TalmarisServerObject derives from stdole's IDispatch");
    SysFreeString(baseName);
    SafeRelease(base);
    MEMBERID id = 0;
    // The lower-case spelling shows that the lookup in the file ignores case as well.
    LPOLESTR name = const_cast<LPOLESTR>(L"documents");
    CheckHr(server->GetIDsOfNames(&name, 1, &id), S_OK, "file: Documents by name");
    Check(id == 0x03000102, "file: Documents is 0x03000102");
    SafeRelease(server);
  }

  // The enumerators' reserved ids reach the file.
  ITypeInfo* enumerator = nullptr;
  CheckHr(lib->GetTypeInfoOfGuid(IID_ObjectsEnumeratorByVariant, &enumerator), S_OK,
          "ObjectsEnumeratorByVariant in the file");
  if (enumerator) {
    struct IdRow {
      const wchar_t* name;
      MEMBERID id;
    };
    // DISPID_VALUE is 0 and DISPID_NEWENUM is -4, the ids by which automation clients reach the
    // default member and the enumerator. The text of the check prints them as numbers.
    for (const IdRow& row : {IdRow{L"Item", DISPID_VALUE}, IdRow{L"_NewEnum", DISPID_NEWENUM}, IdRow{L"Count", 2}}) {
      MEMBERID id = 12345;
      LPOLESTR name = const_cast<LPOLESTR>(row.name);
      char what[96];
      std::snprintf(what, sizeof what, "file: %ls has id %ld", row.name, static_cast<long>(row.id));
      Check(SUCCEEDED(enumerator->GetIDsOfNames(&name, 1, &id)) && id == row.id, what);
    }
    SafeRelease(enumerator);
  }
  SafeRelease(lib);
}

// The registration the COM runtime reads: the mirrored API server row and the manifest's class.
void RegistrationChecks(const wchar_t* dllPath) {
  // Reads the default value of a key as a string. An error, including a missing key or a value of
  // another type, becomes "<missing>", which equals none of the wanted texts, so the comparison
  // reports it. The size is in bytes: 1024 wide characters make 2048.
  auto read = [](const wchar_t* key) {
    wchar_t data[1024] = {};
    DWORD size = sizeof data;
    LONG rc = RegGetValueW(HKEY_CLASSES_ROOT, key, nullptr, RRF_RT_REG_SZ, nullptr, data, &size);
    return rc == ERROR_SUCCESS ? std::wstring(data) : std::wstring(L"<missing>");
  };
  // Case is ignored, as it is in Windows file names, but the paths must otherwise agree letter for
  // letter. dllPath has to be given in the form in which the DLL was registered.
  Check(_wcsicmp(read(L"CLSID\\{55F1B0A8-BD32-4D29-AC92-AEE152425524}\\InprocServer32").c_str(), dllPath) == 0,
        "HKCR: the API server's InprocServer32 is this DLL");
  Check(read(L"Talmaris.Application\\CurVer") == L"Talmaris.Application.1", "HKCR: Talmaris.Application\\CurVer");

  CLSID clsid = {};
  CheckHr(CLSIDFromProgID(L"Talmaris.TalmarisServer", &clsid), S_OK, "CLSIDFromProgID Talmaris.TalmarisServer");
  Check(IsEqualGUID(clsid, CLSID_TalmarisServer), "Talmaris.TalmarisServer names the server class");
  CheckHr(CLSIDFromProgID(L"Talmaris.Application", &clsid), S_OK, "CLSIDFromProgID Talmaris.Application");
  Check(IsEqualGUID(clsid, kApplicationClass), "Talmaris.Application names the Application class");
}

// The same class objects through the COM runtime.
void ComRoute() {
  // Reaches the classes by way of the registration and not of the DLL's export, so it depends on
  // what RegistrationChecks has just read. factory and object are null again after their
  // SafeRelease and are used for the next call.
  IClassFactory* factory = nullptr;
  CheckHr(CoGetClassObject(CLSID_PandeliApiServer, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                           reinterpret_cast<void**>(&factory)),
          S_OK, "CoGetClassObject API server");
  SafeRelease(factory);
  CheckHr(CoGetClassObject(CLSID_TalmarisServer, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                           reinterpret_cast<void**>(&factory)),
          S_OK, "CoGetClassObject server class");
  SafeRelease(factory);

  IUnknown* object = nullptr;
  CheckHr(CoCreateInstance(CLSID_PandeliApiServer, nullptr, CLSCTX_INPROC_SERVER, IID__IQzPandeliPvtFactory,
                           reinterpret_cast<void**>(&object)),
          S_OK, "CoCreateInstance API server");
  SafeRelease(object);
  CheckHr(CoCreateInstance(CLSID_PandeliApiServer, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                           reinterpret_cast<void**>(&object)),
          E_NOINTERFACE, "CoCreateInstance API server for IDispatch");
  // SafeRelease left the pointer null before the call, and a refused interface must not change
  // that.
  Check(object == nullptr, "CoCreateInstance IDispatch: nothing handed out");
}

// Fills dll and tells whether the two entry points that the checks call were found. On false they
// must not be called, but the module may be loaded all the same; Classes frees it in either case.
bool LoadExports(const wchar_t* dllPath, Exports& dll) {
  dll.module = LoadLibraryW(dllPath);
  Check(dll.module != nullptr, "LoadLibraryW Pandeli.dll");
  if (!dll.module) return false;
  // Through void(*)(): the one function pointer type any other converts to without a warning.
  using Plain = void (*)();
  dll.getClassObject =
      reinterpret_cast<GetClassObjectFn>(reinterpret_cast<Plain>(GetProcAddress(dll.module, "DllGetClassObject")));
  dll.canUnloadNow =
      reinterpret_cast<CanUnloadNowFn>(reinterpret_cast<Plain>(GetProcAddress(dll.module, "DllCanUnloadNow")));
  Check(dll.getClassObject && dll.canUnloadNow, "exports by their plain names");
  // The registration exports are looked up by name and not called. A missing one is a failed check
  // but does not change the answer of this function.
  for (const char* name : {"DllRegisterServer", "DllUnregisterServer"})
    Check(GetProcAddress(dll.module, name) != nullptr, name);
  return dll.getClassObject && dll.canUnloadNow;
}

// The order matters: the DLL is asked whether it can unload before an object has been made, and
// FactoryChecks ends with the same question, so the server Application comes after both. The
// registry, COM and type library checks run even when the exports could not be loaded.
int Classes(const wchar_t* dllPath, const wchar_t* tlbPath, bool server, bool events, bool unload) {
  Exports dll;
  if (LoadExports(dllPath, dll)) {
    CheckHr(dll.canUnloadNow(), S_OK, "DllCanUnloadNow at the start");
    ClassObjectTable(dll);
    FactoryChecks(dll);
    if (server) ServerApplicationChecks(dll, dllPath, tlbPath, events, unload);
  }
  RegistrationChecks(dllPath);
  ComRoute();
  TypeLibraryFileChecks(tlbPath);
  // Lets COM unload the libraries it loaded itself and no longer needs before the client gives up
  // its own handle to the DLL.
  CoFreeUnusedLibraries();
  if (dll.module) FreeLibrary(dll.module);
  return 0;
}

// The manifest's comClass through an activation context made from resource 2 of the DLL, with
// nothing of the class in the registry.
int ActivationContext(const wchar_t* dllPath) {
  // As a data file the DLL is mapped without running its entry point. CreateActCtxW reads the
  // manifest through the path in lpSource, so this handle is not passed on and can be freed before
  // the context is used.
  HMODULE module = LoadLibraryExW(dllPath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  Check(module != nullptr, "DLL loaded as data");
  ACTCTXW context = {};
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = dllPath;
  context.lpResourceName = MAKEINTRESOURCEW(2);
  HANDLE handle = CreateActCtxW(&context);
  Check(handle != INVALID_HANDLE_VALUE, "CreateActCtxW from resource 2");
  if (module) FreeLibrary(module);
  // The failure has been reported. Without the context the lookups below would be answered from
  // the registry, if at all, and say nothing about the manifest.
  if (handle == INVALID_HANDLE_VALUE) return 0;
  ULONG_PTR cookie = 0;
  Check(ActivateActCtx(handle, &cookie) != FALSE, "ActivateActCtx");
  CLSID clsid = {};
  // Wine 8 answers the ProgID with a class id of its own making per context (not the manifest's
  // clsid) that it maps back to the comClass: so the check is that it reaches our factory.
  CheckHr(CLSIDFromProgID(L"Talmaris.TalmarisServer", &clsid), S_OK, "manifest: CLSIDFromProgID");
  IClassFactory* byProgId = nullptr;
  CheckHr(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&byProgId)),
          S_OK, "manifest: the ProgID's class id gives a class factory");
  if (byProgId) {
    RefusedOuter outer;
    void* out = nullptr;
    CheckHr(byProgId->CreateInstance(&outer, IID_IUnknown, &out), CLASS_E_NOAGGREGATION,
            "manifest: it is the server class factory (aggregation refused)");
  }
  SafeRelease(byProgId);
  IClassFactory* factory = nullptr;
  CheckHr(CoGetClassObject(CLSID_TalmarisServer, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                           reinterpret_cast<void**>(&factory)),
          S_OK, "manifest: CoGetClassObject server class");
  SafeRelease(factory);
  // Deactivated with the cookie of its own activation, and before the handle is released. The
  // lookups by ProgID and class id above needed the context to be active on this thread.
  DeactivateActCtx(0, cookie);
  ReleaseActCtx(handle);
  CoFreeUnusedLibraries();
  return 0;
}

// The late-bound torture walk at depth 1 over a server Application made by ProgID (the class the
// mirror registered), as a script makes it. Every call must return; at the end nothing may hold
// the walk's foreign object.
int Torture() {
  CLSID clsid = {};
  CheckHr(CLSIDFromProgID(L"Talmaris.TalmarisServer", &clsid), S_OK, "torture: CLSIDFromProgID");
  IDispatch* app = nullptr;
  CheckHr(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&app)), S_OK,
          "torture: CoCreateInstance");
  if (!app) return 0;
  QzTorture::Options options;
  options.depth = 1;
  // Under the system's OLE Automation, FileLocations.Locals still replaces or changes a caller's
  // fixed-size array passed by reference (the Linux build refuses it); it runs here once mended.
  options.pending = {"byref caller's fixed-size array"};
  const QzTorture::Figures figures = QzTorture::Walk(app, options);
  // The Application is released before the foreign references are counted, so what it held during
  // its life no longer counts and a reference that remains is a leftover.
  SafeRelease(app);
  CoFreeUnusedLibraries();
  std::printf("torture: %s", QzTorture::Summary(figures).c_str());
  // A fault that the walk recorded becomes a failed check of its own, so the exit code counts the
  // faults one by one.
  for (const std::string& fault : figures.faults) Check(false, fault.c_str());
  Check(QzTorture::ForeignReferences() == 0, "torture: nothing holds the foreign IDispatch");
  // A walk that got no further than the Application could finish without a fault too, so the
  // number of objects is checked as well.
  Check(figures.objects > 1, "torture: objects below the Application were walked");
  return 0;
}

// A late-bound get (as script engines send it) with up to one argument; the result as it came.
HRESULT LateValue(IDispatch* object, const wchar_t* name, VARIANT* argument, VARIANT* result) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  // A null argument means no argument: the array pointer is null and cArgs is 0. The caller must
  // have initialized result and clears it afterwards; the argument stays the caller's as well.
  DISPPARAMS params = {argument, nullptr, argument ? 1u : 0u, 0};
  EXCEPINFO error = {};
  hr = object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, result, &error, nullptr);
  SysFreeString(error.bstrSource);
  SysFreeString(error.bstrDescription);
  SysFreeString(error.bstrHelpFile);
  return hr;
}

// An object reached by a chain of late-bound gets; null (with the failure checked) on the way.
IDispatch* LateObject(IDispatch* root, std::initializer_list<const wchar_t*> path, const char* what) {
  IDispatch* current = root;
  // The loop releases current at every step, so root gets a reference for the first of these
  // releases and the caller's own is left alone. An empty path would give back root itself with
  // this added reference.
  current->AddRef();
  for (const wchar_t* name : path) {
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = LateValue(current, name, nullptr, &result);
    // The result has a reference of its own by now, so the object it was read from can go. On the
    // way from GeneralOptions to ThreadTableQuery the first object is held for a single step.
    SafeRelease(current);
    CheckHr(hr, S_OK, what);
    if (FAILED(hr) || result.vt != VT_DISPATCH || !result.pdispVal) {
      VariantClear(&result);
      return nullptr;
    }
    // Takes over the reference in the VARIANT without clearing it, so the caller ends up with one
    // reference to release.
    current = result.pdispVal;
  }
  return current;
}

// An array of BSTR with its element count (S_FALSE, for two or more, arrives as success).
void CheckStringArray(HRESULT hr, VARIANT& value, LONG count, const wchar_t* first, const char* what) {
  Check(SUCCEEDED(hr), what);
  Check(value.vt == (VT_ARRAY | VT_BSTR) && value.parray && SafeArrayGetDim(value.parray) == 1, what);
  // A wrong type has been reported by the check above, and the SafeArray calls below need a real
  // array of strings.
  if (value.vt != (VT_ARRAY | VT_BSTR) || !value.parray) return;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(value.parray, 1, &lower);
  SafeArrayGetUBound(value.parray, 1, &upper);
  // Both bounds are inclusive: an array of two has the bounds 0 and 1, and 1 - 0 + 1 = 2. If the
  // bounds cannot be read, 0 and -1 remain, which stand for an empty array.
  Check(lower == 0 && upper - lower + 1 == count, what);
  BSTR* data = nullptr;
  if (SUCCEEDED(SafeArrayAccessData(value.parray, reinterpret_cast<void**>(&data)))) {
    // The first string is compared and the others are not looked at. SafeArrayAccessData locks the
    // array while its data is read in place, so the unlock has to follow.
    Check(data[0] && std::wcscmp(data[0], first) == 0, what);
    SafeArrayUnaccessData(value.parray);
  }
}

// The string arrays of the options: the words of the dictionary the scripts left (Alpha, alpha) and
// the thread families of the work folder's data file.
// An add-in's icons, early-bound: two bitmap pictures loaded into a resource map, a resource of the
// sample part made from it, a client definition over the resource as the top of a transient tree
// pane, the pane found by its internal name, and the resource's Icon read back.
IPictureDisp* BitmapPicture(COLORREF color) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen DC and not from dc: a new memory DC holds a monochrome bitmap, and a
  // bitmap compatible with that would lose the colour.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
  HGDIOBJ old = SelectObject(dc, bitmap);
  HBRUSH brush = CreateSolidBrush(color);
  const RECT all = {0, 0, 16, 16};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  // Puts the DC's first bitmap back before the DC is deleted, so the new bitmap is no longer
  // selected in a DC when the picture takes it over.
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  PICTDESC desc = {};
  desc.cbSizeofstruct = sizeof desc;
  desc.picType = PICTYPE_BITMAP;
  desc.bmp.hbitmap = bitmap;
  IPictureDisp* picture = nullptr;
  // TRUE makes the picture the owner of the bitmap, which it deletes with itself. When no picture
  // was made the bitmap has no other owner and is deleted here.
  if (FAILED(OleCreatePictureIndirect(&desc, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(&picture)))) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return picture;
}

// Every stage needs the object of the one before it: the pictures go into the map, the resource
// comes from the map, the definition is made over the resource and the pane over the definition.
// The pointers start null, so the cleanup at the end serves a stage that failed as well.
void Resources(const std::wstring& folder) {
  CLSID clsid = {};
  CheckHr(CLSIDFromProgID(L"Talmaris.TalmarisServer", &clsid), S_OK, "resources: CLSIDFromProgID");
  TalmarisServerObject* app = nullptr;
  CheckHr(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_TalmarisServerObject, reinterpret_cast<void**>(&app)),
          S_OK, "resources: the server Application");
  if (!app) return;
  ClientResourceMaps* maps = nullptr;
  ClientResourceMap* map = nullptr;
  TransientObjects* transients = nullptr;
  NameValueMap* images = nullptr;
  CheckHr(app->get_ClientResourceMaps(&maps), S_OK, "resources: ClientResourceMaps");
  BSTR client = SysAllocString(L"WineAddIn");
  if (maps) CheckHr(maps->Add(client, 1, &map), S_OK, "resources: a map named after the client id");
  CheckHr(app->get_TransientObjects(&transients), S_OK, "resources: TransientObjects");
  if (transients) CheckHr(transients->CreateNameValueMap(&images), S_OK, "resources: a NameValueMap");
  IPictureDisp* red = BitmapPicture(RGB(255, 0, 0));
  IPictureDisp* blue = BitmapPicture(RGB(0, 0, 255));
  Check(red && blue, "resources: two bitmap pictures");
  BSTR gear = SysAllocString(L"Gear");
  BSTR light = SysAllocString(L"LightTheme");
  BSTR dark = SysAllocString(L"DarkTheme");
  // VT_ERROR with DISP_E_PARAMNOTFOUND is how automation passes an optional argument that was left
  // out. It serves both LoadImages and CreateClientNodeDefinition.
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  // The first round loads the red picture for the light theme and the second the blue one for the
  // dark theme, both under the name Gear. The loop does not run unless the map, the images object
  // and both pictures exist.
  for (int round = 0; round < 2 && map && images && red && blue; ++round) {
    NameValueMap* one = nullptr;
    transients->CreateNameValueMap(&one);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DISPATCH;
    // The VARIANT borrows the picture without adding a reference, so it is not cleared. red and
    // blue are released once at the end.
    value.pdispVal = round == 0 ? red : blue;
    if (one) CheckHr(one->Add(gear, value), S_OK, "resources: the image in the map");
    CheckHr(one ? map->LoadImages(one, round == 0 ? light : dark, none) : E_FAIL, S_OK,
            round == 0 ? "resources: LoadImages light" : "resources: LoadImages dark");
    SafeRelease(one);
  }
  Documents* documents = nullptr;
  Document* document = nullptr;
  // The folder is taken from the command line without a closing backslash, as in AutoMacros, so
  // the name brings its own.
  BSTR sample = SysAllocString((folder + L"\\sample.zpf").c_str());
  CheckHr(app->get_Documents(&documents), S_OK, "resources: Documents");
  if (documents) CheckHr(documents->Open(sample, VARIANT_TRUE, &document), S_OK, "resources: Open of the sample");
  BrowserPanes* panes = nullptr;
  if (document) CheckHr(document->get_BrowserPanes(&panes), S_OK, "resources: BrowserPanes");
  IDispatch* resourcesObject = nullptr;
  ClientNodeResources* resources = nullptr;
  ClientNodeResource* resource = nullptr;
  if (panes) CheckHr(panes->get_ClientNodeResources(&resourcesObject), S_OK, "resources: ClientNodeResources");
  if (resourcesObject)
    CheckHr(resourcesObject->QueryInterface(IID_ClientNodeResources, reinterpret_cast<void**>(&resources)), S_OK,
            "resources: the collection's interface");
  if (resources)
    CheckHr(resources->AddFromResourceMap(client, 5, gear, &resource), S_OK, "resources: AddFromResourceMap");
  IDispatch* definition = nullptr;
  BrowserPaneObject* pane = nullptr;
  BSTR label = SysAllocString(L"Wine node");
  BSTR paneName = SysAllocString(L"Wine pane");
  BSTR internal = SysAllocString(L"WinePane");
  if (resource && panes) {
    CheckHr(panes->CreateClientNodeDefinition(label, 1, resource, none, none, none, none, &definition), S_OK,
            "resources: CreateClientNodeDefinition over the resource");
    if (definition)
      CheckHr(panes->AddTransientTreePane(paneName, internal, definition, &pane), S_OK,
              "resources: AddTransientTreePane");
    VARIANT byName;
    VariantInit(&byName);
    byName.vt = VT_BSTR;
    // Borrowed from internal, which is freed with the other strings at the end. Clearing byName
    // here would free it twice.
    byName.bstrVal = internal;
    BrowserPaneObject* found = nullptr;
    CheckHr(panes->get_Item(byName, &found), S_OK, "resources: the pane by its internal name");
    Check(found && pane && found == pane, "resources: one pane object");
    SafeRelease(found);
    IDispatch* icon = nullptr;
    CheckHr(resource->get_Icon(&icon), S_OK, "resources: the resource's Icon");
    IPicture* picture = nullptr;
    if (icon) icon->QueryInterface(IID_IPicture, reinterpret_cast<void**>(&picture));
    // Starts as 0, which is not PICTYPE_ICON, so a picture that is missing or cannot be read fails
    // the check. The pictures that went in were bitmaps, so an icon here means that the image was
    // converted on the way.
    SHORT type = 0;
    if (picture) picture->get_Type(&type);
    Check(picture && type == PICTYPE_ICON, "resources: the Icon is an icon picture");
    SafeRelease(picture);
    SafeRelease(icon);
    BSTR id = nullptr;
    CheckHr(resource->get_IconImageId(&id), S_OK, "resources: IconImageId");
    Check(id && std::wcscmp(id, L"Gear") == 0, "resources: the image id it was made from");
    SysFreeString(id);
  }
  SafeRelease(pane);
  SafeRelease(definition);
  SafeRelease(resource);
  SafeRelease(resources);
  SafeRelease(resourcesObject);
  SafeRelease(panes);
  if (document) CheckHr(document->Close(VARIANT_TRUE), S_OK, "resources: Close");
  SafeRelease(document);
  SafeRelease(documents);
  SafeRelease(red);
  SafeRelease(blue);
  SafeRelease(images);
  SafeRelease(transients);
  SafeRelease(map);
  SafeRelease(maps);
  SafeRelease(app);
  for (BSTR text : {client, gear, light, dark, sample, label, paneName, internal}) SysFreeString(text);
}

// Reads the lists late-bound where a script could, and early-bound where typed out values or an
// array made by the client are needed. A list that cannot be reached is reported by LateObject and
// passed over, and the next group still runs.
int Lists() {
  CLSID clsid = {};
  CheckHr(CLSIDFromProgID(L"Talmaris.TalmarisServer", &clsid), S_OK, "lists: CLSIDFromProgID");
  IDispatch* app = nullptr;
  CheckHr(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&app)), S_OK,
          "lists: CoCreateInstance");
  if (!app) return 0;
  if (IDispatch* dictionaries =
          LateObject(app, {L"GeneralOptions", L"SpellCheckOptions", L"CustomDictionaries"}, "lists: the dictionaries")) {
    VARIANT name;
    VariantInit(&name);
    name.vt = VT_BSTR;
    name.bstrVal = SysAllocString(L"winedict");
    VARIANT item;
    VariantInit(&item);
    CheckHr(LateValue(dictionaries, L"Item", &name, &item), S_OK, "lists: Item(\"winedict\")");
    if (item.vt == VT_DISPATCH && item.pdispVal) {
      VARIANT words;
      VariantInit(&words);
      const HRESULT hr = LateValue(item.pdispVal, L"Words", nullptr, &words);
      CheckStringArray(hr, words, 2, L"Alpha", "lists: Words is an array of two BSTRs");
      VariantClear(&words);
    }
    // Clearing item releases the dictionary and clearing name frees the string made above, both
    // after the words have been checked and freed.
    VariantClear(&item);
    VariantClear(&name);
    SafeRelease(dictionaries);
  }
  // The rule folders as an array of strings, early-bound (a script can make none of its own).
  TalmarisServerObject* server = nullptr;
  CheckHr(app->QueryInterface(IID_TalmarisServerObject, reinterpret_cast<void**>(&server)), S_OK,
          "lists: the server interface");
  if (server) {
    ContentCenterOptions* cc = nullptr;
    CheckHr(server->get_ContentCenterOptions(&cc), S_OK, "lists: ContentCenterOptions");
    if (cc) {
      BSTR none = SysAllocString(L"");
      CheckHr(cc->SetAccessOption(kLibraryContentCenterAccess, none), S_OK, "lists: SetAccessOption(library, \"\")");
      SysFreeString(none);
      AccessOptionEnum access = static_cast<AccessOptionEnum>(0);
      BSTR folder = nullptr;
      CheckHr(cc->GetAccessOption(&access, &folder), S_OK, "lists: GetAccessOption");
      Check(access == kLibraryContentCenterAccess, "lists: GetAccessOption's access is the library");
      Check(folder != nullptr, "lists: GetAccessOption's folder is a string");
      SysFreeString(folder);
      // The string was just freed, and the pointer is about to be passed as an out value again. If
      // that call failed without writing, the check and the free after it would otherwise use the
      // old string.
      folder = nullptr;
      // The local access with a folder that exists, read back with that folder.
      wchar_t temp[MAX_PATH + 1] = {};
      const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
      // GetTempPathW gives the length without the closing zero, and its path ends in a backslash.
      // The comparison below is exact, so the folder must come back with that backslash.
      BSTR here = SysAllocStringLen(temp, length);
      CheckHr(cc->SetAccessOption(kDesktopContentCenterAccess, here), S_OK, "lists: SetAccessOption(local, a folder)");
      CheckHr(cc->GetAccessOption(&access, &folder), S_OK, "lists: GetAccessOption again");
      Check(access == kDesktopContentCenterAccess && folder && here && std::wcscmp(folder, here) == 0,
            "lists: GetAccessOption's local access and its folder");
      SysFreeString(folder);
      SysFreeString(here);
      CheckHr(cc->GetAccessOption(&access, nullptr), E_INVALIDARG, "lists: GetAccessOption without a folder out value");
      cc->Release();
    }
    ZorbicOptions* rules = nullptr;
    CheckHr(server->get_ZorbicOptions(&rules), S_OK, "lists: ZorbicOptions");
    if (rules) {
      VARIANT folders;
      VariantInit(&folders);
      CheckHr(rules->get_ExternalRuleDirectories(&folders), S_OK, "lists: ExternalRuleDirectories");
      Check(folders.vt == (VT_ARRAY | VT_BSTR), "lists: ExternalRuleDirectories is an array of BSTRs");
      if (folders.vt == (VT_ARRAY | VT_BSTR)) {
        LONG lower = -1;
        CheckHr(SafeArrayGetLBound(folders.parray, 1, &lower), S_OK, "lists: the folders' lower bound");
        Check(lower == 0, "lists: the folders start at 0");
        // Shows that the setter takes the very array the getter gave, and leaves the setting as it
        // was.
        CheckHr(rules->put_ExternalRuleDirectories(folders), S_OK, "lists: the folders put back");
      }
      // A list of one existing folder is taken, and the old list goes back.
      wchar_t temp[MAX_PATH] = {};
      DWORD length = GetTempPathW(MAX_PATH, temp);
      while (length > 3 && (temp[length - 1] == L'\\' || temp[length - 1] == L'/')) temp[--length] = 0;
      VARIANT one;
      VariantInit(&one);
      one.vt = VT_ARRAY | VT_BSTR;
      // One BSTR with the lower bound 0, the same form that the getter's array is checked for
      // above.
      one.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
      LONG first = 0;
      BSTR text = SysAllocString(temp);
      // The array stores a copy of the string, so text can be freed at once. The copy goes with
      // the array when one is cleared.
      SafeArrayPutElement(one.parray, &first, text);
      SysFreeString(text);
      CheckHr(rules->put_ExternalRuleDirectories(one), S_OK, "lists: the temporary folder taken as the rule folders");
      VARIANT back;
      VariantInit(&back);
      CheckHr(rules->get_ExternalRuleDirectories(&back), S_OK, "lists: the rule folders read back");
      // Stays -1 when the value read back is no array of strings. An array of one element starting
      // at 0 has the upper bound 0.
      LONG upper = -1;
      if (back.vt == (VT_ARRAY | VT_BSTR)) SafeArrayGetUBound(back.parray, 1, &upper);
      Check(upper == 0, "lists: one rule folder");
      VariantClear(&back);
      VariantClear(&one);
      // folders is kept up to here to restore the old list, and is cleared only after that.
      if (folders.vt == (VT_ARRAY | VT_BSTR))
        CheckHr(rules->put_ExternalRuleDirectories(folders), S_OK, "lists: the old rule folders restored");
      VariantClear(&folders);
      rules->Release();
    }
    server->Release();
  }
  if (IDispatch* query = LateObject(app, {L"GeneralOptions", L"ThreadTableQuery"}, "lists: the thread table query")) {
    VARIANT names;
    VariantInit(&names);
    const HRESULT hr = LateValue(query, L"TopLevelNames", nullptr, &names);
    CheckStringArray(hr, names, 2, L"ISO_METRIC", "lists: TopLevelNames is an array of two BSTRs");
    VariantClear(&names);
    SafeRelease(query);
  }
  SafeRelease(app);
  CoFreeUnusedLibraries();
  return 0;
}

}  // namespace

// torture and lists need no further argument, the other modes at least one. The exit code is the
// number of failures, so 0 when there were none, and 100 when the arguments are too few or COM
// cannot be initialized and no check has run.
int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || (argc < 3 && std::wcscmp(argv[1], L"torture") != 0 && std::wcscmp(argv[1], L"lists") != 0)) {
    std::printf(
        "usage: client.exe classes <dll> <tlb> [server [events] [unload]] | actctx <dll> | automacros <folder> | "
        "torture | lists | resources <folder>\n");
    return 100;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    std::printf("FAIL: CoInitializeEx\n");
    return 100;
  }
  const std::wstring mode = argv[1];
  // Needs both paths. With the DLL alone argc is 3, which the usage test above lets through, and
  // the run ends in the last branch as an unknown mode with one failure.
  if (mode == L"classes" && argc >= 4) {
    bool server = false;
    bool events = false;
    bool unload = false;
    // The switches may come in whatever order, and a word that is none of them is ignored. events
    // and unload take effect only together with server, as the call below combines them.
    for (int i = 4; i < argc; ++i) {
      server = server || std::wcscmp(argv[i], L"server") == 0;
      events = events || std::wcscmp(argv[i], L"events") == 0;
      unload = unload || std::wcscmp(argv[i], L"unload") == 0;
    }
    Classes(argv[2], argv[3], server, server && events, server && unload);
  } else if (mode == L"actctx") {
    ActivationContext(argv[2]);
  } else if (mode == L"torture") {
    Torture();
  } else if (mode == L"lists") {
    Lists();
  } else if (mode == L"automacros") {
    AutoMacros(argv[2]);
  } else if (mode == L"resources") {
    Resources(argv[2]);
  } else {
    std::printf("FAIL: unknown mode\n");
    ++g_failures;
  }
  // The mode's function has returned by now and released its objects, which has to happen before
  // COM is closed.
  CoUninitialize();
  if (g_failures == 0) std::printf("CLIENT-OK\n");
  return g_failures;
}
