// The journal replay: any file named ".jtc" replayed through the Application, which reads it into
// the DOM stand-in (DOCTYPE refused, no entity ever resolved) and looks for its add-in; and the
// strict reader on its own: a document it accepts has one root element.
#include <windows.h>
#include <oleauto.h>

#include <cstdlib>
#include <string>

#include <pugixml.hpp>

#include "qzfuzz.h"
#include "qzxmldom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pugi::xml_document document;
  const QzXmlDom::ParseResult parsed =
      QzXmlDom::Parse(std::string_view(reinterpret_cast<const char*>(data), size), document);
  if (parsed.code == S_OK) {
    if (!document.document_element()) std::abort();
  } else if (document.first_child() || parsed.reason.empty() || parsed.offset > size) {
    std::abort();  // refused: nothing kept, and it says why and where
  }

  const std::filesystem::path file = QzFuzz::Scratch() / "journal.jtc";
  if (!QzFuzz::WriteFile(file, data, size)) return 0;
  QzFuzz::Replay(file);
  return 0;
}
