// The add-in command machinery: change-definition lookups over 10 and 1000 definitions, one
// ChangeProcessor.Execute on an open part (transacted or not, transcripting off or on), writing
// transcript records and replaying a file of 1000 add-in records, and transcript references of a
// face and of a face seen through an occurrence, there and back.
//
// One environment for the whole run: the framework in server mode, the test Application, a part
// with a body and an assembly placing it, all in a throwaway folder with a throwaway registry.
#include <benchmark/benchmark.h>

#include <atlcomcli.h>
#include <ocidl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QzTalmaris.h>
#include <qzprivateinterfaces.h>

#include "fbxmodel.h"
#include "fbxpathedobject.h"
#include "fwxpreferences.h"
#include "fwxscenedoc.h"
#include "fwxtranscriptmgr.h"
#include "pandelimodule.h"
#include "qzbench_ratios.h"
#include "qzbench_sink.h"
#include "qzcontrol.h"
#include "qztest_application.h"
#include "qztext.h"
#include "rsedatabase.h"
#include "rsetxnmgr.h"
#include "svxapp.h"
#include "svxutil.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComQIPtr;

// Times the add-in command path from end to end against one shared Environment, which main builds,
// publishes through g_env and takes down after the last benchmark. The environment plays the
// add-in: its definition sink makes processors when a transcript is replayed, and its processor
// sink carries out the change and answers with the inputs. Each benchmark first asks Ready and
// gives up if the setup failed. Runs leave transactions, transcript lines and logs behind, so the
// timed loops clear them now and then, mostly with the clock stopped.
constexpr DISPID kOnExecute = 0x0300E2B1;
constexpr DISPID kOnWriteInputs = 0x0300E2B3;
constexpr DISPID kOnCreateChangeProcessor = 0x0300E1B1;
constexpr const wchar_t* kClientId = L"{AD1D0000-0000-4000-8000-0000000000B1}";
constexpr const wchar_t* kCommand = L"Nudge";

// Transactions, transcript lines and log entries pile up as runs repeat; cleared this often,
// untimed.
constexpr int64_t kTidyEvery = 1024;

// The sinks live as long as the environment.
using Sink = QzBenchDispatch;

// The add-in's processor sink: the change is one value written into the part's database; asked
// for its inputs while transcripting, it answers a short text.
class ProcessorSink : public Sink {
 public:
  ProcessorSink() : Sink(DIID_ChangeProcessorSink) {}
  RSeDatabase* database = nullptr;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    // The outcome of the database write becomes the event's result. With no database set, the
    // event falls through to S_OK and changes nothing.
    if (dispid == kOnExecute && database) return database->SetValue(L"k", L"nudged").IsSuccess() ? S_OK : E_FAIL;
    // Automation passes arguments in reverse order, so rgvarg[0] is the last of the three
    // parameters, the string to fill in. It gets a BSTR of its own, which the receiver has to
    // free.
    if (dispid == kOnWriteInputs && params->cArgs == 3 && params->rgvarg[0].vt == (VT_BYREF | VT_BSTR))
      *params->rgvarg[0].pbstrVal = SysAllocString(L"dx=1");
    return S_OK;
  }
};

// The add-in's definition sink: on replay it makes a processor with the processor sink connected.
class DefinitionSink : public Sink {
 public:
  DefinitionSink() : Sink(DIID_ChangeDefinitionSink) {}
  // Both pointers are borrowed and hold no reference. The environment sets them before it connects
  // this sink, and disconnects the sink before it releases the definition.
  ChangeDefinitionObject* definition = nullptr;
  IUnknown* processorSink = nullptr;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override;
};

// A null source, or one without connection points, gives E_NOINTERFACE. The cookie is needed to
// disconnect later with Unadvise, using the same source and interface id.
HRESULT Advise(IUnknown* source, REFIID iid, IUnknown* sink, DWORD* cookie) {
  CComQIPtr<IConnectionPointContainer> container(source);
  if (!container) return E_NOINTERFACE;
  CComPtr<IConnectionPoint> point;
  HRESULT hr = container->FindConnectionPoint(iid, &point);
  return FAILED(hr) ? hr : point->Advise(sink, cookie);
}

// A source that is null or has no such connection point is passed over silently, so teardown can
// call this without checking first.
void Unadvise(IUnknown* source, REFIID iid, DWORD cookie) {
  CComQIPtr<IConnectionPointContainer> container(source);
  CComPtr<IConnectionPoint> point;
  if (container && SUCCEEDED(container->FindConnectionPoint(iid, &point))) point->Unadvise(cookie);
}

HRESULT DefinitionSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
  // The arguments come in reverse, so rgvarg[0] is the second parameter, through which the new
  // processor goes back. Any other event, or another argument shape, is answered as not handled.
  if (dispid != kOnCreateChangeProcessor || params->cArgs != 2 || params->rgvarg[0].vt != (VT_BYREF | VT_DISPATCH))
    return DISP_E_MEMBERNOTFOUND;
  CComPtr<IDispatch> processor;
  HRESULT hr = definition->CreateChangeProcessor(&processor);
  DWORD cookie = 0;
  // The cookie is not kept: nothing here disconnects the sink from a replayed processor, so the
  // connection lasts as long as the processor does.
  if (SUCCEEDED(hr)) hr = Advise(processor, DIID_ChangeProcessorSink, processorSink, &cookie);
  // Detach passes the one reference to the caller. If connecting the sink failed, the smart
  // pointer releases the processor instead and the caller's variable stays untouched.
  if (SUCCEEDED(hr)) *params->rgvarg[0].ppdispVal = processor.Detach();
  return hr;
}

void ResetTransactions() {
  // Open transactions are aborted before the chain is cleared, and only if the manager says they
  // can be. The chain is cleared in either case.
  if (RSeTxnMgr::IsTxnAbortable(RSeTxnMgr::kAllOpenTxns)) RSeTxnMgr::AbortTxns(RSeTxnMgr::kAllOpenTxns);
  RSeTxnMgr::ClearTxnChain();
}

// What a run leaves behind: the undo chain, the transcript file and the control logs.
void Tidy(const std::filesystem::path& transcript) {
  ResetTransactions();
  // A missing file is no error for remove, so this also serves runs that wrote no transcript.
  std::filesystem::remove(transcript);
  QzControl::ClearAllLogs();
}

// Tidy every kTidyEvery-th run, outside the timing.
void TidyNow(benchmark::State& state, int64_t& runs, const std::filesystem::path& transcript) {
  // The count goes up before the test, so with 1024 the first 1023 runs return here and the 1024th
  // tidies. Stopping and restarting the clock has a cost of its own, which is why it isn't done on
  // every run.
  if (++runs % kTidyEvery != 0) return;
  state.PauseTiming();
  Tidy(transcript);
  state.ResumeTiming();
}

// Returns null for a null document or one without the support interface. The scene comes back as a
// plain pointer that no caller releases.
FWxSceneDoc* SceneOf(Document* document) {
  CComQIPtr<_IQzTalmarisDocumentSupport> support(document);
  FWxSceneDoc* scene = nullptr;
  if (support) support->GetSceneDoc(&scene);
  return scene;
}

struct Environment {
  // The order matters: the files must exist before they are opened, and COM, the registration and
  // the framework must be up before the application is made. Failures are not reported here. They
  // leave null pointers behind, which Ready finds.
  Environment() {
    folder = std::filesystem::temp_directory_path() / ("qz_bench_changes_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    WriteDocument("part.zpf", 1, R"({"bodies": [{"name": "Solid1", "kernelBodies": [{"faces": 6, "edges": 12, "vertices": 8}]}],
      "component": {"definition": true, "bodies": [0]}, "part": {"definition": true}})");
    // TranscriptReferenceRoundTrip builds its path from occurrence id 4, so the two have to change
    // together.
    WriteDocument("top.zaf", 2, R"({"occurrences": [{"id": 4, "name": "Part:1", "document": "part.zpf"}]})");
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    DllRegisterServer();
    SVxApp::InitializeAsServer();
    transcript = folder / "session.ztr";
    SVxUtil::GetPreferences()->transcript.path = QzText::FromUtf8(transcript.string());
    // Attach takes over the reference that Create returns, without adding another.
    app.Attach(QzTest::TestApplication::Create());
    CComPtr<Documents> documents;
    app->get_Documents(&documents);
    documents->Open(CComBSTR(Path("part.zpf").c_str()), VARIANT_FALSE, &part);
    documents->Open(CComBSTR(Path("top.zaf").c_str()), VARIANT_FALSE, &top);
    processorSink.database = SceneOf(part) ? SceneOf(part)->GetRSeDb() : nullptr;

    app->get_ChangeManager(&manager);
    manager->Add(CComBSTR(kClientId), &definitions);
    if (definitions) definitions->Add(CComBSTR(kCommand), CComBSTR(L"Nudge"), &definition);
    if (definition) {
      definitionSink.definition = definition;
      definitionSink.processorSink = &processorSink;
      Advise(definition, DIID_ChangeDefinitionSink, &definitionSink, &definitionCookie);
    }
    // Drops whatever transactions the setup left, so the first benchmark starts with an empty
    // chain.
    ResetTransactions();
  }

  // Each step relies on what the later ones take away. The sink is disconnected before its
  // definition is deleted, and every interface pointer is released by hand before the server ends
  // and CoUninitialize runs, since the members' own destructors would come too late. The folder
  // goes last because the documents and the transcript lie in it.
  ~Environment() {
    if (definition) {
      Unadvise(definition, DIID_ChangeDefinitionSink, definitionCookie);
      definition->Delete();
    }
    definition.Release();
    definitions.Release();
    manager.Release();
    part.Release();
    top.Release();
    CComPtr<Documents> documents;
    if (app && SUCCEEDED(app->get_Documents(&documents))) documents->CloseAll(VARIANT_FALSE);
    documents.Release();
    app.Release();
    SVxUtil::GetPreferences()->transcript.path.clear();
    SVxApp::TerminateServer();
    ResetTransactions();
    DllUnregisterServer();
    CoUninitialize();
    std::filesystem::remove_all(folder);
  }

  bool Ready() const { return part && top && definition && processorSink.database; }
  std::wstring Path(const char* name) const { return QzText::FromUtf8((folder / name).string()); }
  // The type is also the last digit of the identity, so the part (1) ends in 3F21 and the assembly
  // (2) in 3F22. A type of more than one digit would make the identity malformed.
  void WriteDocument(const char* name, int type, const char* model) const {
    std::ofstream out(folder / name, std::ios::binary);
    out << R"({"format": "talmaris-document", "formatVersion": 1, "documentType": )" << type
        << R"(, "identity": "{5E4B6D0A-1C2B-4F3D-9E8A-7B6C5D4E3F2)" << type << R"(}", "savedBy": 1,
        "applicationClassIds": ["{00000000-0000-0000-0000-000000000000}",
                                "{00000000-0000-0000-0000-000000000000}"],
        "references": [], "model": )"
        << model << "}";
  }

  std::filesystem::path folder;
  std::filesystem::path transcript;
  CComPtr<TalmarisServerObject> app;
  CComPtr<Document> part;
  CComPtr<Document> top;
  CComPtr<ChangeManager> manager;
  CComPtr<ChangeDefinitions> definitions;
  CComPtr<ChangeDefinitionObject> definition;
  ProcessorSink processorSink;
  DefinitionSink definitionSink;
  DWORD definitionCookie = 0;
};

// Points to a local variable of main and is set only while the benchmarks run.
Environment* g_env = nullptr;

// Marks the benchmark as skipped when it returns false, and the caller must then return at once,
// as the code after it uses g_env unchecked.
bool Ready(benchmark::State& state) {
  if (g_env && g_env->Ready()) return true;
  state.SkipWithError("the environment did not come up");
  return false;
}

// Lookups.

// A client with count definitions named "Command<n>", gone with the variable.
struct Client {
  explicit Client(int64_t count) {
    // This client id differs from kClientId, so deleting these definitions in the destructor
    // leaves the environment's own definition alone. If Add fails, the loop doesn't run and names
    // stays empty.
    g_env->manager->Add(CComBSTR(L"{AD1D0000-0000-4000-8000-0000000000C1}"), &definitions);
    for (int64_t i = 0; definitions && i < count; ++i) {
      names.emplace_back((L"Command" + std::to_wstring(i)).c_str());
      CComPtr<ChangeDefinitionObject> made;
      definitions->Add(names.back(), names.back(), &made);
    }
  }
  ~Client() {
    if (definitions) definitions->Delete();
  }
  CComPtr<ChangeDefinitions> definitions;
  std::vector<CComBSTR> names;
};

void DefinitionsItemByPosition(benchmark::State& state) {
  if (!Ready(state)) return;
  Client client(state.range(0));
  for (auto _ : state) {
    // Positions start at 1. One iteration reads all of them, so runs of different counts compare
    // by time per item and not by time per iteration.
    for (LONG i = 1; i <= state.range(0); ++i) {
      CComPtr<ChangeDefinitionObject> definition;
      client.definitions->get_Item(CComVariant(i), &definition);
      benchmark::DoNotOptimize(definition.p);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void DefinitionsItemByName(benchmark::State& state) {
  if (!Ready(state)) return;
  Client client(state.range(0));
  // The variants are made ahead of the loop, so that copying the strings is not timed.
  std::vector<CComVariant> names(client.names.begin(), client.names.end());
  for (auto _ : state) {
    for (const CComVariant& name : names) {
      CComPtr<ChangeDefinitionObject> definition;
      client.definitions->get_Item(name, &definition);
      benchmark::DoNotOptimize(definition.p);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void DefinitionsNewEnumWalk(benchmark::State& state) {
  if (!Ready(state)) return;
  Client client(state.range(0));
  for (auto _ : state) {
    CComPtr<IUnknown> unknown;
    client.definitions->get__NewEnum(&unknown);
    CComQIPtr<IEnumVARIANT> walk(unknown);
    // Next may get a null count because it is asked for one item at a time. Each item holds a
    // reference, which VariantClear gives back.
    VARIANT item;
    VariantInit(&item);
    while (walk && walk->Next(1, &item, nullptr) == S_OK) VariantClear(&item);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The manager's Item by client id, the lookup that comes before every definition's.
void ManagerItemByClientId(benchmark::State& state) {
  if (!Ready(state)) return;
  const CComVariant id(kClientId);
  for (auto _ : state) {
    CComPtr<ChangeDefinitions> definitions;
    g_env->manager->get_Item(id, &definitions);
    benchmark::DoNotOptimize(definitions.p);
  }
}

// Execute: Arg 0 transacted (1) or not (0), Arg 1 transcripting on (1) or off (0).
void ProcessorExecute(benchmark::State& state) {
  if (!Ready(state)) return;
  const bool transacted = state.range(0) != 0;
  const bool transcripting = state.range(1) != 0;
  CComPtr<IDispatch> made;
  g_env->definition->CreateChangeProcessor(&made);
  CComQIPtr<ChangeProcessorObject> processor(made);
  DWORD cookie = 0;
  // A processor made directly from the definition has no sink yet. On replay DefinitionSink
  // connects it, but here the benchmark must do so itself.
  if (!processor || FAILED(Advise(processor, DIID_ChangeProcessorSink, &g_env->processorSink, &cookie))) {
    state.SkipWithError("no processor");
    return;
  }
  processor->put_Transacted(transacted ? VARIANT_TRUE : VARIANT_FALSE);
  // The switch belongs to the application and not to this processor, so it is turned off again
  // below, or the benchmarks that follow would write transcripts too.
  SVxApp::Get()->SetTranscriptingOn(transcripting);
  int64_t runs = 0;
  for (auto _ : state) {
    if (FAILED(processor->Execute(g_env->part))) {
      state.SkipWithError("Execute failed");
      // Leaves the loop instead of returning, so that the switch, the sink connection and the
      // leftovers are still dealt with below.
      break;
    }
    TidyNow(state, runs, g_env->transcript);
  }
  SVxApp::Get()->SetTranscriptingOn(false);
  Unadvise(processor, DIID_ChangeProcessorSink, cookie);
  // Clears what has piled up since the last multiple of kTidyEvery.
  Tidy(g_env->transcript);
}

// Transcript records. Arg 0: a plain record, or (1) one whose value needs escapes (line breaks,
// backslashes, a NUL, text beyond ASCII).
void TranscriptWriteLine(benchmark::State& state) {
  if (!Ready(state)) return;
  FWxTranscriptMgr& transcripts = *SVxUtil::GetTranscriptMgr();
  static constexpr wchar_t kEscaped[] = L"[a\\b\nline two\r\n\0 \u00e9\u4e2d]";
  // The length is given because the text contains a NUL: built from the pointer alone, the string
  // would end after 15 characters instead of 20. The 1 taken off is the closing terminator.
  const std::wstring inputs = state.range(0) ? std::wstring(kEscaped, std::size(kEscaped) - 1)
                                             : std::wstring(L"[dx=1;dy=2;angle=90]");
  std::wstring line;
  // The record is put together once, before the loop, so the timing covers WriteLine and not the
  // building of the text.
  transcripts.BeginDocRequest(line, SceneOf(g_env->part));
  transcripts.PutDocRequestName(line, L"API Change");
  transcripts.PutString(line, L"ClientId", kClientId);
  transcripts.PutString(line, L"CommandInternalName", kCommand);
  transcripts.PutString(line, L"ClientInputs", inputs);
  transcripts.EndDocRequest(line);
  int64_t runs = 0;
  for (auto _ : state) {
    if (transcripts.WriteLine(line).IsFailure()) {
      state.SkipWithError("WriteLine failed");
      break;
    }
    TidyNow(state, runs, g_env->transcript);
  }
  Tidy(g_env->transcript);
  // The 1 added to the encoded length stands for the line break after the record.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(FWxTranscriptMgr::EncodeLine(line).size() + 1));
}

// A file of 1000 add-in records on the part, each replayed as a fresh processor of the definition
// (made by the add-in's definition sink), its inputs read back, then run in its own transaction.
void TranscriptReplay(benchmark::State& state) {
  if (!Ready(state)) return;
  std::wstring id;
  FWxTranscriptMgr::GetDocumentId(SceneOf(g_env->part), id);
  const std::filesystem::path path = g_env->folder / "replay.ztr";
  {
    // The inner block closes the stream, so the whole file is on disk before the replay reads it.
    std::ofstream out(path, std::ios::binary);
    out << FWxTranscriptMgr::kHeader << "\n";
    // Only the inputs differ from record to record: number 7 ends in ClientInputs=[dx=7]; and all
    // of them carry the part's document id.
    for (int64_t i = 0; i < state.range(0); ++i)
      out << FWxTranscriptMgr::EncodeLine(L"D:" + id + L";Request=API Change;ClientId=" + kClientId +
                                          L";CommandInternalName=" + kCommand + L";ClientInputs=[dx=" +
                                          std::to_wstring(i) + L"];")
          << "\n";
  }
  const std::wstring file = QzText::FromUtf8(path.string());
  for (auto _ : state) {
    if (SVxUtil::GetTranscriptMgr()->ReplayTranscript(file, false).IsFailure()) {
      state.SkipWithError("replay failed");
      break;
    }
    // Tidied after every iteration, unlike the other loops, because a single one already replays a
    // whole file of 1000 records, about as many as kTidyEvery allows.
    state.PauseTiming();
    Tidy(g_env->transcript);
    state.ResumeTiming();
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// References: Arg 0 a face of the part's body seen in the part, or (1) the same face seen through
// the assembly's occurrence (an occurrence proxy). One iteration writes the reference and reads it
// back to an object.
void TranscriptReferenceRoundTrip(benchmark::State& state) {
  if (!Ready(state)) return;
  FWxSceneDoc* part = SceneOf(g_env->part);
  FWxSceneDoc* top = SceneOf(g_env->top);
  const FBxModel* model = part ? FBxModel::Find(part->GetRSeDb()) : nullptr;
  // Stays null if the model has no body. The loop below keeps the first body it meets and passes
  // over the rest.
  const RDxBody* body = nullptr;
  if (model)
    for (const auto& object : model->Objects())
      if (!body) body = dynamic_cast<const RDxBody*>(object.get());
  if (!top || !body || !body->FirstKernelBody()) {
    state.SkipWithError("no model");
    return;
  }
  const ENTITY* face = body->FirstKernelBody()->Parts()[0];
  // The object must be asked of the document its path starts in: the assembly for the face seen
  // through occurrence 4, the part for the bare face.
  FWxSceneDoc* seenFrom = state.range(0) ? top : part;
  const FBxPathedObject pathed = state.range(0) ? FBxPathedObject(MIxFBxObject(face), FBxPath(top->GetRSeDb(), {4}))
                                                : FBxPathedObject(MIxFBxObject(face));
  CComQIPtr<_IQzTalmarisDocumentSupport> support(seenFrom->GetControllingUnknown());
  CComPtr<IDispatch> object;
  if (!support || FAILED(support->GetObjectInstance(pathed, IID_IDispatch, reinterpret_cast<void**>(&object)))) {
    state.SkipWithError("no API object");
    return;
  }
  int64_t runs = 0;
  for (auto _ : state) {
    // Both are declared inside the loop because each call needs an empty variable to fill. Freeing
    // them is therefore part of the measured time.
    CComBSTR text;
    CComPtr<IDispatch> back;
    if (FAILED(g_env->manager->ObjectToTranscriptReference(object, &text)) ||
        FAILED(g_env->manager->TranscriptReferenceToObject(text, &back))) {
      state.SkipWithError("round trip failed");
      break;
    }
    benchmark::DoNotOptimize(back.p);
    TidyNow(state, runs, g_env->transcript);
  }
  Tidy(g_env->transcript);
}

// A headless session of a million calls, the stand-ins logging and passing their fault points as
// they do: Execute (not transacted, no transcript) and a late-bound Count of the definitions. The
// resident set before and after shows that nothing grows (nothing is captured outside tests).
long ResidentKilobytes() {
  // The first two numbers in statm are the total and the resident size in pages. With pages of
  // 4096 bytes, 1000 resident pages give 4000 kilobytes. If the file can't be read, the result is
  // 0.
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void HeadlessSessionMemory(benchmark::State& state) {
  if (!Ready(state)) return;
  CComPtr<IDispatch> made;
  g_env->definition->CreateChangeProcessor(&made);
  CComQIPtr<ChangeProcessorObject> processor(made);
  DWORD cookie = 0;
  if (!processor || FAILED(Advise(processor, DIID_ChangeProcessorSink, &g_env->processorSink, &cookie))) {
    state.SkipWithError("no processor");
    return;
  }
  processor->put_Transacted(VARIANT_FALSE);
  CComQIPtr<IDispatch> definitions(g_env->definitions);
  DISPID count = 0;
  LPOLESTR name[] = {const_cast<LPOLESTR>(L"Count")};
  // The name is resolved once here, so the loop measures Invoke by DISPID without the name lookup.
  definitions->GetIDsOfNames(IID_NULL, name, 1, 0, &count);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  // Taken after the processor and the DISPID are ready, so their memory doesn't count as growth.
  const long before = ResidentKilobytes();
  int64_t runs = 0;
  for (auto _ : state) {
    processor->Execute(g_env->part);
    VARIANT result;
    VariantInit(&result);
    definitions->Invoke(count, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    // Only the transactions are cleared, and with the clock running, since memory is the result
    // that matters here. The control logs are left alone, so any growth in them would show.
    if (++runs % kTidyEvery == 0) ResetTransactions();
  }
  // Read before the sink is disconnected and Tidy runs, so that the cleanup can't hide growth.
  const long after = ResidentKilobytes();
  Unadvise(processor, DIID_ChangeProcessorSink, cookie);
  Tidy(g_env->transcript);
  state.counters["rss_before_MB"] = static_cast<double>(before) / 1024;
  state.counters["rss_after_MB"] = static_cast<double>(after) / 1024;
  std::printf("headless session: %lld calls, resident set %.1f MB before, %.1f MB after\n",
              static_cast<long long>(2 * runs), before / 1024.0, after / 1024.0);
}

BENCHMARK(DefinitionsItemByPosition)->Arg(10)->Arg(1000)->Arg(10000);
BENCHMARK(DefinitionsItemByName)->Arg(10)->Arg(1000);
BENCHMARK(DefinitionsNewEnumWalk)->Arg(10)->Arg(1000);
BENCHMARK(ManagerItemByClientId);
BENCHMARK(ProcessorExecute)->ArgNames({"transacted", "transcript"})->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({0, 1});
// The argument name becomes part of the benchmark's name, as in TranscriptWriteLine/escapes:0. The
// table in main looks runs up by these names, so a changed name or argument must be changed there
// as well.
BENCHMARK(TranscriptWriteLine)->ArgName("escapes")->Arg(0)->Arg(1);
BENCHMARK(TranscriptReplay)->ArgName("records")->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(TranscriptReferenceRoundTrip)->ArgName("proxy")->Arg(0)->Arg(1);
// The count is fixed instead of left to the library: 500000 iterations of two calls each make the
// million.
BENCHMARK(HeadlessSessionMemory)->Iterations(500000);

}  // namespace

int main(int argc, char** argv) {
  // A private registry for the server registration.
  const std::string registry =
      (std::filesystem::temp_directory_path() / ("qz_bench_registry_" + std::to_string(getpid()) + ".reg")).string();
  // Must come before the environment, whose constructor registers the server. The process id in
  // the name keeps runs at the same time apart.
  setenv("TALMARIS_REGISTRY_FILE", registry.c_str(), 1);
  {
    // The block ends the environment's life before the registry file is removed, because its
    // destructor still unregisters the server.
    Environment environment;
    g_env = &environment;
    QzBenchMain(argc, argv,
                {{"ChangeDefinitions.Item walk, 10000 / 10 per item", "DefinitionsItemByPosition/10000",
                  "DefinitionsItemByPosition/10", 2},
                 {"transcript record (ns)", "TranscriptWriteLine/escapes:0", nullptr, 3000},
                 {"transcripted / plain Execute, transacted", "ProcessorExecute/transacted:1/transcript:1",
                  "ProcessorExecute/transacted:1/transcript:0", 0},
                 {"transcripted / plain Execute, not transacted", "ProcessorExecute/transacted:0/transcript:1",
                  "ProcessorExecute/transacted:0/transcript:0", 0}});
    g_env = nullptr;
  }
  std::filesystem::remove(registry);
  return 0;
}
