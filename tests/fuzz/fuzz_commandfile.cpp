// The command-file run of the API open scopes: any ".uic" file replayed through the Application
// with a client context present, and the client context's run of it directly.
#include <windows.h>
#include <oleauto.h>

#include "fwxapiopenscopes.h"
#include "qzcontrol.h"
#include "qzfuzz.h"

namespace {

class Context : public FWxSVxClientContext {
 public:
  void BeforeApiDocumentOpen() override {}
  void BeforeApiCloseAll() override {}
  void AfterCloseUnreferenced() override {}
  bool IsPumpingMessages() override { return m_pumping; }
  void SetPumpingMessages(bool pumping) override { m_pumping = pumping; }

 private:
  bool m_pumping = false;
};

Context g_context;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QzFuzz::Scratch();
  FWxSVxClientContext::Set(&g_context);
  const std::filesystem::path file = QzFuzz::Scratch() / "commands.uic";
  if (!QzFuzz::WriteFile(file, data, size)) return 0;
  g_context.ReplayCommandFile(QzFuzz::Wide(file), size & 1);
  QzFuzz::Replay(file);
  QzControl::ClearAllLogs();
  return 0;
}
