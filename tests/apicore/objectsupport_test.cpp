// The object-support face: its defaults, the parent document through the model path, and its
// identity with the object it belongs to.
#include <gtest/gtest.h>

#include <QzTalmaris.h>

#include "apiids.h"
#include "fbxpathedobject.h"
#include "qztypelib.h"
#include "qztest_fakes.h"
#include "rsedatabase.h"
#include "xobjectsupport.h"
#include "xunknown.h"

namespace {

// An API object with the object-support face; its path is whatever the test gives it.
class PathedObject final : public XUnknown, public XObjectSupport {
 public:
  // XObjectSupport is handed the object itself, so the face has an object to count and query on;
  // FaceCountsOnItsObject checks that link.
  PathedObject() : XUnknown(nullptr), XObjectSupport(this) {}

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override {
    // The output is cleared before the interface is checked, so a refused query leaves null behind
    // and not the caller's old pointer.
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (riid != IID__IQzObjectSupport) return E_NOINTERFACE;
    _IQzObjectSupport* face = this;
    face->AddRef();
    *ppv = face;
    return S_OK;
  }
  const IID& PrimaryType() override { return IID__IQzObjectSupport; }
  ULONG TypeInfoId() override { return 0; }

  // Until a test sets overridden, the base class answers. A failing pathResult returns before the
  // path is assigned, so the caller's path stays as it was.
  HRESULT STDMETHODCALLTYPE GetPathedObject(FBxPathedObject& object) override {
    if (!overridden) return XObjectSupport::GetPathedObject(object);
    if (FAILED(pathResult)) return pathResult;
    object = path;
    return S_OK;
  }

  bool overridden = false;
  HRESULT pathResult = S_OK;
  FBxPathedObject path;
};

TEST(XObjectSupport, DefaultsOfEverySlot) {
  PathedObject object;
  EXPECT_EQ(E_INVALIDARG, object.GetNativeObject(nullptr));
  // Starts out non-null, so the null found after the call must have been written by it.
  void* native = &object;
  EXPECT_EQ(S_OK, object.GetNativeObject(&native));
  EXPECT_EQ(nullptr, native);

  FBxPathedObject path;
  EXPECT_EQ(E_NOTIMPL, object.GetPathedObject(path));
  EXPECT_TRUE(path.IsEmpty());

  EXPECT_EQ(IID_IDispatch, *object.GetDispatchIID());

  EXPECT_EQ(E_INVALIDARG, object.GetParentDocument(nullptr));
  // Only a non-null marker that is never called through: it shows that the failing call clears its
  // output.
  IUnknown* document = reinterpret_cast<IUnknown*>(&object);
  EXPECT_EQ(E_FAIL, object.GetParentDocument(&document));
  EXPECT_EQ(nullptr, document);
}

TEST(XObjectSupport, ParentDocumentThroughThePathsDatabase) {
  QzTest::FakeUnknown documentWithInterface({kQzDocumentIid});
  // Built without an interface list, so it refuses the Document interface.
  QzTest::FakeUnknown documentWithout;
  RSeDatabase withDocument;
  withDocument.SetDocumentIUnknown(documentWithInterface.Unknown());
  RSeDatabase withOther;
  withOther.SetDocumentIUnknown(documentWithout.Unknown());
  RSeDatabase detached;

  struct Case {
    const char* name;
    HRESULT pathResult;
    RSeDatabase* database;
    HRESULT expected;
  };
  // The failing lookup is paired with a database whose document would answer, so its E_FAIL can
  // come only from the lookup. It also shows that E_ACCESSDENIED is not passed on to the caller.
  const Case cases[] = {
      {"path found, document answers Document", S_OK, &withDocument, S_OK},
      {"path lookup fails", E_ACCESSDENIED, &withDocument, E_FAIL},
      {"empty path", S_OK, nullptr, E_FAIL},
      {"database without a document", S_OK, &detached, E_FAIL},
      {"document without the Document interface", S_OK, &withOther, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PathedObject object;
    object.overridden = true;
    object.pathResult = c.pathResult;
    // A null database in a row means a default-built, empty path.
    object.path = c.database ? FBxPathedObject(c.database, 17) : FBxPathedObject();
    IUnknown* document = nullptr;
    EXPECT_EQ(c.expected, object.GetParentDocument(&document));
    if (c.expected == S_OK) {
      EXPECT_EQ(documentWithInterface.Unknown(), document);
      // One reference is the fake's own and one was handed out with the pointer; the Release below
      // gives the second back.
      EXPECT_EQ(2u, documentWithInterface.Refs());
      document->Release();
    } else {
      EXPECT_EQ(nullptr, document);
    }
  }
  // Both databases are still alive here, so a count of one also shows that they hold no counted
  // reference to their documents.
  EXPECT_EQ(1u, documentWithInterface.Refs());
  EXPECT_EQ(1u, documentWithout.Refs());
  // The last row must fail because the document was asked for the interface and refused, not
  // because it was never asked.
  EXPECT_EQ(kQzDocumentIid, documentWithout.Queried().back());
}

TEST(XObjectSupport, FaceCountsOnItsObject) {
  // The object starts with no counted reference. The query makes it 1 and AddRef 2; the identity
  // query is balanced by its own Release, and the last two calls to Release go to 1 and then 0.
  auto* object = new PathedObject;
  _IQzObjectSupport* face = nullptr;
  ASSERT_EQ(S_OK, object->ExternalQueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&face)));
  // The cast matters: with two base classes, the face need not have the same address as the
  // object.
  EXPECT_EQ(static_cast<_IQzObjectSupport*>(object), face);
  EXPECT_EQ(2u, face->AddRef());
  EXPECT_EQ(2u, object->PrivateRefCount());
  IUnknown* identity = nullptr;
  ASSERT_EQ(S_OK, face->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
  EXPECT_EQ(object->InnerUnknown(), identity);
  identity->Release();
  face->Release();
  EXPECT_EQ(0u, face->Release());  // the object is gone; the leak check sees no API object left
}

}  // namespace

namespace {

// The index names the class's interface in the product type library; it is computed once.
TEST(ApiTypeInfoId, IndexOfThePrimaryInterfaceInTheProductLibrary) {
  // This value marks an index that is not computed yet; the call replaces it with the result.
  ULONG cache = 0xFFFFFFFFu;
  const ULONG index = ApiTypeInfoId(IID_ObjectsEnumeratorByVariant, cache);
  EXPECT_EQ(index, cache);
  ITypeLib* library = nullptr;
  ASSERT_EQ(S_OK, QzTypeLib::GetTypeLib(LIBID_Talmaris, 1, 0, &library));
  ITypeInfo* info = nullptr;
  // Checks the index by the way back: the type found at that position must carry the GUID that was
  // looked up.
  ASSERT_EQ(S_OK, library->GetTypeInfo(index, &info));
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
  EXPECT_EQ(IID_ObjectsEnumeratorByVariant, attributes->guid);
  info->ReleaseTypeAttr(attributes);
  info->Release();
  library->Release();

  // A miss answers 0 and also stores that 0 over the marker.
  ULONG unknown = 0xFFFFFFFFu;
  EXPECT_EQ(0u, ApiTypeInfoId(IID_IEnumVARIANT, unknown)) << "not in the product library";
  EXPECT_EQ(0u, unknown);
  ULONG computed = 5;
  EXPECT_EQ(5u, ApiTypeInfoId(IID_ObjectsEnumeratorByVariant, computed)) << "a computed index is not looked up again";
}

}  // namespace
