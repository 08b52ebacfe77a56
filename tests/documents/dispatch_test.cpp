// One run through IDispatch by name, with the arguments as a script engine passes them: start,
// end, undo, redo, the enumerators (default member, _NewEnum) and AbortTransactions.
#include <gtest/gtest.h>

#include <oleauto.h>

#include "qztest_byname.h"
#include "txn_fixture.h"

namespace {

using QzTxnTest::Hex;
using QzTxnTest::TxnFixture;

// Drives the manager and the objects it returns purely through IDispatch, passing both invoke
// flags because a script's syntax does not tell a method call from a property read. Each result
// arrives in a variant, and its dispatch pointer is the target of the next call. The single test
// is one long session, so later parts depend on the transactions that earlier parts completed.
constexpr WORD kCallOrRead = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

// Calls a member by name or DISPID; args in the script's order.
HRESULT CallByName(IDispatch* object, const wchar_t* name, std::vector<ATL::CComVariant> args,
                   ATL::CComVariant* result) {
  return QzTest::ByName(object, name, kCallOrRead, std::move(args), result);
}

// For the default member and _NewEnum, which a script engine reaches by their reserved DISPIDs and
// not by a name.
HRESULT CallById(IDispatch* object, DISPID dispid, std::vector<ATL::CComVariant> args, ATL::CComVariant* result) {
  return QzTest::ById(object, dispid, kCallOrRead, std::move(args), result);
}

using Scripted = TxnFixture;

TEST_F(Scripted, ARunByName) {
  ATL::CComQIPtr<IDispatch> tm(Tm());
  ATL::CComVariant document(static_cast<IDispatch*>(m_doc.Doc()));
  ATL::CComVariant name(L"Scripted");

  ATL::CComVariant started;
  // Written in lower case on purpose: scripts do not keep to the declared spelling, so the lookup
  // must ignore case.
  ASSERT_EQ(S_OK, CallByName(tm, L"starttransaction", {document, name}, &started));
  // The variant is a union, so its type has to be checked before pdispVal is used. ASSERT stops
  // the test ahead of a call through a bad pointer.
  ASSERT_EQ(VT_DISPATCH, started.vt);
  // Gives the undo and redo below something to move: "1" goes to none and back to "1".
  m_doc.Write(L"k", L"1");
  ATL::CComVariant ended;
  ASSERT_EQ(S_OK, CallByName(tm, L"EndCurrentTransaction", {}, &ended));
  ASSERT_EQ(VT_DISPATCH, ended.vt);
  EXPECT_EQ(started.pdispVal, ended.pdispVal) << "one object for one id";

  ASSERT_EQ(S_OK, CallByName(tm, L"UndoTransaction", {}, nullptr));
  EXPECT_EQ("-", m_doc.K());
  ASSERT_EQ(S_OK, CallByName(tm, L"RedoTransaction", {}, nullptr));
  EXPECT_EQ("1", m_doc.K());

  // tm.CompletedTransactions(1).Name and For Each over it.
  ATL::CComVariant completed;
  ASSERT_EQ(S_OK, CallByName(tm, L"CompletedTransactions", {}, &completed));
  ASSERT_EQ(VT_DISPATCH, completed.vt);
  ATL::CComVariant count;
  ASSERT_EQ(S_OK, CallByName(completed.pdispVal, L"Count", {}, &count));
  EXPECT_EQ(1, count.lVal);
  ATL::CComVariant first;
  // Indexes start at 1, and a script passes a small whole number as a 16-bit integer, so the short
  // must be accepted as well as the LONG used below. With one completed transaction, index 2 is
  // already out of range.
  ASSERT_EQ(S_OK, CallById(completed.pdispVal, DISPID_VALUE, {ATL::CComVariant(static_cast<short>(1))}, &first));
  ASSERT_EQ(VT_DISPATCH, first.vt);
  ATL::CComVariant firstName;
  ASSERT_EQ(S_OK, CallByName(first.pdispVal, L"Name", {}, &firstName));
  EXPECT_EQ("Scripted", QzTxnTest::Utf8(firstName.bstrVal));
  ATL::CComVariant outOfRange;
  EXPECT_EQ(E_INVALIDARG, CallById(completed.pdispVal, DISPID_VALUE, {ATL::CComVariant(static_cast<LONG>(2))}, &outOfRange));
  ATL::CComVariant newEnum;
  ASSERT_EQ(S_OK, CallById(completed.pdispVal, DISPID_NEWENUM, {}, &newEnum));
  // The steps of a For Each: take the returned IUnknown, ask it for IEnumVARIANT, then fetch items
  // one at a time.
  ATL::CComQIPtr<IEnumVARIANT> each(newEnum.punkVal);
  ASSERT_TRUE(each);
  ATL::CComVariant item;
  ULONG fetched = 0;
  ASSERT_EQ(S_OK, each->Next(1, &item, &fetched));
  EXPECT_EQ(first.pdispVal, item.pdispVal);

  // AbortTransactions 3589, t: the script's variable arrives by reference.
  ATL::CComVariant unbound;
  ASSERT_EQ(S_OK, CallByName(tm, L"StartUnboundTransaction", {}, &unbound));
  VARIANT variable;
  variable.vt = VT_BYREF | VT_VARIANT;
  // Only points at the variant above and owns nothing, so that one must outlive the call. Copying
  // the wrapper into the argument list copies the pointer and leaves it by reference.
  variable.pvarVal = &unbound;
  EXPECT_EQ(S_OK, CallByName(tm, L"AbortTransactions", {ATL::CComVariant(static_cast<LONG>(3589)), variable}, nullptr));
  ATL::CComVariant current;
  ASSERT_EQ(S_OK, CallByName(tm, L"CurrentTransaction", {}, &current));
  ATL::CComVariant currentId;
  ASSERT_EQ(S_OK, CallByName(current.pdispVal, L"Id", {}, &currentId));
  EXPECT_EQ(1, currentId.lVal) << "back to the root";
  // The optional argument left out.
  EXPECT_EQ(Hex(E_INVALIDARG), Hex(CallByName(tm, L"AbortTransactions", {ATL::CComVariant(static_cast<LONG>(3589))}, nullptr)));
  EXPECT_EQ(Hex(E_INVALIDARG), Hex(CallByName(tm, L"AbortTransactions", {ATL::CComVariant(static_cast<LONG>(3585))}, nullptr)));
}

}  // namespace
