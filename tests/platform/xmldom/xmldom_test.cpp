// The DOM stand-in through COM: class id, load and its parse errors, navigation, the settings it
// refuses, and the lifetime of nodes beyond their document.
#include <gtest/gtest.h>

#include <atlcomcli.h>
#include <objbase.h>
#include <qzcontrol.h>
#include <qzmsxml.h>
#include <qztext.h>
#include <qzxmldom.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Gives each test an initialised apartment and a folder named after the process id. TearDown runs
// after the test body's locals are gone, so its count of zero live objects fails any test that
// leaks a DOM reference.
class XmlDomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    folder_ = std::filesystem::temp_directory_path() / ("qz_xmldom_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    CoUninitialize();
    EXPECT_EQ(0, QzControl::Live("xmldom.objects"));
  }
  // The temporary stream closes at the end of its statement, so the content is on disk before the
  // path is returned. Writing the same name again replaces the file.
  std::wstring Write(const std::string& name, const std::string& content) {
    std::ofstream(folder_ / name, std::ios::binary) << content;
    return QzText::FromUtf8((folder_ / name).string());
  }
  // The new reference goes straight into the smart pointer's raw member without releasing an
  // earlier one, so the caller must pass an empty pointer.
  static HRESULT Make(ATL::CComPtr<IXMLDOMDocument>& document) {
    return CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_ALL, IID_IXMLDOMDocument,
                            reinterpret_cast<void**>(&document.p));
  }
  static HRESULT Load(IXMLDOMDocument* document, const std::wstring& path, VARIANT_BOOL* ok) {
    return document->load(ATL::CComVariant(path.c_str()), ok);
  }
  std::filesystem::path folder_;
};

// Served in any process, with or without a scope (which registers the same class object first).
TEST_F(XmlDomTest, ServedUnderTheClassIdWithOrWithoutAScope) {
  for (bool scoped : {false, true}) {
    // Declared before the document pointers, so in each pass it is destroyed after they have
    // released their references.
    std::unique_ptr<QzXmlDom::ClassObject> scope;
    if (scoped) {
      scope = std::make_unique<QzXmlDom::ClassObject>();
      ASSERT_EQ(S_OK, scope->Result());
    }
    ATL::CComPtr<IXMLDOMDocument> document;
    ASSERT_EQ(S_OK, Make(document)) << "scoped " << scoped;
    // Exactly one in both passes: the first pass left nothing behind, and the scope's class object
    // is not counted.
    EXPECT_EQ(1, QzControl::Live("xmldom.objects"));
    ATL::CComPtr<IXMLDOMDocument2> document2;
    EXPECT_EQ(S_OK, document->QueryInterface(IID_IXMLDOMDocument2, reinterpret_cast<void**>(&document2.p)));
    ATL::CComPtr<IXMLDOMElement> element;
    EXPECT_EQ(E_NOINTERFACE, document->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element.p)));
  }
  EXPECT_EQ(0, QzControl::Live("xmldom.objects"));
}

TEST_F(XmlDomTest, LoadsAndNavigates) {
  QzXmlDom::ClassObject dom;
  ATL::CComPtr<IXMLDOMDocument> document;
  ASSERT_EQ(S_OK, Make(document));
  const std::wstring path =
      Write("doc.xml", "<?xml version=\"1.0\"?>\n<root a=\"1\"><item n=\"x\">t &amp; u</item><item n=\"y\"/>"
                       "<!-- c --><other/></root>");
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(S_OK, Load(document, path, &ok));
  EXPECT_EQ(VARIANT_TRUE, ok);
  // Compares the whole log, so one load must leave exactly one entry.
  EXPECT_EQ((std::vector<std::string>{"load " + QzText::ToUtf8(path)}), QzControl::LogEntries("xmldom"));

  ATL::CComPtr<IXMLDOMElement> root;
  ASSERT_EQ(S_OK, document->get_documentElement(&root.p));
  ATL::CComBSTR name;
  ASSERT_EQ(S_OK, root->get_tagName(&name));
  EXPECT_EQ(std::wstring(L"root"), name.m_str);

  ATL::CComPtr<IXMLDOMNodeList> items;
  ASSERT_EQ(S_OK, root->selectNodes(ATL::CComBSTR(L"item"), &items.p));
  LONG length = 0;
  ASSERT_EQ(S_OK, items->get_length(&length));
  EXPECT_EQ(2, length);
  ATL::CComPtr<IXMLDOMNode> node;
  // With two items the valid indexes are 0 and 1, so index 2 is just past the end. It gives
  // S_FALSE and a null pointer, not an error, which also leaves node empty for the next call.
  EXPECT_EQ(S_FALSE, items->get_item(2, &node.p));
  EXPECT_EQ(nullptr, node.p);
  ASSERT_EQ(S_OK, items->get_item(0, &node.p));
  ATL::CComBSTR xml;
  ASSERT_EQ(S_OK, node->get_xml(&xml));
  // The text comes back as markup, so the ampersand is escaped again as in the file.
  EXPECT_EQ(std::wstring(L"<item n=\"x\">t &amp; u</item>"), xml.m_str);

  ATL::CComPtr<IXMLDOMElement> item;
  ASSERT_EQ(S_OK, node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&item.p)));
  ATL::CComVariant value;
  EXPECT_EQ(S_OK, item->getAttribute(ATL::CComBSTR(L"n"), &value));
  EXPECT_EQ(VT_BSTR, value.vt);
  EXPECT_EQ(std::wstring(L"x"), value.bstrVal);
  // Frees the string from the first call before the variant is reused as an output.
  value.Clear();
  // A missing attribute is reported as S_FALSE with VT_NULL, which callers can tell from an
  // attribute holding an empty string.
  EXPECT_EQ(S_FALSE, item->getAttribute(ATL::CComBSTR(L"N"), &value)) << "names are case-sensitive";
  EXPECT_EQ(VT_NULL, value.vt);

  // A text node is a node but not an element.
  ATL::CComPtr<IXMLDOMNode> text;
  ASSERT_EQ(S_OK, item->selectSingleNode(ATL::CComBSTR(L"text()"), &text.p));
  DOMNodeType type = NODE_INVALID;
  EXPECT_EQ(S_OK, text->get_nodeType(&type));
  EXPECT_EQ(NODE_TEXT, type);
  ATL::CComPtr<IXMLDOMElement> notElement;
  EXPECT_EQ(E_NOINTERFACE, text->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&notElement.p)));

  ATL::CComPtr<IXMLDOMNode> none;
  // Three outcomes are kept apart: a valid expression without a match is S_FALSE, a malformed one
  // is E_FAIL, and a valid one that selects an unsupported node kind is E_NOTIMPL.
  EXPECT_EQ(S_FALSE, root->selectSingleNode(ATL::CComBSTR(L"missing"), &none.p));
  EXPECT_EQ(nullptr, none.p);
  EXPECT_EQ(E_FAIL, root->selectSingleNode(ATL::CComBSTR(L"item[["), &none.p)) << "not an XPath expression";
  EXPECT_EQ(E_NOTIMPL, root->selectSingleNode(ATL::CComBSTR(L"@a"), &none.p)) << "attribute nodes are not served";

  // Nodes keep their tree after the document loads another file, and after it is gone.
  ASSERT_EQ(S_OK, Load(document, Write("other.xml", "<second/>"), &ok));
  // root still refers to the first file's tree here, although the document has since loaded
  // another and now loses its last reference from this test.
  document.Release();
  // Empties the holder first, since its address is passed as an output and the old string would
  // otherwise not be freed.
  xml.Empty();
  ASSERT_EQ(S_OK, root->get_xml(&xml));
  EXPECT_EQ(0u, std::wstring(xml.m_str).find(L"<root a=\"1\"><item"));
}

TEST_F(XmlDomTest, ALoadThatFailsLeavesTheDocumentEmptyWithItsParseError) {
  QzXmlDom::ClassObject dom;
  ATL::CComPtr<IXMLDOMDocument> document;
  ASSERT_EQ(S_OK, Make(document));
  struct Case {
    const char* what;
    std::string content;  // empty name: no file
    HRESULT code;
    LONG line, linepos;
  } cases[] = {
      {"missing file", "", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 0, 0},
      {"not closed", "<a>\n  <b>\n</a>", QzXmlDom::kErrNotWellFormed, 3, 3},
      {"DOCTYPE", "<?xml version=\"1.0\"?>\n<!DOCTYPE a><a/>", QzXmlDom::kErrDeclarationRefused, 2, 1},
      {"undeclared entity", "<a>&e;</a>", QzXmlDom::kErrUndeclaredEntity, 1, 4},
      {"bad UTF-8", "<a>\xC3</a>", QzXmlDom::kErrBadCharacter, 1, 4},
  };
  VARIANT_BOOL ok = VARIANT_TRUE;
  // Starts from a document that has a root, so the null root in the first case shows that a failed
  // load discards the previous tree.
  ASSERT_EQ(S_OK, Load(document, Write("good.xml", "<good/>"), &ok));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empty content selects a name that is never written; the other cases overwrite one file in
    // turn.
    const std::wstring path =
        c.content.empty() ? QzText::FromUtf8((folder_ / "absent.xml").string()) : Write("bad.xml", c.content);
    // A parse failure is a success code, S_FALSE, so FAILED() would not catch it; the flag and the
    // parse error carry the result.
    EXPECT_EQ(S_FALSE, Load(document, path, &ok));
    EXPECT_EQ(VARIANT_FALSE, ok);
    ATL::CComPtr<IXMLDOMElement> root;
    EXPECT_EQ(S_FALSE, document->get_documentElement(&root.p));
    EXPECT_EQ(nullptr, root.p);
    ATL::CComPtr<IXMLDOMParseError> error;
    ASSERT_EQ(S_OK, document->get_parseError(&error.p));
    LONG code = 0, line = -1, linepos = -1;
    error->get_errorCode(&code);
    EXPECT_EQ(c.code, code);
    ATL::CComBSTR reason;
    error->get_reason(&reason);
    EXPECT_NE(0u, reason.Length());
    // A missing file has no position to check. For the others, the -1 start values make an output
    // that was never written fail the comparison.
    if (c.line) {
      error->get_line(&line);
      error->get_linepos(&linepos);
      EXPECT_EQ(c.line, line);
      EXPECT_EQ(c.linepos, linepos);
    }
  }
  // An integer variant is rejected as an argument with E_INVALIDARG, unlike an unreadable path,
  // which gives S_FALSE and a parse error.
  EXPECT_EQ(E_INVALIDARG, document->load(ATL::CComVariant(3), &ok)) << "only a path";
}

// Each setting accepts only the value that matches the fixed behaviour and answers E_NOTIMPL to
// the opposite, so a caller asking for external resolution, validation or DTDs is told so instead
// of being ignored.
TEST_F(XmlDomTest, NeverResolvesNorValidatesNorReadsADtd) {
  QzXmlDom::ClassObject dom;
  ATL::CComPtr<IXMLDOMDocument> document;
  ASSERT_EQ(S_OK, Make(document));
  ATL::CComPtr<IXMLDOMDocument2> document2;
  ASSERT_EQ(S_OK, document->QueryInterface(IID_IXMLDOMDocument2, reinterpret_cast<void**>(&document2.p)));
  EXPECT_EQ(S_OK, document->put_resolveExternals(VARIANT_FALSE));
  EXPECT_EQ(E_NOTIMPL, document->put_resolveExternals(VARIANT_TRUE));
  EXPECT_EQ(S_OK, document->put_validateOnParse(VARIANT_FALSE));
  EXPECT_EQ(E_NOTIMPL, document->put_validateOnParse(VARIANT_TRUE));
  EXPECT_EQ(S_OK, document2->setProperty(ATL::CComBSTR(L"ProhibitDTD"), ATL::CComVariant(true)));
  EXPECT_EQ(E_NOTIMPL, document2->setProperty(ATL::CComBSTR(L"ProhibitDTD"), ATL::CComVariant(false)));
  // This property name gets E_INVALIDARG, whereas a refused value of ProhibitDTD gets E_NOTIMPL.
  EXPECT_EQ(E_INVALIDARG, document2->setProperty(ATL::CComBSTR(L"SelectionNamespaces"), ATL::CComVariant(L"")));
  ATL::CComVariant prohibited;
  // Read after the attempt to set it to false, so it also shows that the refused call changed
  // nothing.
  EXPECT_EQ(S_OK, document2->getProperty(ATL::CComBSTR(L"ProhibitDTD"), &prohibited));
  EXPECT_EQ(VT_BOOL, prohibited.vt);
  EXPECT_EQ(VARIANT_TRUE, prohibited.boolVal);
}

}  // namespace
