#include "fwxappevent.h"

#include "qztext.h"

std::string FWxAppEvent::Describe() const {
  return "FWxAppEvent type=" + std::to_string(m_type) + " kind=" + std::to_string(m_kind) +
         " failed=" + (m_failed ? "1" : "0") + " doc=" + (m_document ? "set" : "none") + " file=\"" +
         QzText::ToUtf8(m_fileName) + "\"" + (m_oldFileName.empty() ? "" : " old=\"" + QzText::ToUtf8(m_oldFileName) + "\"");
}
