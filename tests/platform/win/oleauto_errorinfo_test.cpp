/*
 * Checks the COM error object and the slot in which each thread keeps its current one.
 * CreateErrorInfo gives an object that is written through ICreateErrorInfo and read through
 * IErrorInfo, both sharing one reference count. SetErrorInfo makes the thread hold a reference,
 * and GetErrorInfo hands that reference to the caller and empties the slot. The tests follow this
 * by the counts that AddRef and Release return, so an extra or missing Release changes the
 * expected numbers.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "oleauto_counts.h"

namespace {

class ErrorInfoTest : public OleCounts {};

// Copies the text and frees the BSTR, since the getters give the caller a string to own. A null
// BSTR becomes an empty string.
std::wstring Take(BSTR b) {
  std::wstring s(b ? b : L"", SysStringLen(b));
  SysFreeString(b);
  return s;
}

// Returns an object with a single reference that belongs to the caller. Releasing create does not
// destroy it, because the query for IErrorInfo added a reference.
IErrorInfo* MakeError(const wchar_t* description) {
  ICreateErrorInfo* create = nullptr;
  EXPECT_EQ(CreateErrorInfo(&create), S_OK);
  create->SetDescription(const_cast<LPOLESTR>(description));
  IErrorInfo* info = nullptr;
  EXPECT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
  create->Release();
  return info;
}

TEST_F(ErrorInfoTest, CreatedObjectHoldsWhatWasSet) {
  ICreateErrorInfo* create = nullptr;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  const GUID id = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(create->SetGUID(id), S_OK);
  EXPECT_EQ(create->SetSource(const_cast<LPOLESTR>(L"Talmaris.Application")), S_OK);
  EXPECT_EQ(create->SetDescription(const_cast<LPOLESTR>(L"Document not found")), S_OK);
  EXPECT_EQ(create->SetHelpContext(42), S_OK);
  IErrorInfo* info = nullptr;
  ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
  IUnknown* a = nullptr;
  IUnknown* b = nullptr;
  // Asking for IUnknown has to give the same pointer from either interface; that is how COM tells
  // whether two pointers mean one object.
  create->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  info->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  EXPECT_EQ(a, b) << "one identity";
  a->Release();
  b->Release();
  // Starts non-null, so the check below proves that a failed query clears the output.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(info->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);

  GUID got;
  EXPECT_EQ(info->GetGUID(&got), S_OK);
  EXPECT_TRUE(got == id);
  BSTR s = nullptr;
  EXPECT_EQ(info->GetSource(&s), S_OK);
  EXPECT_EQ(Take(s), L"Talmaris.Application");
  EXPECT_EQ(info->GetDescription(&s), S_OK);
  EXPECT_EQ(Take(s), L"Document not found");
  EXPECT_EQ(info->GetHelpFile(&s), S_OK);
  // A field that was not set is still a success, with a null string that needs no freeing.
  EXPECT_EQ(s, nullptr) << "never set";
  DWORD context = 0;
  EXPECT_EQ(info->GetHelpContext(&context), S_OK);
  EXPECT_EQ(context, 42u);
  EXPECT_EQ(info->GetSource(nullptr), E_INVALIDARG);
  // The 1 left is held by info, and its Release brings the shared count to 0.
  EXPECT_EQ(create->Release(), 1u);
  EXPECT_EQ(info->Release(), 0u);
  EXPECT_EQ(CreateErrorInfo(nullptr), E_INVALIDARG);
}

TEST_F(ErrorInfoTest, GetHandsOutAndClears) {
  IErrorInfo* out = reinterpret_cast<IErrorInfo*>(1);
  EXPECT_EQ(GetErrorInfo(0, &out), S_FALSE);
  EXPECT_EQ(out, nullptr);
  IErrorInfo* info = MakeError(L"first");
  ASSERT_EQ(SetErrorInfo(0, info), S_OK);
  // MakeError's reference, the thread's and this new one make 3.
  EXPECT_EQ(info->AddRef(), 3u) << "the thread holds a reference";
  info->Release();
  ASSERT_EQ(SetErrorInfo(0, MakeError(L"second")), S_OK);  // replaces (and releases) the first
  // Reaching 0 shows that the thread gave up its reference when the second error took the place of
  // the first.
  EXPECT_EQ(info->Release(), 0u);
  // The thread's reference moves to out. MakeError's is still open as well, so out has to be
  // released twice.
  ASSERT_EQ(GetErrorInfo(0, &out), S_OK);
  BSTR s = nullptr;
  out->GetDescription(&s);
  EXPECT_EQ(Take(s), L"second");
  EXPECT_EQ(out->Release(), 1u);  // the reference MakeError returned
  out->Release();
  EXPECT_EQ(GetErrorInfo(0, &out), S_FALSE) << "taken once";
  IErrorInfo* cleared = MakeError(L"cleared");
  ASSERT_EQ(SetErrorInfo(0, cleared), S_OK);
  EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
  EXPECT_EQ(cleared->Release(), 0u) << "clearing releases the thread's reference";
  EXPECT_EQ(GetErrorInfo(0, &out), S_FALSE);
  EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
  // The first argument is reserved and has to be 0.
  EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
}

TEST_F(ErrorInfoTest, EachThreadHasItsOwn) {
  IErrorInfo* mine = MakeError(L"main thread");
  SetErrorInfo(0, mine);
  // Results are carried out of the thread and checked after the join. Starting with E_FAIL keeps
  // an unset value from passing.
  HRESULT otherGet = E_FAIL, otherAfter = E_FAIL;
  std::thread t([&] {
    IErrorInfo* seen = nullptr;
    otherGet = GetErrorInfo(0, &seen);
    SetErrorInfo(0, mine);  // released when the thread ends
    IErrorInfo* again = nullptr;
    otherAfter = GetErrorInfo(0, &again);
    if (again) {
      // Puts the error back, so the thread ends while its slot holds a reference. SetErrorInfo
      // added its own, so the one taken by GetErrorInfo is released.
      SetErrorInfo(0, again);
      again->Release();
    }
  });
  t.join();
  EXPECT_EQ(otherGet, S_FALSE);
  EXPECT_EQ(otherAfter, S_OK);
  IErrorInfo* out = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &out), S_OK);
  EXPECT_EQ(out, mine);
  // The 1 is MakeError's reference; a reference kept by the ended thread would make it 2.
  EXPECT_EQ(out->Release(), 1u) << "the ended thread gave its reference back";
  mine->Release();
}

}  // namespace
