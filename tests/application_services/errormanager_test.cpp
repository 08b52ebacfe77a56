// The error manager over the pending message list, its message sections, its lifetime with the
// Application, early-bound and late-bound by name.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apiobject.h"
#include "qztest_byname.h"
#include "qzcontrol.h"
#include "qzerrormanager.h"
#include "qzmessagesection.h"
#include "qztest_application.h"
#include "qztest_uipvtfactory.h"
#include "qztest_xml.h"
#include "qztext.h"
#include "utxmessage.h"
#include "utxversioninfo.h"

namespace {

// The pending list as text: "E:text", "W:text", "N:text" (neither), "|" (a separator), children in
// braces.
std::string Shape(const UTxMessage::List& list) {
  // An outer message with two children reads "E:outer{W:a W:inner}". The braces nest as deep as
  // the messages do, so one string compare covers order, kind and nesting.
  std::string out;
  for (const UTxMessage* m : list) {
    if (!out.empty()) out += " ";
    // A separator has no text to print and ends its turn here, before its result is looked at.
    if (m->IsSeparator()) {
      out += "|";
      continue;
    }
    // Error is asked first, then warning; whatever is left is shown as "N", so no message
    // disappears from the text.
    out += m->GetResult().IsError() ? "E:" : m->GetResult().IsWarning() ? "W:" : "N:";
    out += QzText::ToUtf8(m->GetString(true));
    if (m->GetChildren()) {
      out += '{';
      out += Shape(*m->GetChildren());
      out += '}';
    }
  }
  return out;
}
// The pending list is reached through a static function, so it does not belong to a particular
// error manager.
std::string Shape() { return Shape(UTxMessage::GetPending()); }

// The XML read back in the same notation (attribute "Message" only, which the check requires).
std::string Shape(const QzTest::XmlElement& parent) {
  // Separators and messages that are neither error nor warning have no counterpart here, so this
  // text can be shorter than the one made from the pending list.
  std::string out;
  for (const QzTest::XmlElement& e : parent.children) {
    if (!out.empty()) out += " ";
    // A failed expectation does not stop the walk. Another element name is reported and then
    // printed as "W:".
    EXPECT_TRUE(e.name == L"Error" || e.name == L"Warning");
    EXPECT_EQ(e.attributes.size(), 1u);
    const std::wstring* text = e.Attribute(L"Message");
    out += e.name == L"Error" ? "E:" : "W:";
    // A missing attribute becomes "?", which no expected shape contains, instead of a null
    // dereference.
    out += text ? QzText::ToUtf8(*text) : std::string("?");
    if (!e.children.empty()) {
      out += '{';
      out += Shape(e);
      out += '}';
    }
  }
  return out;
}

UTxResult Result(char kind) {
  // Lives until the function returns, so it covers the construction of the result in whichever
  // case is taken.
  UTxResultSuspendUserMessages quiet;
  switch (kind) {
    case 'E': return UTxResult(UTxError{L"test", 0xE0000005, 1});
    case 'W': return UTxResult(UTxWarning{L"test", 0xA0000005, 1});
    // Also taken for a letter that is not listed, so a mistyped kind gives an information and not
    // a failure.
    default: return UTxResult(0x40000005);  // an information: neither error nor warning
  }
}

class ErrorManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list is shared by the whole process, and messages left by an earlier test would change
    // what is reported here.
    UTxMessage::DeletePending();
    ASSERT_EQ(QzCreateApiObject<CQzErrorManager>(&manager, nullptr), S_OK);
  }
  void TearDown() override {
    // The pointer stays null when SetUp could not create the object.
    if (manager) manager->Release();
    UTxMessage::DeletePending();
  }

  ErrorManager* manager = nullptr;
};

// Passes the length explicitly, so the BSTR gets exactly the characters of the string and does not
// end at an embedded null.
CComBSTR Bstr(const std::wstring& s) { return CComBSTR(static_cast<int>(s.size()), s.data()); }

}  // namespace

// Pending lists built by hand (errors, warnings, neither, separators, nested children) and what the
// error manager reports of each.
TEST_F(ErrorManagerTest, ReportsOverPendingLists) {
  // Sections left open while the list is read; DeletePending takes their separators.
  std::vector<std::unique_ptr<UTxResultMessageParent>> open;
  // Constructing the parent opens a section and puts a separator into the pending list. Holding it
  // in the vector keeps the section open beyond the build step, until the getters have been
  // called.
  auto leaveOpen = [&open] { open.push_back(std::make_unique<UTxResultMessageParent>()); };
  struct Case {
    const char* what;
    std::function<void()> build;
    VARIANT_BOOL errors, warnings, active;
    // This follows the last top-level message down to its last child, so it can name a message
    // that the XML leaves out.
    const wchar_t* last;  // null: none
    const char* xml;      // the read-back shape
  } cases[] = {
      {"empty", [] {}, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, nullptr, ""},
      {"an error and a warning",
       [] {
         // The returned pointer is not kept: the message is found again through the pending list.
         UTxMessage::Construct(L"e", Result('E'));
         UTxMessage::Construct(L"w", Result('W'));
       },
       VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE, L"w", "E:e W:w"},
      {"neither is skipped with its children",
       [] {
         // Constructed before the parent, so it lies outside the section and stays at the top
         // level.
         UTxMessage::Construct(L"w", Result('W'));
         UTxResultMessageParent parent;
         UTxMessage::Construct(L"hidden child", Result('E'));
         UTxMessage::Construct(L"info", Result('N'));
         // The last message of the section, "info", takes the earlier one as its child. Being
         // neither error nor warning, it drops out of the XML together with that child, but the
         // last message is still "hidden child".
         parent.AdoptMessages(Result('N'));
       },
       VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, L"hidden child", "W:w"},
      {"only top-level messages count",
       [] {
         UTxResultMessageParent parent;
         UTxMessage::Construct(L"inner error", Result('E'));
         UTxMessage::Construct(L"summary", Result('W'));
         // The error is now below a warning. HasErrors looks at the top level only and says false,
         // while the XML still shows the nested error.
         parent.AdoptMessages(Result('W'));
       },
       VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, L"inner error", "W:summary{E:inner error}"},
      {"nested at depth: the deepest last child",
       [] {
         UTxResultMessageParent outer;
         UTxMessage::Construct(L"a", Result('W'));
         {
           UTxResultMessageParent inner;
           UTxMessage::Construct(L"b", Result('E'));
           UTxMessage::Construct(L"c", Result('E'));
           UTxMessage::Construct(L"inner", Result('W'));
           // Must come before "outer" is added: "inner" takes b and c here and becomes an ordinary
           // message of the outer section.
           inner.AdoptMessages(Result('W'));
         }
         UTxMessage::Construct(L"outer", Result('E'));
         // "outer" takes a and inner. The last message is then found by going from outer to its
         // last child inner, and from there to its last child c.
         outer.AdoptMessages(Result('E'));
       },
       VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, L"c", "E:outer{W:a W:inner{E:b E:c}}"},
      {"an open section: separators skipped",
       [&] {
         UTxMessage::Construct(L"before", Result('E'));
         // The separator now lies between "before" and "in". Both still count as top-level
         // messages, because an open section has not nested anything yet.
         leaveOpen();
         UTxMessage::Construct(L"in", Result('W'));
       },
       VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE, L"in", "E:before W:in"},
      {"separators only", [&] { leaveOpen(); }, VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE, nullptr,
       ""},
      {"a trailing separator is walked past",
       [&] {
         UTxMessage::Construct(L"x", Result('W'));
         // The last entry of the list is now a separator with no text, so the search for the last
         // message has to go back to "x".
         leaveOpen();
       },
       VARIANT_FALSE, VARIANT_TRUE, VARIANT_TRUE, L"x", "W:x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Besides the messages this takes away the separator of a section that the row before left
    // open.
    UTxMessage::DeletePending();
    c.build();
    // Neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that returned S_OK without
    // writing would be noticed.
    VARIANT_BOOL b = 7;
    EXPECT_EQ(manager->get_HasErrors(&b), S_OK);
    EXPECT_EQ(b, c.errors);
    EXPECT_EQ(manager->get_HasWarnings(&b), S_OK);
    EXPECT_EQ(b, c.warnings);
    EXPECT_EQ(manager->get_IsMessageSectionActive(&b), S_OK);
    EXPECT_EQ(b, c.active);
    CComBSTR last;
    EXPECT_EQ(manager->get_LastMessage(&last), S_OK);
    if (c.last) {
      EXPECT_STREQ(last, c.last);
    } else {
      // Having no message is a success with a null BSTR, not an error and not an empty string.
      EXPECT_EQ(static_cast<BSTR>(last), nullptr);
    }
    CComBSTR xml;
    ASSERT_EQ(manager->get_MessagesXml(&xml), S_OK);
    // The view uses the length of the BSTR, so characters beyond an embedded null would reach the
    // reader too.
    const QzTest::XmlReadResult read = QzTest::ReadXml(std::wstring_view(xml, xml.Length()));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.root.name, L"ErrorsAndWarnings");
    EXPECT_TRUE(read.root.attributes.empty());
    EXPECT_EQ(Shape(read.root), c.xml);
  }
  // Late-bound by name over the last list.
  CComVariant v;
  // The list still holds the last row, one warning "x" and a trailing separator; the values below
  // come from it.
  EXPECT_EQ(QzTest::ByName(manager, L"HasErrors", DISPATCH_PROPERTYGET, {}, &v), S_OK);
  EXPECT_EQ(v.vt, VT_BOOL);
  EXPECT_EQ(v.boolVal, VARIANT_FALSE);
  // Releases the previous value before the variant is used for the next result.
  v.Clear();
  EXPECT_EQ(QzTest::ByName(manager, L"LastMessage", DISPATCH_PROPERTYGET, {}, &v), S_OK);
  EXPECT_STREQ(v.bstrVal, L"x");
  v.Clear();
  // All in lower case, since names are to be found without regard to case.
  EXPECT_EQ(QzTest::ByName(manager, L"messagesxml", DISPATCH_PROPERTYGET, {}, &v), S_OK);
  EXPECT_STREQ(v.bstrVal, L"<ErrorsAndWarnings><Warning Message=\"x\"/></ErrorsAndWarnings>");
}

TEST_F(ErrorManagerTest, AddMessageTextsComeBackExactly) {
  // The log is checked at the end of this part, so entries from earlier tests must be gone.
  QzControl::ClearLog("user-messages");
  VARIANT none;
  VariantInit(&none);
  EXPECT_EQ(manager->AddMessage(nullptr, VARIANT_TRUE, none), E_INVALIDARG);
  EXPECT_EQ(manager->AddMessage(CComBSTR(L""), VARIANT_TRUE, none), E_INVALIDARG);
  // A refused text leaves no trace in the list, not even an empty message.
  EXPECT_TRUE(UTxMessage::GetPending().empty());

  // These are texts that XML or message formatting could alter: markup characters, quotes, and
  // tabs and line breaks, which a parser turns into spaces in an attribute unless they are written
  // as references. "bell" and "end" are joined from two literals because the e would otherwise be
  // read as a third hex digit of \x07.
  const std::wstring texts[] = {
      L"a & b < c > d \"quoted\" 'single'",
      L"tab\there\nnew line\rreturn",
      std::wstring(L"bell\x07") + L"end",
      L"smile \U0001F600 and \u00e4\u00df",
      L"%1 stays as it is",
  };
  for (const std::wstring& t : texts) EXPECT_EQ(manager->AddMessage(Bstr(t), VARIANT_FALSE, none), S_OK);
  // Any value will do as the context; the call has to succeed with a filled variant as well as
  // with an empty one.
  CComVariant context(42L);
  EXPECT_EQ(manager->AddMessage(CComBSTR(L"last"), VARIANT_TRUE, context), S_OK);

  CComBSTR xml;
  ASSERT_EQ(manager->get_MessagesXml(&xml), S_OK);
  const QzTest::XmlReadResult read = QzTest::ReadXml(std::wstring_view(xml, xml.Length()));
  ASSERT_TRUE(read.ok) << read.error;
  // One more than the texts, for the message "last" added as an error.
  ASSERT_EQ(read.root.children.size(), std::size(texts) + 1);
  for (size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(read.root.children[i].name, L"Warning");
    // Only the bell character is replaced, one for one; everything else, the surrogate pair
    // included, has to come back unchanged.
    std::wstring expected = texts[i];
    for (wchar_t& ch : expected)
      if (ch == 0x07) ch = 0xFFFD;  // a character XML cannot hold
    EXPECT_EQ(*read.root.children[i].Attribute(L"Message"), expected) << i;
  }
  EXPECT_EQ(read.root.children.back().name, L"Error");
  CComBSTR last;
  EXPECT_EQ(manager->get_LastMessage(&last), S_OK);
  EXPECT_STREQ(last, L"last");

  // The results were built inside the suspending scope: nothing was shown to the user.
  EXPECT_TRUE(QzControl::LogEntries("user-messages").empty());
  // The records of the added messages.
  const UTxResult& error = UTxMessage::GetPending().back()->GetResult();
  EXPECT_EQ(error.Code(), 0xE0000000u);
  EXPECT_EQ(error.Source(), L"QzErrorManager");
  EXPECT_EQ(error.Line(), 79);
  const UTxResult& warning = UTxMessage::GetPending().front()->GetResult();
  EXPECT_EQ(warning.Code(), 0xA0000000u);
  // Differs from the line of the error above, so the two kinds of result are built at separate
  // places.
  EXPECT_EQ(warning.Line(), 81);

  // Late-bound, with the optional context left out.
  EXPECT_EQ(QzTest::ByName(manager, L"AddMessage", DISPATCH_METHOD, {CComVariant(L"by name"), CComVariant(true)}),
            S_OK);
  // The list is read directly, which shows that the late-bound text and flag arrived in the right
  // order.
  EXPECT_EQ(UTxMessage::GetPending().back()->GetString(true), L"by name");
  EXPECT_TRUE(UTxMessage::GetPending().back()->GetResult().IsError());
  EXPECT_TRUE(FAILED(QzTest::ByName(manager, L"AddMessage", DISPATCH_METHOD, {CComVariant(L""), CComVariant(true)})));
}

TEST_F(ErrorManagerTest, ClearAndNullOuts) {
  VARIANT none;
  VariantInit(&none);
  // An error is put in first, so that the false expected below is the work of Clear.
  manager->AddMessage(CComBSTR(L"x"), VARIANT_TRUE, none);
  EXPECT_EQ(manager->Clear(), S_OK);
  VARIANT_BOOL b = 7;
  manager->get_HasErrors(&b);
  EXPECT_EQ(b, VARIANT_FALSE);
  CComBSTR last;
  EXPECT_EQ(manager->get_LastMessage(&last), S_OK);
  EXPECT_EQ(static_cast<BSTR>(last), nullptr);

  EXPECT_EQ(manager->get_HasErrors(nullptr), E_INVALIDARG);
  EXPECT_EQ(manager->get_HasWarnings(nullptr), E_INVALIDARG);
  EXPECT_EQ(manager->get_IsMessageSectionActive(nullptr), E_INVALIDARG);
  EXPECT_EQ(manager->get_LastMessage(nullptr), E_INVALIDARG);
  EXPECT_EQ(manager->get_MessagesXml(nullptr), E_INVALIDARG);
  // The pointer is refused before a section is started, so the list gets no separator.
  EXPECT_EQ(manager->StartMessageSection(nullptr), E_INVALIDARG);
  EXPECT_EQ(manager->get_Type(nullptr), E_INVALIDARG);
  ObjectTypeEnum type{};
  EXPECT_EQ(manager->get_Type(&type), S_OK);
  EXPECT_EQ(type, 0x03015C00);

  QzControl::FailNext("SysAllocString", 1, 0);
  // A default-constructed CComBSTR allocates nothing, so the armed failure is left for the getter.
  CComBSTR xml;
  EXPECT_EQ(manager->get_MessagesXml(&xml), E_OUTOFMEMORY);
  // On failure the out parameter is null, so a caller has nothing to free.
  EXPECT_EQ(static_cast<BSTR>(xml), nullptr);
}

TEST_F(ErrorManagerTest, DelegateToUserInterfacePassesItsValuesThrough) {
  // Runs before the factory is installed, and so shows the answer when no user interface is there
  // to take the call.
  EXPECT_EQ(manager->DelegateToUserInterface(0x1234, 2, -3, 0), E_NOTIMPL);  // headless
  QzTest::RecordingUIPvtFactory factory;
  factory.Install();
  // The number selects the call whose result is set; the same number opens the recorded text
  // below.
  factory.SetResult(47, static_cast<HRESULT>(0x80041234));
  // The first value needs more than 32 bits, and the -1 is recorded with 64 bits set. Passing
  // either through a 32-bit type on the way would change the recorded text.
  EXPECT_EQ(manager->DelegateToUserInterface(0x7FFF00001234LL, 2, -3, -1), static_cast<HRESULT>(0x80041234));
  EXPECT_EQ(factory.CallTexts(),
            (std::vector<std::string>{"47 DelegateToUserInterface(0x7fff00001234, 2, -3, 0xffffffffffffffff)"}));
  // The factory is a local object, so it must be taken out before it goes out of scope.
  factory.Uninstall();
}

// Message sections as sequences of steps over one error manager. Steps:
//   start | add E|W <text> | close E|W <text, - for empty> | abort | end | pop (release the newest
//   section) | errors, warnings (the newest section's) | active, mgr-errors (the manager's) |
//   clear | release-manager
// Each step may end in "=<expected>": an HRESULT name or T/F for a Boolean (the result S_OK).
TEST(MessageSectionSequences, Table) {
  struct Case {
    const char* what;
    // A refused close leaves its section open: after "close E -" the section is still active and
    // still has error a, and the next close succeeds. An abort removes only what was added since
    // the start, so "kept" survives, and a second abort fails.
    const char* steps;
    // In the nested row the inner section sees warning b but not error a, which was added before
    // it started. Closing it gives W:inner{W:b}, and the outer close then puts both E:a and that
    // message below E:outer.
    const char* shape;  // the pending list afterwards
  } cases[] = {
      {"close with an empty text, then with a text",
       "start; add E a; close E - =E_INVALIDARG; active =T; errors =T; close W sum; active =F", "W:sum{E:a}"},
      {"abort, then HasErrors", "start; add E a; add W b; abort; errors =E_FAIL; warnings =E_FAIL; close E x =E_FAIL",
       ""},
      {"abort keeps what came before", "add W kept; start; add E a; abort =S_OK; abort =E_FAIL", "W:kept"},
      {"end twice leaves the messages", "start; add E a; end; end; errors =E_FAIL; active =F", "E:a"},
      {"clear refused while open", "add W a; start; add E b; clear =E_FAIL; end; clear", ""},
      {"two nested sections closed in order",
       "start; add E a; start; add W b; warnings =T; errors =F; close W inner; pop; active =T; close E outer; active =F",
       "E:outer{E:a W:inner{W:b}}"},
      {"a section outliving its error manager's release", "start; release-manager; errors =F; close E sum",
       "E:sum"},
      {"ending by release", "start; add E a; pop; active =F", "E:a"},
      {"an empty section closed", "start; close W sum", "W:sum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UTxMessage::DeletePending();
    ErrorManager* manager = nullptr;
    ASSERT_EQ(QzCreateApiObject<CQzErrorManager>(&manager, nullptr), S_OK);
    // Each entry holds one reference. The newest section is last, and steps on a section work on
    // that one.
    std::vector<MessageSection*> sections;
    VARIANT none;
    VariantInit(&none);
    std::stringstream all(c.steps);
    std::string step;
    while (std::getline(all, step, ';')) {
      // Removes the blank after the semicolon. A step made of blanks only becomes empty and ends
      // at the unknown step below.
      step.erase(0, step.find_first_not_of(' '));
      std::string expected = "S_OK";
      // "close E - =E_INVALIDARG" is split into the step "close E -" and the expected
      // "E_INVALIDARG". The blank before the sign is part of the search, so it does not stay
      // behind in the text.
      if (size_t eq = step.find(" ="); eq != std::string::npos) {
        expected = step.substr(eq + 2);
        step.resize(eq);
      }
      SCOPED_TRACE(step);
      std::istringstream words(step);
      std::string op, kind, text;
      // For "add E a" this reads "add" and "E"; the rest of the line, " a", becomes the text once
      // its blank is removed. A text may therefore contain blanks itself.
      words >> op >> kind;
      std::getline(words, text);
      text.erase(0, text.find_first_not_of(' '));
      if (kind == "-") kind.clear();
      // The dash is needed because an empty text could not be written in a step.
      if (text == "-") text.clear();
      HRESULT hr = S_OK;
      VARIANT_BOOL b = 7;
      bool boolean = false;
      const CComBSTR bstr(QzText::FromUtf8(text).c_str());
      if (op == "start") {
        MessageSection* s = nullptr;
        hr = manager->StartMessageSection(&s);
        // Takes over the reference from StartMessageSection, which a later pop or the end of the
        // row releases.
        if (s) sections.push_back(s);
      } else if (op == "add") {
        hr = manager->AddMessage(bstr, kind == "E" ? VARIANT_TRUE : VARIANT_FALSE, none);
      } else if (op == "close") {
        hr = sections.back()->Close(bstr, kind == "E" ? VARIANT_TRUE : VARIANT_FALSE, none);
      } else if (op == "abort") {
        hr = sections.back()->Abort();
      } else if (op == "end") {
        hr = sections.back()->End();
      } else if (op == "pop") {
        // Releasing the last reference to an open section ends it: the row "ending by release"
        // expects no active section, with the message kept.
        sections.back()->Release();
        sections.pop_back();
      } else if (op == "errors" || op == "warnings") {
        hr = op == "errors" ? sections.back()->get_HasErrors(&b) : sections.back()->get_HasWarnings(&b);
        boolean = true;
      } else if (op == "active") {
        hr = manager->get_IsMessageSectionActive(&b);
        boolean = true;
      } else if (op == "clear") {
        hr = manager->Clear();
      } else if (op == "release-manager") {
        manager->Release();
        // Cleared so that the end of the row does not release it again. Later steps of such a row
        // may use only the section, which has to go on working by itself.
        manager = nullptr;
      } else {
        // Leaves the whole test, so a misspelt step cannot pass unnoticed.
        FAIL() << "unknown step";
      }
      if (expected == "T" || expected == "F") {
        // T and F make sense only after a step that filled the Boolean; otherwise the untouched 7
        // would be compared.
        ASSERT_TRUE(boolean);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(b, expected == "T" ? VARIANT_TRUE : VARIANT_FALSE);
      } else {
        // A name that is not listed turns into E_UNEXPECTED, so a misspelt expectation fails
        // instead of counting as S_OK.
        const HRESULT want = expected == "S_OK"           ? S_OK
                             : expected == "E_FAIL"       ? E_FAIL
                             : expected == "E_INVALIDARG" ? E_INVALIDARG
                                                          : E_UNEXPECTED;
        EXPECT_EQ(hr, want);
      }
    }
    // Compared while the remaining sections are still held, then again after they are released.
    EXPECT_EQ(Shape(), c.shape);
    for (MessageSection* s : sections) s->Release();
    if (manager) manager->Release();
    EXPECT_EQ(Shape(), c.shape);  // releasing ended sections changes nothing
  }
  UTxMessage::DeletePending();
}

TEST(MessageSectionObject, ParentTypeAndLateBoundCalls) {
  UTxMessage::DeletePending();
  CComPtr<ErrorManager> manager;
  {
    ErrorManager* made = nullptr;
    ASSERT_EQ(QzCreateApiObject<CQzErrorManager>(&made, nullptr), S_OK);
    // Attach takes over the reference that the creation returned; an assignment would add another
    // one and keep the object alive.
    manager.Attach(made);
  }
  CComVariant v;
  ASSERT_EQ(QzTest::ByName(manager, L"StartMessageSection", DISPATCH_METHOD, {}, &v), S_OK);
  ASSERT_EQ(v.vt, VT_DISPATCH);
  // The variant holds a plain IDispatch. The typed pointer adds its own reference, so the section
  // lives until both are gone.
  CComQIPtr<MessageSection> section(v.pdispVal);
  ASSERT_TRUE(section);
  CComPtr<ErrorManager> parent;
  EXPECT_EQ(section->get_Parent(&parent), S_OK);
  // The parent is the very object that started the section, not a second manager over the same
  // list.
  EXPECT_EQ(static_cast<ErrorManager*>(parent), static_cast<ErrorManager*>(manager));
  ObjectTypeEnum type{};
  EXPECT_EQ(section->get_Type(&type), S_OK);
  EXPECT_EQ(type, 0x03015D00);
  EXPECT_EQ(manager->AddMessage(CComBSTR(L"inside"), VARIANT_FALSE, CComVariant()), S_OK);
  CComVariant has;
  EXPECT_EQ(QzTest::ByName(section, L"HasWarnings", DISPATCH_PROPERTYGET, {}, &has), S_OK);
  EXPECT_EQ(has.boolVal, VARIANT_TRUE);
  EXPECT_EQ(QzTest::ByName(section, L"Close", DISPATCH_METHOD, {CComVariant(L"done"), CComVariant(false)}), S_OK);
  EXPECT_EQ(Shape(), "W:done{W:inside}");
  // Closing has ended the section, so there is nothing left to abort.
  EXPECT_TRUE(FAILED(QzTest::ByName(section, L"Abort", DISPATCH_METHOD, {})));
  // Ending is allowed again after a close and changes nothing, unlike Abort, which fails.
  EXPECT_EQ(QzTest::ByName(section, L"End", DISPATCH_METHOD, {}), S_OK);
  UTxMessage::DeletePending();
}

// The lifetime rule with the Application: the error manager lives as long as clients hold it,
// keeps the Application alive meanwhile, and the next request makes a new one over the same list.
class ErrorManagerLifetime : public ::testing::Test {
 protected:
  void SetUp() override {
    UTxMessage::DeletePending();
    server = QzTest::TestApplication::Create();
    ASSERT_NE(server, nullptr);
  }
  void TearDown() override {
    // Null when a test has already given up its own reference.
    if (server) server->Release();
    UTxMessage::DeletePending();
  }
  // Counts the living error managers in the process, so the numbers below assume that no earlier
  // test left one behind.
  static ULONG LiveManagers() { return XDispatchStatics<ErrorManager>::liveInstances; }
  ULONG AppCount() { return QzTest::TestApplication::From(server)->PrivateRefCount(); }

  TalmarisServerObject* server = nullptr;
};

TEST_F(ErrorManagerLifetime, ANewObjectReportsTheSamePendingMessages) {
  ErrorManager* first = nullptr;
  ASSERT_EQ(server->get_ErrorManager(&first), S_OK);
  EXPECT_EQ(LiveManagers(), 1u);
  EXPECT_EQ(AppCount(), 2u);  // the client's and the error manager's
  ErrorManager* again = nullptr;
  ASSERT_EQ(server->get_ErrorManager(&again), S_OK);
  EXPECT_EQ(again, first);
  // The second request returned the existing object and added a reference to it. The manager holds
  // the Application just once, however many clients share it.
  EXPECT_EQ(AppCount(), 2u);
  again->Release();
  EXPECT_EQ(first->AddMessage(CComBSTR(L"kept"), VARIANT_TRUE, CComVariant()), S_OK);

  first->Release();
  EXPECT_EQ(LiveManagers(), 0u);  // destroyed, once
  EXPECT_EQ(AppCount(), 1u);

  ErrorManager* second = nullptr;
  ASSERT_EQ(server->get_ErrorManager(&second), S_OK);
  // The count is checked, not the address: a freed address can be given out again, so comparing
  // with first would prove nothing.
  EXPECT_EQ(LiveManagers(), 1u);
  VARIANT_BOOL b = VARIANT_FALSE;
  // The error was added through the first object. It is still reported because the messages are in
  // the pending list and not in the manager.
  EXPECT_EQ(second->get_HasErrors(&b), S_OK);
  EXPECT_EQ(b, VARIANT_TRUE);
  CComBSTR last;
  EXPECT_EQ(second->get_LastMessage(&last), S_OK);
  EXPECT_STREQ(last, L"kept");
  second->Release();
  EXPECT_EQ(LiveManagers(), 0u);

  // Late-bound by name through the server interface.
  CComVariant v;
  ASSERT_EQ(QzTest::ByName(server, L"ErrorManager", DISPATCH_PROPERTYGET, {}, &v), S_OK);
  ASSERT_EQ(v.vt, VT_DISPATCH);
  EXPECT_EQ(LiveManagers(), 1u);
  CComVariant has;
  EXPECT_EQ(QzTest::ByName(v.pdispVal, L"HasErrors", DISPATCH_PROPERTYGET, {}, &has), S_OK);
  EXPECT_EQ(has.boolVal, VARIANT_TRUE);
  // The variant held the only reference, so clearing it destroys the manager.
  v.Clear();
  EXPECT_EQ(LiveManagers(), 0u);
}

TEST_F(ErrorManagerLifetime, AHeldErrorManagerKeepsTheApplicationAlive) {
  // Taken while the Application exists, so the count at the end has to be lower and not merely
  // equal.
  const int64_t objects = QzControl::Live("api.objects");
  ErrorManager* manager = nullptr;
  ASSERT_EQ(server->get_ErrorManager(&manager), S_OK);
  server->Release();
  // Keeps TearDown from releasing the server a second time.
  server = nullptr;
  CComPtr<IDispatch> application;
  EXPECT_EQ(manager->get_Application(&application), S_OK);  // still registered: still alive
  EXPECT_NE(application, nullptr);
  // The getter gave out a reference of its own. Keeping it would hold the Application alive and
  // defeat the check at the end.
  application.Release();
  MessageSection* section = nullptr;
  ASSERT_EQ(manager->StartMessageSection(&section), S_OK);
  manager->Release();  // the section still holds it, and it the Application
  // The chain is now section, manager, Application, and the test holds only the section.
  EXPECT_EQ(LiveManagers(), 1u);
  // Closing still works although no client holds the manager any more.
  EXPECT_EQ(section->Close(CComBSTR(L"summary"), VARIANT_FALSE, CComVariant()), S_OK);
  // The last link goes, and with it the manager and then the Application.
  section->Release();
  EXPECT_EQ(LiveManagers(), 0u);
  IDispatch* gone = nullptr;
  EXPECT_EQ(QzUtil::GetApplication(&gone), E_FAIL);  // the Application went with its last holder
  EXPECT_LT(QzControl::Live("api.objects"), objects);
  // The summary outlives all these objects, because the pending list does not depend on the
  // Application.
  EXPECT_EQ(Shape(), "W:summary");
}

TEST(LanguageToolsGetter, TheApplicationKeepsOneAndHandsItOut) {
  TalmarisServerObject* server = QzTest::TestApplication::Create();
  ASSERT_NE(server, nullptr);
  CComPtr<LanguageTools> a, b;
  ASSERT_EQ(server->get_LanguageTools(&a), S_OK);
  ASSERT_EQ(server->get_LanguageTools(&b), S_OK);
  // Both pointers lead to one object, so the getter does not create a new one for a second
  // request.
  EXPECT_EQ(static_cast<LanguageTools*>(a), static_cast<LanguageTools*>(b));
  CComPtr<IDispatch> application;
  EXPECT_EQ(a->get_Parent(&application), S_OK);
  CComVariant v;
  EXPECT_EQ(QzTest::ByName(server, L"LanguageTools", DISPATCH_PROPERTYGET, {}, &v), S_OK);
  EXPECT_EQ(v.vt, VT_DISPATCH);
  // Everything obtained from the server is released before the server itself, so the test's
  // references are all gone at the end.
  application.Release();
  a.Release();
  b.Release();
  v.Clear();
  server->Release();
}

TEST(SoftwareVersionGetter, ANewObjectOnEveryCallDescribingTheRunningSoftware) {
  TalmarisServerObject* server = QzTest::TestApplication::Create();
  ASSERT_NE(server, nullptr);
  CComPtr<SoftwareVersion> a, b;
  ASSERT_EQ(server->get_SoftwareVersion(&a), S_OK);
  ASSERT_EQ(server->get_SoftwareVersion(&b), S_OK);
  // Both objects are held at this point, so different addresses do prove two objects.
  EXPECT_NE(static_cast<SoftwareVersion*>(a), static_cast<SoftwareVersion*>(b));
  // Starts as true, so the false expected below must have been written by the getter.
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(a->get_CreatorFlag(&flag), S_OK);  // the Application's creator flag: given, false
  EXPECT_EQ(flag, VARIANT_FALSE);
  LONG major = -1;
  EXPECT_EQ(a->get_MajorVersion(&major), S_OK);
  // Compared with the running software's own version information, so the test needs no change when
  // the version does.
  EXPECT_EQ(major, static_cast<LONG>(UTxVersionInfo::Software(false).MajorRelease()));
  EXPECT_EQ(server->get_SoftwareVersion(nullptr), E_INVALIDARG);
  CComVariant v;
  EXPECT_EQ(QzTest::ByName(server, L"SoftwareVersion", DISPATCH_PROPERTYGET, {}, &v), S_OK);
  ASSERT_EQ(v.vt, VT_DISPATCH);
  CComVariant label;
  EXPECT_EQ(QzTest::ByName(v.pdispVal, L"VersionLabel", DISPATCH_PROPERTYGET, {}, &label), S_OK);
  // The late-bound object describes the same software as the two early-bound ones.
  EXPECT_STREQ(label.bstrVal, UTxVersionInfo::Software(false).VersionInfoLabel().c_str());
  a.Release();
  b.Release();
  v.Clear();
  server->Release();
}
