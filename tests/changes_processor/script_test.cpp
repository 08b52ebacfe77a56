// The whole flow as a script drives it: every call by name through IDispatch, and a sink that knows
// its events only by the names the processor's class information gives their DISPIDs.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <map>

#include "processor_fixture.h"
#include "qztest_advise.h"
#include "qztest_byname.h"

namespace QzChangeTest {
namespace {

using QzTest::ByName;

// The returned pointer is borrowed from holder, which owns the reference, so it is good only as
// long as holder lives and is not overwritten. If the property is not an object the result is
// null.
IDispatch* Get(IDispatch* object, const wchar_t* name, ATL::CComVariant& holder) {
  EXPECT_EQ(S_OK, ByName(object, name, DISPATCH_PROPERTYGET, {}, &holder));
  EXPECT_EQ(VT_DISPATCH, holder.vt);
  return holder.vt == VT_DISPATCH ? holder.pdispVal : nullptr;
}

// A script's event sink: it learns the event names of its source from the source's class
// information, and runs the handler of the name it is called by.
class ScriptSink : public QzTest::FakeObject<IDispatch> {
 public:
  ScriptSink() : FakeObject<IDispatch>({DIID_ChangeProcessorSink}) {}
  // Keyed by event name. An event without a handler is still recorded in called and answered with
  // S_OK.
  std::map<std::wstring, std::function<void(DISPPARAMS*)>> handlers;
  std::vector<std::wstring> called;

  // Reads the names of the source interface's members from the object's coclass.
  bool Learn(IUnknown* source) {
    ATL::CComQIPtr<IProvideClassInfo> provider(source);
    ATL::CComPtr<ITypeInfo> coclass;
    if (!provider || FAILED(provider->GetClassInfo(&coclass))) return false;
    TYPEATTR* attr = nullptr;
    if (FAILED(coclass->GetTypeAttr(&attr))) return false;
    // Copied out first, because attr may not be used after ReleaseTypeAttr.
    const UINT count = attr->cImplTypes;
    coclass->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < count; ++i) {
      INT flags = 0;
      coclass->GetImplTypeFlags(i, &flags);
      // A coclass lists the interfaces it implements and those it calls on its listeners; the
      // source flag marks the latter, and only their members are events.
      if (!(flags & IMPLTYPEFLAG_FSOURCE)) continue;
      HREFTYPE ref = 0;
      ATL::CComPtr<ITypeInfo> events;
      if (FAILED(coclass->GetRefTypeOfImplType(i, &ref)) || FAILED(coclass->GetRefTypeInfo(ref, &events))) return false;
      TYPEATTR* eventsAttr = nullptr;
      events->GetTypeAttr(&eventsAttr);
      for (UINT f = 0; f < eventsAttr->cFuncs; ++f) {
        FUNCDESC* desc = nullptr;
        events->GetFuncDesc(f, &desc);
        BSTR name = nullptr;
        UINT got = 0;
        // Asking for one name yields the member's own name; the names of its parameters would come
        // after it.
        events->GetNames(desc->memid, &name, 1, &got);
        m_names[desc->memid] = name ? name : L"";
        // GetNames hands the string over to the caller, while the function description goes back
        // to the type info it came from.
        SysFreeString(name);
        events->ReleaseFuncDesc(desc);
      }
      events->ReleaseTypeAttr(eventsAttr);
    }
    // A source that names no events counts as a failure, so the test stops before it waits for
    // calls it could not recognize.
    return !m_names.empty();
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    // An id that was not learned gets an empty name here, so it shows up in called as an empty
    // string instead of being lost.
    const std::wstring& name = m_names[dispid];
    called.push_back(name);
    if (auto it = handlers.find(name); it != handlers.end()) it->second(params);
    return S_OK;
  }

 private:
  std::map<DISPID, std::wstring> m_names;
};

using Script = ProcessorFixture;

TEST_F(Script, DefineRunUndoAndRedoByName) {
  ATL::CComQIPtr<IDispatch> app(App());
  // One holder for each object, all alive to the end of the test, because the plain pointers taken
  // from them below hold no references of their own.
  ATL::CComVariant managerHolder, definitionsHolder, definitionHolder, processorHolder, tmHolder, documentsHolder,
      documentHolder;
  IDispatch* manager = Get(app, L"ChangeManager", managerHolder);
  ASSERT_EQ(S_OK, ByName(manager, L"Add", DISPATCH_METHOD, {ATL::CComVariant(L"{5C817F00-0000-4000-8000-00000000000A}")},
                         &definitionsHolder));
  ASSERT_EQ(VT_DISPATCH, definitionsHolder.vt);
  ASSERT_EQ(S_OK, ByName(definitionsHolder.pdispVal, L"Add", DISPATCH_METHOD,
                         {ATL::CComVariant(L"Stamp"), ATL::CComVariant(L"Stamp the part")}, &definitionHolder));
  ASSERT_EQ(VT_DISPATCH, definitionHolder.vt);
  ASSERT_EQ(S_OK, ByName(definitionHolder.pdispVal, L"CreateChangeProcessor", DISPATCH_METHOD, {}, &processorHolder));
  ASSERT_EQ(VT_DISPATCH, processorHolder.vt);
  IDispatch* processor = processorHolder.pdispVal;

  ScriptSink sink;
  // The names have to be known before the sink is connected, since Invoke receives nothing but a
  // DISPID.
  ASSERT_TRUE(sink.Learn(processor));
  sink.handlers[L"OnExecute"] = [](DISPPARAMS* params) {
    // DISPPARAMS holds the arguments last to first, so index 2 is a parameter that two others
    // follow.
    ATL::CComQIPtr<Document> document(params->rgvarg[2].pdispVal);
    Write(document, L"stamped");
  };
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, QzTest::Advise(processor, DIID_ChangeProcessorSink, sink.Unknown(), &cookie));

  IDispatch* documents = Get(app, L"Documents", documentsHolder);
  ASSERT_EQ(S_OK, ByName(documents, L"Item", DISPATCH_PROPERTYGET, {ATL::CComVariant(1)}, &documentHolder));
  ASSERT_EQ(VT_DISPATCH, documentHolder.vt);
  ATL::CComQIPtr<Document> document(documentHolder.pdispVal);

  ASSERT_EQ(S_OK, ByName(processor, L"Execute", DISPATCH_METHOD, {documentHolder}));
  // The request ends inside Execute: its terminate event comes before Execute answers.
  EXPECT_EQ((std::vector<std::wstring>{L"OnExecute", L"OnTerminate"}), sink.called);
  EXPECT_EQ("stamped", Value(document));
  ATL::CComVariant status;
  ASSERT_EQ(S_OK, ByName(processor, L"LastRequestStatus", DISPATCH_PROPERTYGET, {}, &status));
  EXPECT_EQ(0, status.lVal);

  IDispatch* tm = Get(app, L"TransactionManager", tmHolder);
  ASSERT_EQ(S_OK, ByName(tm, L"UndoTransaction", DISPATCH_METHOD, {}));
  // The write was made by the sink, outside the processor's own code, and still belongs to the
  // transaction that the undo takes back.
  EXPECT_EQ("-", Value(document));
  ASSERT_EQ(S_OK, ByName(tm, L"RedoTransaction", DISPATCH_METHOD, {}));
  EXPECT_EQ("stamped", Value(document));

  // Untransacted by name, without a document.
  ASSERT_EQ(S_OK, ByName(processor, L"Transacted", DISPATCH_PROPERTYPUT, {ATL::CComVariant(false)}));
  // The handler writes to the document it is given, and the next run passes none. With the
  // handlers gone that run is only recorded in called.
  sink.handlers.clear();
  // The null is typed as an IDispatch pointer, so the argument arrives as an object that is
  // nothing and not as an empty or missing value.
  ASSERT_EQ(S_OK, ByName(processor, L"Execute", DISPATCH_METHOD, {ATL::CComVariant(static_cast<IDispatch*>(nullptr))}));
  EXPECT_EQ((std::vector<std::wstring>{L"OnExecute", L"OnTerminate", L"OnExecute", L"OnTerminate"}), sink.called);

  ASSERT_EQ(S_OK, QzTest::Unadvise(processor, DIID_ChangeProcessorSink, cookie));
  ASSERT_EQ(S_OK, ByName(definitionsHolder.pdispVal, L"Delete", DISPATCH_METHOD, {}));
  // Only the sink's own reference is left, so the connection released it. That matters because the
  // sink lives on the stack of this test.
  EXPECT_EQ(1u, sink.Refs());
}

}  // namespace
}  // namespace QzChangeTest
