// The XML DOM stand-in (Linux): the MSXML 6.0 subset over Debian's pugixml, served under the
// DOMDocument60 class id (msxml6.h, qzmsxml.h).
//
// Served: the document's load (a local file path as a BSTR VARIANT, read whole, always
// synchronously), documentElement, parseError, async, validateOnParse and resolveExternals (the
// last two only false), setProperty / getProperty "ProhibitDTD" (only true); every node's
// nodeName, nodeType, xml, selectSingleNode and selectNodes (XPath 1.0 over pugixml); the element's
// tagName and getAttribute; the node list's length, item, nextNode and reset; the parse error's
// errorCode, reason, line, linepos and filepos. Late binding is not served (IDispatch answers no
// names). Each load is logged to "xmldom" as "load <path>"; live objects count in "xmldom.objects".
//
// The reader never opens anything but the file it is given: any DOCTYPE (or other markup
// declaration) is refused, so no entity is ever declared, expanded or fetched; only the five
// predefined entities and character references are read. Besides what pugixml checks it refuses
// text that is not strict UTF-8 or holds characters XML 1.0 does not allow, "<" in attribute
// values, an "&" that is no known reference, text outside the root element, and zero or several
// root elements. Attribute values are normalised as XML says (a literal tab, LF or CR reads as a
// space; their character references keep them).
#pragma once

#include <windows.h>

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace QzXmlDom {

// The stand-in's parse error codes (the parse error's errorCode; load answers S_FALSE).
inline constexpr HRESULT kErrNotWellFormed = static_cast<HRESULT>(0xC00CE500);
inline constexpr HRESULT kErrDeclarationRefused = static_cast<HRESULT>(0xC00CE501);  // DOCTYPE and the like
inline constexpr HRESULT kErrBadCharacter = static_cast<HRESULT>(0xC00CE502);        // encoding, characters
inline constexpr HRESULT kErrUndeclaredEntity = static_cast<HRESULT>(0xC00CE503);    // "&name;" not predefined
// A file that cannot be read: HRESULT_FROM_WIN32 of ERROR_FILE_NOT_FOUND, or of ERROR_ACCESS_DENIED
// for anything else that stops the read (a folder, no permission).

struct ParseResult {
  HRESULT code = S_OK;  // S_OK, or one of the codes above
  std::string reason;   // why it was refused (empty on success)
  size_t offset = 0;    // byte offset of the fault
};

// Reads a whole UTF-8 document into document (emptied first; left empty when refused).
ParseResult Parse(std::string_view utf8, pugi::xml_document& document);

// Registers the DOMDocument60 class object with CoRegisterClassObject while it lives. The class is
// served without a scope too (a built-in class of every process that loads this library); a scope
// puts the same class object in front. Scopes nest; the outermost one registers and revokes.
// Needs COM initialised.
class ClassObject {
 public:
  ClassObject();
  ~ClassObject();
  ClassObject(const ClassObject&) = delete;
  ClassObject& operator=(const ClassObject&) = delete;
  HRESULT Result() const { return m_result; }

 private:
  HRESULT m_result;
};

}  // namespace QzXmlDom
