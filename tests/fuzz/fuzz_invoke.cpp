// IDispatch::Invoke on the server Application and its first-level objects, with the member, the
// flags and the DISPPARAMS (argument types and values, named arguments, by-reference places)
// decoded from the input. Every call answers; a failure with an exception carries a description.
#include <windows.h>
#include <oleauto.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <sanitizer/lsan_interface.h>

#include "qzfuzz.h"

namespace {

struct Target {
  IDispatch* object;
  std::vector<MEMBERID> members;
};

std::vector<MEMBERID> Members(IDispatch* object) {
  std::vector<MEMBERID> ids;
  ITypeInfo* info = nullptr;
  if (FAILED(object->GetTypeInfo(0, 0, &info)) || !info) return ids;
  TYPEATTR* attr = nullptr;
  if (SUCCEEDED(info->GetTypeAttr(&attr)) && attr) {
    for (UINT i = 0; i < attr->cFuncs; ++i) {
      FUNCDESC* desc = nullptr;
      if (FAILED(info->GetFuncDesc(i, &desc)) || !desc) continue;
      ids.push_back(desc->memid);
      info->ReleaseFuncDesc(desc);
    }
    info->ReleaseTypeAttr(attr);
  }
  info->Release();
  return ids;
}

// The Application and every object one of its getters without arguments hands out, made once.
const std::vector<Target>& Targets() {
  static const std::vector<Target> targets = [] {
    // Kept for the process through pointers into the objects, which the leak checker does not follow.
    __lsan::ScopedDisabler kept;
    std::vector<Target> t;
    IDispatch* app = QzFuzz::Application();
    t.push_back({app, Members(app)});
    for (MEMBERID id : Members(app)) {
      DISPPARAMS none = {nullptr, nullptr, 0, 0};
      VARIANT result;
      VariantInit(&result);
      if (SUCCEEDED(app->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr)) &&
          result.vt == VT_DISPATCH && result.pdispVal) {
        IDispatch* child = result.pdispVal;
        child->AddRef();
        t.push_back({child, Members(child)});
      }
      VariantClear(&result);
    }
    return t;
  }();
  return targets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QzFuzz::Input in(data, size);
  const std::vector<Target>& targets = Targets();
  const Target& target = targets[in.Byte() % targets.size()];
  const uint8_t pick = in.Byte();
  MEMBERID id = target.members.empty() || pick == 0xFF ? static_cast<MEMBERID>(in.U32())
                                                        : target.members[pick % target.members.size()];
  const WORD flags = static_cast<WORD>(in.Byte() & 0x0F);
  const UINT count = in.Byte() % 7;
  std::vector<std::unique_ptr<QzFuzz::Argument>> args;
  std::vector<VARIANT> passed;
  for (UINT i = 0; i < count; ++i) {
    args.push_back(std::make_unique<QzFuzz::Argument>());
    args.back()->Decode(in);
    passed.push_back(args.back()->Passed());
  }
  const UINT namedCount = count ? in.Byte() % (count + 1) : 0;
  std::vector<DISPID> named;
  for (UINT i = 0; i < namedCount; ++i) {
    const uint8_t n = in.Byte();
    named.push_back(n < 128 ? DISPID_PROPERTYPUT : n < 192 ? static_cast<DISPID>(n % 8) : static_cast<DISPID>(in.U32()));
  }
  DISPPARAMS params = {count ? passed.data() : nullptr, namedCount ? named.data() : nullptr, count, namedCount};
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO excep = {};
  UINT argErr = 0;
  const HRESULT hr = target.object->Invoke(id, IID_NULL, 0, flags, &params, (in.Byte() & 1) ? &result : nullptr,
                                           &excep, &argErr);
  if (hr == DISP_E_EXCEPTION && SysStringLen(excep.bstrDescription) == 0) std::abort();
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  VariantClear(&result);
  // The by-reference places keep whatever the call put there; the arguments free it.
  for (UINT i = 0; i < count; ++i) args[i]->Passed() = passed[i];
  return 0;
}
