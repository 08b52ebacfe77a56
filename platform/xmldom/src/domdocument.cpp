// The DOM objects of the stand-in: document, nodes, node lists and parse errors over pugixml.
//
// A document's tree is shared with every node and list handed out from it, so a node outlives a
// later load of its document (which makes a new tree) and the document itself.
#include <objbase.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "qzbuiltinclasses.h"
#include "qzclassobject.h"
#include "qzcontrol.h"
#include "qzmsxml.h"
#include "qztext.h"
#include "qzxmldom.h"

namespace QzXmlDom {
namespace {

using Tree = std::shared_ptr<pugi::xml_document>;

// Object<I> passes this one name to both count calls, so document, node, list and parse error
// objects share a single live total that returns to its old value once they have all been
// released.
constexpr const char* kCounter = "xmldom.objects";

// Copies by explicit length into a new BSTR that the caller must free. An empty text still gives a
// real zero-length BSTR, so a null result means that the allocation failed and nothing else.
HRESULT Text(BSTR* out, const std::wstring& text) {
  if (!out) return E_INVALIDARG;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Nulls an out pointer before a refusal, so that a caller who releases or frees the result
// whatever the HRESULT says does not touch an uninitialised pointer. A BSTR is itself a pointer,
// so the template takes BSTR results as well. The unserved members write "return Cleared(p),
// E_NOTIMPL": the comma drops this result, so even a null out pointer is answered with E_NOTIMPL.
template <class T>
HRESULT Cleared(T** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  return S_OK;
}

// Reference counting and the IDispatch face, which serves no names.
template <class I>
class Object : public I {
 public:
  Object() { QzControl::CountUp(kCounter); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  // Virtual because Release deletes through Object<I>, while the strings, vectors and tree
  // references to be destroyed belong to the derived classes.
  virtual ~Object() { QzControl::CountDown(kCounter); }

  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  // The count after the decrement is kept in a local, since m_refs is gone once the object has
  // deleted itself. Objects must therefore come from new and must not be touched after their last
  // Release.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_INVALIDARG;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  // Marks each requested name as unknown before failing, so a caller that reads the ids without
  // looking at the result finds no usable DISPID.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
    for (UINT k = 0; ids && k < count; ++k) ids[k] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

 protected:
  // The interfaces of the class, besides IUnknown and IDispatch (which are the first one's).
  HRESULT Answer(REFIID iid, void** out, std::initializer_list<std::pair<const IID*, void*>> faces) {
    // QueryInterface of every class here ends in this one routine. The pointer is nulled first and
    // set only on a match, so E_NOINTERFACE goes out with null, and only a successful answer takes
    // a reference.
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IDispatch)) {
      *out = static_cast<I*>(this);
    } else {
      // A null face means that the object does not serve that interface just now; it is skipped
      // and the query ends in E_NOINTERFACE. Each face must already be cast to its own interface
      // before it becomes a void*, because no adjustment can be made afterwards.
      for (const auto& [faceIid, face] : faces)
        if (face && IsEqualGUID(iid, *faceIid)) *out = face;
    }
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

 private:
  // Starts at 1: the creator already owns a reference, so MakeNode, selectNodes and get_parseError
  // hand out a fresh object without calling AddRef.
  std::atomic<ULONG> m_refs{1};
};

// Declared ahead because NodeBase needs it for selectSingleNode, while Node, which it creates,
// derives from NodeBase and can only be defined later.
HRESULT MakeNode(const Tree& tree, pugi::xml_node node, IXMLDOMNode** out);

// Serialises the node with its whole subtree. The raw format adds no indentation or line breaks,
// and the encoding is fixed to UTF-8 because the bytes go straight into FromUtf8.
std::wstring Printed(const pugi::xml_node& node) {
  std::ostringstream text;
  node.print(text, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return QzText::FromUtf8(text.str());
}

// What a query selects, in document order; attribute results are outside the subset.
HRESULT Select(const pugi::xml_node& node, BSTR query, std::vector<pugi::xml_node>& nodes) {
  // pugixml reports a bad expression and exhausted memory by throwing, and no exception may cross
  // a COM method, so both become HRESULTs here. bad_alloc has to be caught first, since it also
  // derives from std::exception.
  try {
    const pugi::xpath_node_set set = node.select_nodes(QzText::ToUtf8(query ? query : L"").c_str());
    for (const pugi::xpath_node& selected : set) {
      // A query such as "//a/@id" selects attributes, for which there is no node object, so the
      // whole query is refused. Nodes collected before that point may remain in the vector; both
      // callers drop it on failure.
      if (selected.attribute()) return E_NOTIMPL;
      nodes.push_back(selected.node());
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::exception&) {
    return E_FAIL;  // not an XPath expression
  }
}

// The members every node has; I is the node's most derived interface.
template <class I>
class NodeBase : public Object<I> {
 public:
  // The tree reference is taken by value and moved in, so each node object holds its own share of
  // the tree for as long as it lives.
  NodeBase(Tree tree, pugi::xml_node node) : m_tree(std::move(tree)), m_node(node) {}

  HRESULT STDMETHODCALLTYPE get_nodeName(BSTR* name) override {
    // Only elements and the like carry a name in pugixml. The unnamed kinds get the fixed names
    // that the DOM defines for them.
    switch (m_node.type()) {
      case pugi::node_document: return Text(name, L"#document");
      case pugi::node_pcdata: return Text(name, L"#text");
      case pugi::node_cdata: return Text(name, L"#cdata-section");
      case pugi::node_comment: return Text(name, L"#comment");
      default: return Text(name, QzText::FromUtf8(m_node.name()));
    }
  }
  HRESULT STDMETHODCALLTYPE get_nodeType(DOMNodeType* type) override {
    if (!type) return E_INVALIDARG;
    // Parse loads with pugixml's default options, which leave comments, processing instructions
    // and the XML declaration out of the tree. Their cases matter only if those options change; a
    // declaration would then count as a processing instruction, as in MSXML.
    switch (m_node.type()) {
      case pugi::node_document: *type = NODE_DOCUMENT; break;
      case pugi::node_element: *type = NODE_ELEMENT; break;
      case pugi::node_pcdata: *type = NODE_TEXT; break;
      case pugi::node_cdata: *type = NODE_CDATA_SECTION; break;
      case pugi::node_comment: *type = NODE_COMMENT; break;
      case pugi::node_pi:
      case pugi::node_declaration: *type = NODE_PROCESSING_INSTRUCTION; break;
      case pugi::node_doctype: *type = NODE_DOCUMENT_TYPE; break;
      default: *type = NODE_INVALID; break;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_xml(BSTR* xmlString) override { return Text(xmlString, Printed(m_node)); }
  HRESULT STDMETHODCALLTYPE selectNodes(BSTR queryString, IXMLDOMNodeList** resultList) override;
  // Runs the full query and wraps only the first node of the result. No match is S_FALSE with
  // null, which SUCCEEDED accepts, so callers must test for S_OK or for the pointer before using
  // it.
  HRESULT STDMETHODCALLTYPE selectSingleNode(BSTR queryString, IXMLDOMNode** resultNode) override {
    if (!resultNode) return E_INVALIDARG;
    *resultNode = nullptr;
    std::vector<pugi::xml_node> nodes;
    const HRESULT hr = Select(m_node, queryString, nodes);
    if (FAILED(hr)) return hr;
    return nodes.empty() ? S_FALSE : MakeNode(m_tree, nodes.front(), resultNode);
  }

  // Outside the subset.
  HRESULT STDMETHODCALLTYPE get_nodeValue(VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_nodeValue(VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_parentNode(IXMLDOMNode** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_childNodes(IXMLDOMNodeList** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_firstChild(IXMLDOMNode** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_lastChild(IXMLDOMNode** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_previousSibling(IXMLDOMNode** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_nextSibling(IXMLDOMNode** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_attributes(IXMLDOMNamedNodeMap** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE insertBefore(IXMLDOMNode*, VARIANT, IXMLDOMNode** p) override {
    return Cleared(p), E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE replaceChild(IXMLDOMNode*, IXMLDOMNode*, IXMLDOMNode** p) override {
    return Cleared(p), E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE removeChild(IXMLDOMNode*, IXMLDOMNode** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE appendChild(IXMLDOMNode*, IXMLDOMNode** p) override { return Cleared(p), E_NOTIMPL; }
  // Flag and VARIANT results of this group are left as the caller had them; only pointers and
  // strings are nulled. The HRESULT has to be tested before such a value is read.
  HRESULT STDMETHODCALLTYPE hasChildNodes(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ownerDocument(IXMLDOMDocument** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE cloneNode(VARIANT_BOOL, IXMLDOMNode** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_nodeTypeString(BSTR* p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_text(BSTR* p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_text(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_specified(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_definition(IXMLDOMNode** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_nodeTypedValue(VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_nodeTypedValue(VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_dataType(VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_dataType(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE transformNode(IXMLDOMNode*, BSTR* p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_parsed(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_namespaceURI(BSTR* p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_prefix(BSTR* p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_baseName(BSTR* p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE transformNodeToObject(IXMLDOMNode*, VARIANT) override { return E_NOTIMPL; }

 protected:
  // Owns the memory that m_node points into. pugi::xml_node is a bare handle that keeps nothing
  // alive, so the two must always belong to the same tree and be replaced together.
  Tree m_tree;
  pugi::xml_node m_node;
};

// Any node but the document object; it answers IXMLDOMElement only when it is an element.
class Node final : public NodeBase<IXMLDOMElement> {
 public:
  using NodeBase::NodeBase;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // One class wraps every kind of node and inherits the element interface throughout, so the
    // kind is checked on each query. A text node thus answers IXMLDOMNode but gives E_NOINTERFACE
    // for IXMLDOMElement.
    const bool element = m_node.type() == pugi::node_element;
    return Answer(iid, out, {{&IID_IXMLDOMNode, static_cast<IXMLDOMNode*>(this)},
                             {&IID_IXMLDOMElement, element ? static_cast<IXMLDOMElement*>(this) : nullptr}});
  }

  HRESULT STDMETHODCALLTYPE get_tagName(BSTR* tagName) override { return Text(tagName, QzText::FromUtf8(m_node.name())); }
  // A missing attribute: S_FALSE with VT_NULL.
  HRESULT STDMETHODCALLTYPE getAttribute(BSTR name, VARIANT* value) override {
    if (!value) return E_INVALIDARG;
    // Initialised before the name is checked, so that every failure past this point leaves a
    // VARIANT the caller can clear. The old content is overwritten, not freed, as is usual for an
    // out parameter.
    VariantInit(value);
    if (!name) return E_INVALIDARG;
    const pugi::xml_attribute attribute = m_node.attribute(QzText::ToUtf8(name).c_str());
    if (!attribute) {
      value->vt = VT_NULL;
      return S_FALSE;
    }
    const std::wstring text = QzText::FromUtf8(attribute.value());
    value->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!value->bstrVal) return E_OUTOFMEMORY;
    // The type is set only once the string exists. When the allocation fails the VARIANT stays
    // VT_EMPTY and does not claim a BSTR it lacks.
    value->vt = VT_BSTR;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE setAttribute(BSTR, VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE removeAttribute(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE getAttributeNode(BSTR, IXMLDOMAttribute** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE setAttributeNode(IXMLDOMAttribute*, IXMLDOMAttribute** p) override {
    return Cleared(p), E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE removeAttributeNode(IXMLDOMAttribute*, IXMLDOMAttribute** p) override {
    return Cleared(p), E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE getElementsByTagName(BSTR, IXMLDOMNodeList** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE normalize() override { return E_NOTIMPL; }
};

// Wraps a node in a new object with one reference, which passes to the caller. Nothing is cached:
// asking twice for the same XML node gives two objects with different pointers, so pointer
// equality says nothing about node identity. On failure the out pointer is not written, so callers
// null it beforehand.
HRESULT MakeNode(const Tree& tree, pugi::xml_node node, IXMLDOMNode** out) {
  Node* made = new (std::nothrow) Node(tree, node);
  if (!made) return E_OUTOFMEMORY;
  *out = made;
  return S_OK;
}

// Holds a fixed result of a query: the handles are collected once and wrapped only when asked for.
// The list keeps its own share of the tree, so it still works after the document has loaded
// another file or has been released.
class NodeList final : public Object<IXMLDOMNodeList> {
 public:
  NodeList(Tree tree, std::vector<pugi::xml_node> nodes) : m_tree(std::move(tree)), m_nodes(std::move(nodes)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return Answer(iid, out, {{&IID_IXMLDOMNodeList, static_cast<IXMLDOMNodeList*>(this)}});
  }
  // 0-based; outside the list S_FALSE with null.
  HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** listItem) override {
    if (!listItem) return E_INVALIDARG;
    *listItem = nullptr;
    if (index < 0 || static_cast<size_t>(index) >= m_nodes.size()) return S_FALSE;
    return MakeNode(m_tree, m_nodes[static_cast<size_t>(index)], listItem);
  }
  HRESULT STDMETHODCALLTYPE get_length(LONG* listLength) override {
    if (!listLength) return E_INVALIDARG;
    *listLength = static_cast<LONG>(m_nodes.size());
    return S_OK;
  }
  // The cursor moves only when a node was really handed out. With two nodes, the calls give nodes
  // 0 and 1, and every later call gives S_FALSE with null while m_next stays at 2 until reset. A
  // failed allocation or a null argument does not skip a node either.
  HRESULT STDMETHODCALLTYPE nextNode(IXMLDOMNode** nextItem) override {
    const HRESULT hr = get_item(static_cast<LONG>(m_next), nextItem);
    if (hr == S_OK) ++m_next;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE reset() override {
    m_next = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get__newEnum(IUnknown** p) override { return Cleared(p), E_NOTIMPL; }

 private:
  Tree m_tree;
  std::vector<pugi::xml_node> m_nodes;
  size_t m_next = 0;
};

// Defined outside the class because it needs the complete NodeList. An empty selection is still
// S_OK with a list of length 0, unlike selectSingleNode, which answers S_FALSE when nothing
// matches.
template <class I>
HRESULT NodeBase<I>::selectNodes(BSTR queryString, IXMLDOMNodeList** resultList) {
  if (!resultList) return E_INVALIDARG;
  *resultList = nullptr;
  std::vector<pugi::xml_node> nodes;
  const HRESULT hr = Select(m_node, queryString, nodes);
  if (FAILED(hr)) return hr;
  NodeList* list = new (std::nothrow) NodeList(m_tree, std::move(nodes));
  if (!list) return E_OUTOFMEMORY;
  *resultList = list;
  return S_OK;
}

// ReadFile and Located fill the first three fields by position, so their order must stay code,
// reason, url. The defaults describe a successful load, and a file that could not be read keeps
// zero for all three positions.
struct LoadError {
  HRESULT code = S_OK;
  std::wstring reason;
  std::wstring url;
  LONG line = 0;
  LONG linepos = 0;
  LONG filepos = 0;
};

// A snapshot: it holds its own copy of the error, so an object fetched after one load keeps its
// values when the document loads again.
class ParseError final : public Object<IXMLDOMParseError> {
 public:
  explicit ParseError(LoadError error) : m_error(std::move(error)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return Answer(iid, out, {{&IID_IXMLDOMParseError, static_cast<IXMLDOMParseError*>(this)}});
  }
  HRESULT STDMETHODCALLTYPE get_errorCode(LONG* errorCode) override { return Number(errorCode, m_error.code); }
  HRESULT STDMETHODCALLTYPE get_url(BSTR* urlString) override { return Text(urlString, m_error.url); }
  HRESULT STDMETHODCALLTYPE get_reason(BSTR* reasonString) override { return Text(reasonString, m_error.reason); }
  HRESULT STDMETHODCALLTYPE get_srcText(BSTR* p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_line(LONG* lineNumber) override { return Number(lineNumber, m_error.line); }
  HRESULT STDMETHODCALLTYPE get_linepos(LONG* linePosition) override { return Number(linePosition, m_error.linepos); }
  HRESULT STDMETHODCALLTYPE get_filepos(LONG* filePosition) override { return Number(filePosition, m_error.filepos); }

 private:
  static HRESULT Number(LONG* out, LONG value) {
    if (!out) return E_INVALIDARG;
    *out = value;
    return S_OK;
  }
  LoadError m_error;
};

LoadError Located(HRESULT code, const std::string& reason, const std::string& content, size_t offset,
                  const std::wstring& url) {
  LoadError error{code, QzText::FromUtf8(reason), url};
  // Some faults are reported at the very end of the text. The clamp keeps the loop below inside
  // content whatever offset comes in.
  offset = std::min(offset, content.size());
  error.line = 1;
  size_t lineStart = 0;
  for (size_t k = 0; k < offset; ++k)
    if (content[k] == '\n') ++error.line, lineStart = k + 1;
  error.linepos = static_cast<LONG>(offset - lineStart + 1);
  error.filepos = static_cast<LONG>(offset);
  return error;
}

bool ReadFile(const std::wstring& path, std::string& content, LoadError& error) {
  // The path is used as UTF-8 for both the status query and the open, since file names on Linux
  // are plain bytes.
  const std::string name = QzText::ToUtf8(path);
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(name, ec);
  if (!std::filesystem::exists(status)) {
    error = {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), L"the file is not there", path};
    return false;
  }
  std::ifstream in(name, std::ios::binary);
  // The folder test is needed besides the stream's own state, because on Linux opening a folder
  // for reading can succeed and fail only at the first read.
  if (std::filesystem::is_directory(status) || !in) {
    error = {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), L"the file cannot be read", path};
    return false;
  }
  content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), L"the file cannot be read", path};
    return false;
  }
  return true;
}

class Document final : public NodeBase<IXMLDOMDocument2> {
 public:
  // The base gets an empty handle first, because the tree is created in that same call and has no
  // name yet; the body then points m_node at its root. A new document is therefore a valid, empty
  // one whose documentElement is S_FALSE.
  Document() : NodeBase(std::make_shared<pugi::xml_document>(), {}) { m_node = m_tree->root(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return Answer(iid, out, {{&IID_IXMLDOMNode, static_cast<IXMLDOMNode*>(this)},
                             {&IID_IXMLDOMDocument, static_cast<IXMLDOMDocument*>(this)},
                             {&IID_IXMLDOMDocument2, static_cast<IXMLDOMDocument2*>(this)}});
  }

  HRESULT STDMETHODCALLTYPE get_documentElement(IXMLDOMElement** domElement) override {
    if (!domElement) return E_INVALIDARG;
    *domElement = nullptr;
    const pugi::xml_node root = m_tree->document_element();
    if (!root) return S_FALSE;
    IXMLDOMNode* node = nullptr;
    const HRESULT hr = MakeNode(m_tree, root, &node);
    // The cast below is sound only because MakeNode creates nothing but Node objects. The
    // reference that MakeNode made passes on to the caller, so there is no AddRef or Release here.
    if (FAILED(hr)) return hr;
    *domElement = static_cast<Node*>(node);
    return S_OK;
  }

  // A path as a BSTR; read whole and at once, whatever async says. A failed load leaves the
  // document empty and answers S_FALSE with the parse error set.
  HRESULT STDMETHODCALLTYPE load(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) override {
    if (!isSuccessful) return E_INVALIDARG;
    *isSuccessful = VARIANT_FALSE;
    // Script-like callers often pass a string variable by reference, so VT_BSTR with VT_BYREF is
    // taken too. Any other type is refused before anything changes: the earlier tree and its parse
    // error stay in place.
    const BSTR* source = xmlSource.vt == VT_BSTR ? &xmlSource.bstrVal
                         : xmlSource.vt == (VT_BSTR | VT_BYREF) ? xmlSource.pbstrVal : nullptr;
    if (!source) return E_INVALIDARG;
    const std::wstring path = *source ? *source : L"";
    QzControl::Log("xmldom", "load " + QzText::ToUtf8(path));
    // Each load fills a new tree and does not empty the old one, since nodes and lists handed out
    // earlier may still point into it.
    auto tree = std::make_shared<pugi::xml_document>();
    std::string content;
    LoadError error;
    if (ReadFile(path, content, error)) {
      const ParseResult parsed = Parse(content, *tree);
      if (FAILED(parsed.code)) error = Located(parsed.code, parsed.reason, content, parsed.offset, path);
    }
    // Both kinds of failure, an unreadable file and a refused text, end with an empty tree, so
    // nothing of a half-read document can be queried.
    if (FAILED(error.code)) tree->reset();
    // From here the load takes effect, failed or not. m_node must follow m_tree at once: the old
    // tree is freed when nothing else shares it, and the handle would then dangle.
    m_tree = std::move(tree);
    m_node = m_tree->root();
    m_error = std::move(error);
    if (FAILED(m_error.code)) return S_FALSE;
    *isSuccessful = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_parseError(IXMLDOMParseError** errorObj) override {
    // Answers with an object after a successful load as well, or before any load; its errorCode is
    // then S_OK, that is 0. Callers learn the outcome from errorCode and not from a null pointer.
    if (!errorObj) return E_INVALIDARG;
    *errorObj = new (std::nothrow) ParseError(m_error);
    return *errorObj ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_async(VARIANT_BOOL* isAsync) override { return Flag(isAsync, m_async); }
  HRESULT STDMETHODCALLTYPE put_async(VARIANT_BOOL isAsync) override {
    // Only remembered so that get_async can return it; load does not consult it. Any non-zero
    // value counts as true.
    m_async = isAsync != VARIANT_FALSE;
    return S_OK;
  }
  // Never validating, never resolving: asking for either is refused.
  HRESULT STDMETHODCALLTYPE get_validateOnParse(VARIANT_BOOL* isValidating) override { return Flag(isValidating, false); }
  HRESULT STDMETHODCALLTYPE put_validateOnParse(VARIANT_BOOL isValidating) override {
    return isValidating == VARIANT_FALSE ? S_OK : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_resolveExternals(VARIANT_BOOL* isResolving) override { return Flag(isResolving, false); }
  HRESULT STDMETHODCALLTYPE put_resolveExternals(VARIANT_BOOL isResolving) override {
    return isResolving == VARIANT_FALSE ? S_OK : E_NOTIMPL;
  }
  // "ProhibitDTD" only, and only true; other names E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE setProperty(BSTR name, VARIANT value) override {
    if (!IsProhibitDtd(name)) return E_INVALIDARG;
    VARIANT flag;
    VariantInit(&flag);
    // Accepts whatever converts to a boolean, for example the integer 1. The converted value is a
    // plain VT_BOOL that owns nothing, so flag needs no VariantClear.
    if (FAILED(VariantChangeType(&flag, &value, 0, VT_BOOL))) return E_INVALIDARG;
    return flag.boolVal != VARIANT_FALSE ? S_OK : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE getProperty(BSTR name, VARIANT* value) override {
    if (!value) return E_INVALIDARG;
    VariantInit(value);
    // The VARIANT has been made empty by now, so an unknown name fails without leaving stray
    // content in it.
    if (!IsProhibitDtd(name)) return E_INVALIDARG;
    value->vt = VT_BOOL;
    value->boolVal = VARIANT_TRUE;
    return S_OK;
  }

  // Outside the subset.
  HRESULT STDMETHODCALLTYPE get_doctype(IXMLDOMDocumentType** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_implementation(IXMLDOMImplementation** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE putref_documentElement(IXMLDOMElement*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE createElement(BSTR, IXMLDOMElement** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE createDocumentFragment(IXMLDOMDocumentFragment** p) override {
    return Cleared(p), E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE createTextNode(BSTR, IXMLDOMText** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE createComment(BSTR, IXMLDOMComment** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE createCDATASection(BSTR, IXMLDOMCDATASection** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE createProcessingInstruction(BSTR, BSTR, IXMLDOMProcessingInstruction** p) override {
    return Cleared(p), E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE createAttribute(BSTR, IXMLDOMAttribute** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE createEntityReference(BSTR, IXMLDOMEntityReference** p) override {
    return Cleared(p), E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE getElementsByTagName(BSTR, IXMLDOMNodeList** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE createNode(VARIANT, BSTR, BSTR, IXMLDOMNode** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE nodeFromID(BSTR, IXMLDOMNode** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_readyState(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_url(BSTR* p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE abort() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE loadXML(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE save(VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_preserveWhiteSpace(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_preserveWhiteSpace(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_onreadystatechange(VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ondataavailable(VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ontransformnode(VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_namespaces(IXMLDOMSchemaCollection** p) override { return Cleared(p), E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_schemas(VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE putref_schemas(VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE validate(IXMLDOMParseError** p) override { return Cleared(p), E_NOTIMPL; }

 private:
  // VARIANT_TRUE is -1, not 1, so a bool is mapped and not merely cast; callers that compare with
  // VARIANT_TRUE depend on this.
  static HRESULT Flag(VARIANT_BOOL* out, bool value) {
    if (!out) return E_INVALIDARG;
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // The comparison is exact, including case, and a null name matches nothing.
  static bool IsProhibitDtd(BSTR name) { return name && std::wstring(name) == L"ProhibitDTD"; }

  // The outcome of the last load that got as far as trying a path. get_parseError copies it.
  LoadError m_error;
  bool m_async = true;
};

// One static object serves both routes to the class, the built-in entry below and the scoped
// registration. It stands before g_builtIn so that it is constructed first.
QzStaticClassObject<Document> g_factory;
IClassFactory* DocumentClassObject() { return &g_factory; }
// Served in every process that loads this library, as the system's DOM is on Windows.
const QzWin::BuiltInClass g_builtIn(CLSID_DOMDocument60, &DocumentClassObject);
// Main-thread only, as every entry of the layer.
int g_scopes = 0;
// Zero means that there is no registration to revoke.
DWORD g_cookie = 0;

}  // namespace

ClassObject::ClassObject() : m_result(S_OK) {
  // Only the step from 0 to 1 registers. An inner scope leaves at once with S_OK, so a failed
  // registration shows only in the Result of the outermost scope.
  if (g_scopes++ > 0) return;
  m_result = ::CoRegisterClassObject(CLSID_DOMDocument60, &g_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &g_cookie);
}

ClassObject::~ClassObject() {
  // With two nested scopes the inner end takes the count from 2 to 1 and leaves the registration
  // alone; the outer end takes it to 0 and revokes. COM must still be initialised at that point.
  if (--g_scopes > 0) return;
  if (g_cookie) ::CoRevokeClassObject(g_cookie);
  // Cleared so that a later outermost scope whose registration fails does not revoke this old
  // cookie again.
  g_cookie = 0;
}

}  // namespace QzXmlDom
