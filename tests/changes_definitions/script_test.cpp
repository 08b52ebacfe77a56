// The registry driven by name, as a script drives it: Application.ChangeManager, Add a client and
// two commands, Item by name and by number (the default member), Count, For Each, CommandType,
// Parent, Delete; and the event reaching a dispatch-only sink.
#include <gtest/gtest.h>

#include "definitions_fixture.h"
#include "qzchangedefinition.h"
#include "qzchangemanager.h"

namespace {

using namespace QzDefsTest;

// Late-bound callers set both flags when the syntax does not tell a property read from a method
// call, as with defs("Extrude").
constexpr WORD kGet = DISPATCH_PROPERTYGET | DISPATCH_METHOD;
constexpr WORD kCall = DISPATCH_METHOD;
constexpr WORD kPut = DISPATCH_PROPERTYPUT;

using Script = DefinitionsTest;

// Any failure or a value that is not a string gives "?", so the caller's comparison fails with a
// readable text instead of reading the wrong variant member.
std::wstring StringOf(IDispatch* object, const wchar_t* property) {
  CComVariant value;
  if (FAILED(ByName(object, property, kGet, {}, &value)) || value.vt != VT_BSTR) return L"?";
  return Text(value.bstrVal);
}

}  // namespace

TEST_F(Script, DefineFindWalkAndDeleteByName) {
  CComVariant manager;
  ASSERT_EQ(S_OK, ByName(m_server, L"ChangeManager", kGet, {}, &manager));
  ASSERT_EQ(VT_DISPATCH, manager.vt);

  CComVariant definitions;
  // The lower-case spelling is deliberate: names must resolve whatever their letter case, as
  // scripts expect.
  ASSERT_EQ(S_OK, ByName(manager.pdispVal, L"add", kCall, {CComVariant(L"script.client")}, &definitions));
  ASSERT_EQ(VT_DISPATCH, definitions.vt);
  // The variables are named for the sorted order, not the order of adding: Revolve is added first,
  // yet Extrude takes position 1.
  CComVariant second, first;
  ASSERT_EQ(S_OK, ByName(definitions.pdispVal, L"Add", kCall, {CComVariant(L"Revolve"), CComVariant(L"Revolve")},
                         &second));
  // The display name differs from the internal name, so the checks below can tell which of the two
  // a property returned.
  ASSERT_EQ(S_OK, ByName(definitions.pdispVal, L"Add", kCall, {CComVariant(L"Extrude"), CComVariant(L"Extrude It")},
                         &first));
  // A new display name does not help: the internal name alone decides whether an entry is a
  // repeat.
  EXPECT_EQ(E_INVALIDARG, ByName(definitions.pdispVal, L"Add", kCall, {CComVariant(L"Extrude"), CComVariant(L"again")},
                                 nullptr));

  CComVariant count;
  ASSERT_EQ(S_OK, ByName(definitions.pdispVal, L"Count", kGet, {}, &count));
  EXPECT_EQ(2, count.lVal);
  // defs("Extrude").DisplayName and defs(1): the default member.
  CComVariant byName, byNumber;
  ASSERT_EQ(S_OK, ById(definitions.pdispVal, DISPID_VALUE, kGet, {CComVariant(L"Extrude")}, &byName));
  EXPECT_EQ(L"Extrude It", StringOf(byName.pdispVal, L"DisplayName"));
  // Script engines pass small integer literals as 16-bit values, so the position is given as a
  // short.
  ASSERT_EQ(S_OK, ById(definitions.pdispVal, DISPID_VALUE, kGet, {CComVariant(static_cast<short>(1))}, &byNumber));
  EXPECT_EQ(L"Extrude", StringOf(byNumber.pdispVal, L"InternalName"));
  EXPECT_EQ(L"script.client", StringOf(byNumber.pdispVal, L"ClientId"));
  CComVariant clients;
  ASSERT_EQ(S_OK, ByName(manager.pdispVal, L"Item", kGet, {CComVariant(L"script.client")}, &clients));
  // Looking the client up must give the very object that Add returned, compared by COM identity.
  EXPECT_TRUE(CComPtr<IDispatch>(clients.pdispVal).IsEqualObject(definitions.pdispVal));

  // For Each over the collection.
  CComVariant newEnum;
  ASSERT_EQ(S_OK, ById(definitions.pdispVal, DISPID_NEWENUM, kGet, {}, &newEnum));
  CComQIPtr<IEnumVARIANT> each(newEnum.punkVal);
  ASSERT_TRUE(each);
  std::vector<std::wstring> names;
  CComVariant entry;
  ULONG fetched = 0;
  while (each->Next(1, &entry, &fetched) == S_OK) {
    names.push_back(StringOf(entry.pdispVal, L"InternalName"));
    // The entry has to be released here because Next overwrites the variant without clearing it.
    entry.Clear();
  }
  // The walk follows the sorted names, although Revolve was added first.
  EXPECT_EQ((std::vector<std::wstring>{L"Extrude", L"Revolve"}), names);

  // def.CommandType = 4, def.Parent, def.Type.
  ASSERT_EQ(S_OK, ByName(first.pdispVal, L"CommandType", kPut, {CComVariant(static_cast<LONG>(4))}, nullptr));
  CComVariant commandType;
  ASSERT_EQ(S_OK, ByName(first.pdispVal, L"commandtype", kGet, {}, &commandType));
  // Converting first makes lVal valid whatever integer type the property came back as.
  commandType.ChangeType(VT_I4);
  EXPECT_EQ(4, commandType.lVal);
  CComVariant parent;
  ASSERT_EQ(S_OK, ByName(first.pdispVal, L"Parent", kGet, {}, &parent));
  // A definition's parent is the manager, not the collection that lists it.
  EXPECT_TRUE(CComPtr<IDispatch>(parent.pdispVal).IsEqualObject(manager.pdispVal));
  CComVariant type;
  ASSERT_EQ(S_OK, ByName(first.pdispVal, L"Type", kGet, {}, &type));
  type.ChangeType(VT_I4);
  EXPECT_EQ(0x0300E100, type.lVal);

  // def.Delete, then defs.Delete: the client leaves the manager.
  ASSERT_EQ(S_OK, ByName(first.pdispVal, L"Delete", kCall, {}, nullptr));
  // The variant still holds a reference, so the object outlives its deletion and answers with an
  // error instead of vanishing.
  EXPECT_EQ(E_FAIL, ByName(first.pdispVal, L"ClientId", kGet, {}, nullptr));
  // The collection still contains Revolve at this point, so a client can be deleted while it has
  // definitions.
  ASSERT_EQ(S_OK, ByName(definitions.pdispVal, L"Delete", kCall, {}, nullptr));
  ASSERT_EQ(S_OK, ByName(manager.pdispVal, L"Count", kGet, {}, &count));
  EXPECT_EQ(0, count.lVal);
}

TEST_F(Script, TheEventReachesADispatchOnlySinkThatHandsBackItsObject) {
  CComPtr<ChangeDefinitions> definitions = AddClient(L"script.client");
  CComPtr<ChangeDefinitionObject> definition = AddDefinition(definitions, L"Cmd");
  QzTest::FakeDispatch context;
  QzTest::FakeDispatch handedBack;
  DefinitionSink sink;
  // Arguments arrive in reverse order, so rgvarg[0] is the last one, the by-reference object. The
  // added reference travels out with the pointer.
  sink.body = [&](DISPPARAMS& params) {
    // What a script engine does with a ByRef object argument: replace it.
    handedBack.AddRef();
    *params.rgvarg[0].ppdispVal = &handedBack;
  };
  // Declared after the sink and therefore destroyed before it.
  Advised advised(definition, DIID_ChangeDefinitionSink, sink.Unknown());
  ASSERT_EQ(S_OK, advised.Result());
  CQzChangeDefinition* object = nullptr;
  ASSERT_EQ(S_OK, CQzChangeManager::FindApplicationDefinition(L"script.client", L"Cmd", &object));
  IDispatch* processor = nullptr;
  EXPECT_EQ(S_OK, object->FireDefinitionEvent(&context, &processor));
  EXPECT_EQ(static_cast<IDispatch*>(&handedBack), processor);
  // Gives back the reference that the sink added when it stored its object.
  processor->Release();
  // Balances the reference that came with the pointer from FindApplicationDefinition.
  object->ExternalRelease();
  // Fatal, because the next line reads the first call.
  ASSERT_EQ(1u, sink.calls.size());
  EXPECT_EQ(0x0300E1B1, sink.calls[0].dispid);
}
