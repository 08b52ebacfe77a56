// The client context's command-file run.
#include <filesystem>
#include <fstream>
#include <string>

#include "fwxapiopenscopes.h"
#include "qzcontrol.h"
#include "qztext.h"

void FWxSVxClientContext::ReplayCommandFile(const std::wstring& path, bool flag) {
  const std::string name = QzText::ToUtf8(path);
  QzControl::Log("framework.uic", "ReplayCommandFile " + name + (flag ? " true" : " false"));
#if defined(_WIN32)
  // Opens by the wide path, so file names outside the system code page work; elsewhere the UTF-8
  // form is used.
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
#else
  std::ifstream in(std::filesystem::path(name), std::ios::binary);
#endif
  if (!in) {
    QzControl::Log("framework.uic", "unreadable " + name);
    return;
  }
  for (std::string line; std::getline(in, line);) {
    // Binary mode keeps the carriage return of a Windows line ending, so "open\r\n" arrives as
    // "open\r" and is cut to "open". Lines left empty are skipped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) QzControl::Log("framework.uic", "command " + line);
  }
}

bool FWxSVxClientContext::AcceptFileOptionsChange(const std::optional<bool>&, const std::optional<uint32_t>&) {
  return true;
}
