// The database route's open of a representation: the file is checked here, the scene document is
// the framework's to make.
#include "qzcontrol.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "ufrxrep.h"
#include "utxexception.h"

namespace {
UFRxRep::Opener g_opener = nullptr;
}  // namespace

void UFRxRep::SetOpener(Opener opener) { g_opener = opener; }

UFRxRep* UFRxRep::Open(const UTxPathLocation& location, int, ULONG* flags) {
  // Cleared before anything can throw, so the caller's flags are defined on every way out.
  if (flags) *flags = 0;
  int32_t code = 0;
  if (QzControl::ShouldFail("UFRxRep::Open", &code)) throw UTxException(code, "UFRxRep::Open fault point");
  const std::wstring path = location.Path().PhysicalDocPath();
  RSeDocumentRecord record;
  const HRESULT hr = RSeDocumentFile::Read(path, record);
  // Damaged and refused files throw, each with its own code; other read failures give null below.
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT))
    throw UTxException(UTxException::kUnreadableDocument, "damaged document file " + QzText::ToUtf8(path));
  if (hr == HRESULT_FROM_WIN32(ERROR_BAD_FORMAT))
    throw UTxException(UTxException::kRefusedFormat, "refused document file " + QzText::ToUtf8(path));
  // Without a registered opener even a readable file gives null.
  if (FAILED(hr) || !g_opener) return nullptr;
  return g_opener(path);
}

// A file that can't be read counts as not future: the failed read ends the test before savedBy is
// looked at. Equal releases are not future either.
bool UFRxDocument::IsFutureVersion(const UTxPathLocation& location) {
  RSeDocumentRecord record;
  return SUCCEEDED(RSeDocumentFile::Read(location.Path().PhysicalDocPath(), record)) &&
         record.savedBy > RSeDocumentFile::RunningRelease();
}
