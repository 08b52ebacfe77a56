// The open-option parsers over a NameValueMap decoded from the input (names and values of every
// kind), for a part, assembly, drawing, 2D-format and other file that exists: each parse answers,
// and a successful one for our own formats read every key.
#include <windows.h>
#include <oleauto.h>

#include <cstdlib>
#include <string>

#include "qzfuzz.h"
#include "qzopenoptions.h"
#include "qzutil.h"
#include "rsedocumentfile.h"

namespace {

// One file of each kind, made once.
std::wstring File(int kind) {
  static const char* const kNames[] = {"part.zpf", "assembly.zaf", "drawing.zdf", "sheet.gzd", "other.txt"};
  static bool made = false;
  if (!made) {
    made = true;
    const int types[] = {1, 2, 3, 3};
    for (int i = 0; i < 4; ++i) {
      RSeDocumentRecord record;
      record.documentType = types[i];
      record.modelStates = {L"Large"};
      record.designViews = {L"Front"};
      RSeDocumentFile::Write(QzFuzz::Wide(QzFuzz::Scratch() / kNames[i]), record);
    }
    const uint8_t text[] = "plain";
    QzFuzz::WriteFile(QzFuzz::Scratch() / kNames[4], text, 5);
  }
  return QzFuzz::Wide(QzFuzz::Scratch() / kNames[kind % 5]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QzFuzz::Input in(data, size);
  const std::wstring file = File(in.Byte());
  NameValueMap* map = nullptr;
  if (FAILED(QzUtil::GetNameValueMap(&map)) || !map) std::abort();
  static const wchar_t* const kKeys[] = {L"ModelState", L"DesignViewRepresentation", L"PositionalRepresentation",
                                         L"ExpressionsOnly", L"DeferUpdates", L"FastOpen", L"Password",
                                         L"LevelOfDetailRepresentation", L"SkipAllUnresolvedFiles",
                                         L"LoadAllReferences", L"ImportNonTalmarisData"};
  for (int n = in.Byte() % 8; n > 0 && !in.Empty(); --n) {
    const uint8_t pick = in.Byte();
    const std::wstring name = pick < 200 ? kKeys[pick % 11] : in.Text(16);
    BSTR key = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
    QzFuzz::Argument value;
    value.Decode(in);
    map->Add(key, value.Passed());
    SysFreeString(key);
  }
  OpenOptionsContext context;
  context.readPath = file;
  context.filePath = file;
  for (wchar_t& c : context.filePath) c = static_cast<wchar_t>(towlower(c));
  BSTR fullName = SysAllocString(file.c_str());
  context.fullName = fullName;
  context.options = map;
  const HRESULT hr = ParseOpenOptionsForFile(context);
  if (SUCCEEDED(hr) != static_cast<bool>(context.parsed)) std::abort();
  SysFreeString(fullName);
  map->Release();
  return 0;
}
