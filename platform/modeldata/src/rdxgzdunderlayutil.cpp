/*
 * Tells from a path's extension and the file's first line whether it is one of the gzd files
 * handled here, and hands out one shared interop whose objects report the extensions that can be
 * read and written. Registration appends to a single process-wide pair of lists, which GetStrings
 * copies when called, so an interop object created earlier still reports formats registered later.
 */
#include "rdxgzdunderlayutil.h"

#include <fstream>

#include "qzcontrol.h"
#include "qztext.h"
#include "utxutil.h"

namespace {

struct Formats {
  std::vector<std::wstring> read{L".gzd"};
  std::vector<std::wstring> written{L".gzd"};
};

Formats& TheFormats() {
  // Allocated on first use and not deleted, so the lists stay usable while other statics are being
  // destroyed.
  static auto* formats = new Formats;
  return *formats;
}

class InteropObject : public IFxBvInteropObject {
 public:
  void GetStrings(std::vector<std::wstring>& read, std::vector<std::wstring>& written) override {
    read = TheFormats().read;
    written = TheFormats().written;
  }
};

class Interop : public IFxFWBvInterop {
 public:
  IFxBvInteropObject* CreateInterop() override {
    if (QzControl::ShouldFail("IFxFWBvInterop.CreateInterop")) return nullptr;
    return new InteropObject;
  }
};

}  // namespace

bool RDxGzdUnderlayUtil::IsBrevaneExtension(const std::wstring& path) { return UTxUtil::IsBrevaneExtension(path); }

bool RDxGzdUnderlayUtil::IsTalmarisGzdFile(const std::wstring& path) {
  if (!IsBrevaneExtension(path)) return false;
  std::wstring native = path;
#ifndef _WIN32
  for (wchar_t& c : native)
    if (c == L'\\') c = L'/';
#endif
  std::ifstream in(QzText::ToUtf8(native), std::ios::binary);
  std::string first;
  // The stream is binary, so a CRLF file can leave the carriage return on the line. A file that
  // does not open, or is empty, gives false.
  return in && std::getline(in, first) && (first == "talmaris-gzd" || first == "talmaris-gzd\r");
}

IFxFWBvInterop* RDxGzdUnderlayUtil::GetIFxFWBvInterop() {
  static Interop interop;
  if (QzControl::ShouldFail("RDxGzdUnderlayUtil::GetIFxFWBvInterop")) return nullptr;
  return &interop;
}

void RDxGzdUnderlayUtil::RegisterFormat(const std::wstring& extension, bool reads, bool writes) {
  if (reads) TheFormats().read.push_back(extension);
  if (writes) TheFormats().written.push_back(extension);
}

void RDxGzdUnderlayUtil::ResetFormats() { TheFormats() = Formats(); }
