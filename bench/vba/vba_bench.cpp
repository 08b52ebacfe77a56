// A parameter expression calling a VBA user function through the application-wide evaluator: the
// whole Evaluate (the access scope, the FP guard, the usage-record probe, reading the module
// snapshot, the run) for a growing argument list, and the host's run of the same function alone,
// which shows what the snapshot's reading costs on every call.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "qztext.h"
#include "qzvbafunctionevaluator.h"
#include "qzvbahost.h"

namespace {

// A snapshot of the module with the function among others, as a document's module gives one.
QzVba::SnapshotData Module() {
  QzVba::SnapshotData data{L"Functions", 1, {}};
  for (int i = 0; i < 20; ++i) data.procedures.push_back({L"Helper" + std::to_wstring(i), 4, {}, L"echo"});
  data.procedures.push_back({L"Sum", 4, {{L"a", L"Double", 5}, {L"b", L"Double", 5}}, L"sum"});
  return data;
}

std::vector<double> Arguments(int64_t count) {
  std::vector<double> arguments;
  for (int64_t i = 0; i < count; ++i) arguments.push_back(static_cast<double>(i));
  return arguments;
}

void StaticEvaluate(benchmark::State& state) {
  _IFxExternalFuncEvaluator& evaluator = *CQzVBAStaticFunctionEvaluator::Instance().GetEvaluator();
  evaluator.LoadFunctionSnapshot(L"", QzText::FromUtf8(QzVba::FormatSnapshot(Module())));
  const std::vector<double> arguments = Arguments(state.range(0));
  double result = 0;
  for (auto _ : state) {
    if (FAILED(evaluator.Evaluate(L"Sum", arguments, nullptr, 0, result))) state.SkipWithError("Evaluate failed");
    benchmark::DoNotOptimize(result);
  }
  evaluator.LoadFunctionSnapshot(L"", L"");
}

void HostRun(benchmark::State& state) {
  const QzVba::SnapshotData module = Module();
  SAFEARRAY* arguments = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(state.range(0)));
  for (LONG i = 0; i < static_cast<LONG>(state.range(0)); ++i) {
    VARIANT value;
    value.vt = VT_R8;
    value.dblVal = i;
    SafeArrayPutElement(arguments, &i, &value);
  }
  for (auto _ : state) {
    VARIANT result;
    VariantInit(&result);
    if (FAILED(QzVba::Host::Run(module, L"Sum", arguments, &result))) state.SkipWithError("Run failed");
    benchmark::DoNotOptimize(result.dblVal);
  }
  SafeArrayDestroy(arguments);
}

BENCHMARK(StaticEvaluate)->ArgName("arguments")->Arg(2)->Arg(16);
BENCHMARK(HostRun)->ArgName("arguments")->Arg(2)->Arg(16);

}  // namespace

int main(int argc, char** argv) {
  // Read once per process, on the first Evaluate: parameter macros on for the whole run.
  setenv("TalmarisEnableParameterMacros", "1", 1);
  unsetenv("TalmarisDisableAutoMacros");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
