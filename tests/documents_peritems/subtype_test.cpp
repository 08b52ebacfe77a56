// DocumentSubType: the class id of a document's sub type in its 38-character brace form, read in
// the hosting application's module state.
#include <gtest/gtest.h>

#include <afxwin.h>
#include <atlcomcli.h>
#include <objbase.h>

#include <string>

#include "fwxdocsubtype.h"
#include "fwxscenedoc.h"
#include "qztest_peritems.h"
#include "qzobjectsupport.h"
#include "qztest_byname.h"

namespace {

using ATL::CComPtr;

class SubType : public QzPerItemsTest::PerItemsFixture {};

TEST_F(SubType, ClassIdRoundTripsPerDocumentType) {
  // The four types have a sub type of their own. 3 is left out of the list because the lookup
  // answers null for it, as checked after the loop.
  for (int documentType : {1, 2, 4, 8}) {
    SCOPED_TRACE(documentType);
    Document* document = NewDocument(documentType);
    CComPtr<DocumentSubType> subType;
    ASSERT_EQ(S_OK, document->get_DocumentSubType(&subType));
    CComPtr<DocumentSubType> again;
    ASSERT_EQ(S_OK, document->get_DocumentSubType(&again));
    EXPECT_EQ(subType.p, again.p);  // held by the document

    ATL::CComBSTR text;
    ASSERT_EQ(S_OK, subType->get_ClassIdString(&text));
    // A class id in brace form has 32 hexadecimal digits, 4 hyphens and 2 braces, 38 characters in
    // all, so the closing brace stands at index 37.
    ASSERT_EQ(38u, text.Length());
    EXPECT_EQ(L'{', text[0]);
    EXPECT_EQ(L'}', text[37]);
    CLSID parsed{};
    ASSERT_EQ(S_OK, CLSIDFromString(text, &parsed));
    // The text is parsed back and compared as a GUID, so the check doesn't depend on the case of
    // the hexadecimal digits.
    EXPECT_TRUE(IsEqualGUID(FWxDocSubType::ForDocumentType(documentType)->GetCLSID(), parsed));

    ATL::CComVariant byName;
    ASSERT_EQ(S_OK, QzTest::ByName(subType, L"ClassIdString", DISPATCH_PROPERTYGET, {}, &byName));
    ASSERT_EQ(VT_BSTR, byName.vt);
    EXPECT_EQ(std::wstring(text), std::wstring(byName.bstrVal));
  }
  // The kinds differ.
  EXPECT_FALSE(IsEqualGUID(FWxDocSubType::ForDocumentType(1)->GetCLSID(), FWxDocSubType::ForDocumentType(2)->GetCLSID()));
  EXPECT_EQ(nullptr, FWxDocSubType::ForDocumentType(3));
}

TEST_F(SubType, WithoutSubTypeAndNullOuts) {
  CComPtr<DocumentSubType> subType;
  // Creation succeeds without a sub type, and the lack shows when the class id is read. The type,
  // in contrast, is still answered.
  ASSERT_EQ(S_OK, factory_->CreateDocSubType(nullptr, &subType));
  EXPECT_EQ(E_INVALIDARG, factory_->CreateDocSubType(nullptr, nullptr));
  // The pointer starts as a non-null dummy so that the null check below proves the getter cleared
  // it before failing.
  BSTR text = reinterpret_cast<BSTR>(0x1);
  EXPECT_EQ(E_FAIL, subType->get_ClassIdString(&text));
  EXPECT_EQ(nullptr, text);
  EXPECT_EQ(E_INVALIDARG, subType->get_ClassIdString(nullptr));
  ObjectTypeEnum type{};
  EXPECT_EQ(S_OK, subType->get_Type(&type));
  EXPECT_EQ(0x0300B700, type);
  EXPECT_EQ(E_INVALIDARG, subType->get_Type(nullptr));

  // The object-support face answers, its native object is not handed out.
  CComPtr<_IQzObjectSupport> support;
  ASSERT_EQ(S_OK, subType->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support)));
  void* native = nullptr;
  EXPECT_EQ(E_NOTIMPL, support->GetNativeObject(&native));
  CComPtr<IUnknown> other;
  EXPECT_EQ(E_NOINTERFACE, subType->QueryInterface(IID_Document, reinterpret_cast<void**>(&other)));

  // A document whose scene document is gone has no sub type.
  Document* document = NewDocument();
  // The document object outlives its scene document here. The property still hands out an object
  // with S_OK, and the failure again comes at the read.
  DestroyScene(0);
  CComPtr<DocumentSubType> unbound;
  ASSERT_EQ(S_OK, document->get_DocumentSubType(&unbound));
  ATL::CComBSTR none;
  EXPECT_EQ(E_FAIL, unbound->get_ClassIdString(&none));
}

TEST_F(SubType, RunsInTheApplicationModuleState) {
  Document* document = NewDocument();
  CComPtr<DocumentSubType> subType;
  ASSERT_EQ(S_OK, document->get_DocumentSubType(&subType));
  // A second module state stands in for a client library that calls with its own state active. The
  // getter has to switch to the application's state for its work and put the caller's state back.
  AFX_MODULE_STATE library(TRUE);
  AFX_MODULE_STATE* before = AfxSetModuleState(&library);
  ATL::CComBSTR text;
  const HRESULT hr = subType->get_ClassIdString(&text);
  AFX_MODULE_STATE* during = FWxDocSubType::LastCallerModuleState();
  AFX_MODULE_STATE* after = AfxGetModuleState();
  AfxSetModuleState(before);
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ(AfxGetAppModuleState(), during);
  EXPECT_NE(&library, during);
  EXPECT_EQ(&library, after);
}

}  // namespace
