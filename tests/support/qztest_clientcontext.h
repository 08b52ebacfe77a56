// A user interface's client context for tests: it records what it is asked and answers a
// confirmed file-options change as the test chose. Header only: the program links the framework.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fwxapiopenscopes.h"

namespace QzTest {

class RecordingClientContext : public FWxSVxClientContext {
 public:
  // Installed as the process's client context while it lives.
  RecordingClientContext() { FWxSVxClientContext::Set(this); }
  ~RecordingClientContext() override { FWxSVxClientContext::Set(nullptr); }
  RecordingClientContext(const RecordingClientContext&) = delete;
  RecordingClientContext& operator=(const RecordingClientContext&) = delete;

  void BeforeApiDocumentOpen() override { calls.push_back("BeforeApiDocumentOpen"); }
  void BeforeApiCloseAll() override { calls.push_back("BeforeApiCloseAll"); }
  void AfterCloseUnreferenced() override { calls.push_back("AfterCloseUnreferenced"); }
  bool IsPumpingMessages() override { return false; }
  void SetPumpingMessages(bool) override {}
  // Records "AcceptFileOptionsChange flag=<0|1|unset> choice=<n|unset>" and answers accept.
  bool AcceptFileOptionsChange(const std::optional<bool>& flag, const std::optional<uint32_t>& choice) override {
    calls.push_back("AcceptFileOptionsChange flag=" + (flag ? std::string(*flag ? "1" : "0") : "unset") +
                    " choice=" + (choice ? std::to_string(*choice) : "unset"));
    return accept;
  }

  bool accept = true;
  std::vector<std::string> calls;
};

}  // namespace QzTest
