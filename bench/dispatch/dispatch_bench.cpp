// Early-bound call (plain and guarded), late-bound Invoke by DISPID with 0, 2 and 6 arguments, name lookup on
// interfaces of 10 and 200 members, and what the test control surface costs outside tests (a log call
// with nothing captured, a fault point nobody armed).
#include <apicallguard.h>
#include <test_objects.h>

#include <benchmark/benchmark.h>

#include "qzbench_ratios.h"
#include "qzcontrol.h"

#include <string>
#include <vector>

namespace {

void EarlyBoundCall(benchmark::State& state) {
  TestObject* object = new TestObject;
  IQzTestObject* face = object;
  LONG sum = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(face);  // keeps the call virtual
    face->Add(1, 2, &sum);
    benchmark::DoNotOptimize(sum);
  }
  object->Release();
}
BENCHMARK(EarlyBoundCall);

// The same call inside the API-call guard, as guarded methods make it.
void GuardedEarlyBoundCall(benchmark::State& state) {
  TestObject* object = new TestObject;
  IQzTestObject* face = object;
  LONG sum = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(face);
    HRESULT hr = ApiCallGuard::Run(nullptr, "Add", GuardKind::Reads, [&] { return face->Add(1, 2, &sum); });
    benchmark::DoNotOptimize(hr);
    benchmark::DoNotOptimize(sum);
  }
  object->Release();
}
BENCHMARK(GuardedEarlyBoundCall);

// Arguments as a script passes them, in reverse order.
void InvokeByDispid(benchmark::State& state, DISPID dispid, std::vector<VARIANT> args) {
  TestObject* object = new TestObject;
  IDispatch* face = static_cast<IQzTestObject2*>(object);
  DISPPARAMS dp = {args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  VARIANT result;
  result.vt = VT_EMPTY;
  const WORD flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
  if (FAILED(face->Invoke(dispid, IID_NULL, 0, flags, &dp, &result, nullptr, nullptr))) state.SkipWithError("call fails");
  VariantClear(&result);
  for (auto _ : state) {
    HRESULT hr = face->Invoke(dispid, IID_NULL, 0, flags, &dp, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(hr);
    VariantClear(&result);
  }
  for (VARIANT& v : args) VariantClear(&v);
  object->Release();
  FreeDispatchStatics();
}

VARIANT Long(LONG n) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

VARIANT Text(const wchar_t* s) {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(s);
  return v;
}

void InvokeNoArguments(benchmark::State& state) { InvokeByDispid(state, 17, {}); }
BENCHMARK(InvokeNoArguments);

void InvokeTwoLongs(benchmark::State& state) { InvokeByDispid(state, 1, {Long(2), Long(1)}); }
BENCHMARK(InvokeTwoLongs);

// LONG, BSTR, VARIANT, LONG, BSTR, VARIANT.
void InvokeSixMixed(benchmark::State& state) {
  InvokeByDispid(state, 16, {Text(L"x"), Text(L"cde"), Long(4), Long(3), Text(L"ab"), Long(1)});
}
BENCHMARK(InvokeSixMixed);

// The object base's lookup: the name map of the interface, every member name in turn.
void GetIDsOfNames(benchmark::State& state, REFIID iid) {
  ITypeInfo* info = nullptr;
  QzDispatch::NameMap* map = nullptr;
  LONG count = 0;
  if (FAILED(QzDispatch::GetImplTypeInfo(iid, info)) || FAILED(QzDispatch::LoadNameMap(info, map, count))) {
    state.SkipWithError("type information not loaded");
    return;
  }
  std::vector<std::wstring> names;
  for (LONG i = 0; i < count; ++i) names.emplace_back(map[i].name);
  size_t next = 0;
  for (auto _ : state) {
    LPOLESTR name[] = {names[next].data()};
    DISPID id;
    HRESULT hr = QzDispatch::GetIDsOfNames(name, 1, 0, &id, info, count, map);
    benchmark::DoNotOptimize(hr);
    benchmark::DoNotOptimize(id);
    if (++next == names.size()) next = 0;
  }
  QzDispatch::FreeNameMap(map, count);
  info->Release();
}

void GetIDsOfNamesTenMembers(benchmark::State& state) { GetIDsOfNames(state, IID_IQzTestTen); }
BENCHMARK(GetIDsOfNamesTenMembers);

void GetIDsOfNames200Members(benchmark::State& state) { GetIDsOfNames(state, IID_IQzTestWide); }
BENCHMARK(GetIDsOfNames200Members);

// The test surface as every stand-in calls it, outside tests (nothing captured, nothing armed).
void LogNotCaptured(benchmark::State& state) {
  QzControl::CaptureAll(false);
  for (auto _ : state) QzControl::Log("bench.channel", "entry");
}
BENCHMARK(LogNotCaptured);

void FaultPointNotArmed(benchmark::State& state) {
  QzControl::CaptureAll(false);
  QzControl::ResetFaults();
  for (auto _ : state) {
    bool fail = QzControl::ShouldFail("Bench.Point");
    benchmark::DoNotOptimize(fail);
  }
}
BENCHMARK(FaultPointNotArmed);

}  // namespace

int main(int argc, char** argv) {
  return QzBenchMain(argc, argv,
                     {{"guarded call / plain call", "GuardedEarlyBoundCall", "EarlyBoundCall", 8},
                      {"late-bound Invoke, 2 arguments / plain call", "InvokeTwoLongs", "EarlyBoundCall", 20},
                      {"log call, nothing captured", "LogNotCaptured", nullptr, 1},
                      {"fault point, not armed", "FaultPointNotArmed", nullptr, 1}});
}
