// XUnknown: identity, reference counting, _DoRef order, aggregation, the owner keep-alive pattern
// and the layer's unload counters.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "qzcounters.h"
#include "qztest_fakes.h"
#include "xunknown.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// A small two-faced API object built on XUnknown is created, queried, counted and destroyed,
// alone, aggregated under a fake outer object, and in an owner and child pair. Its public IUnknown
// methods go to the External functions of the base, which in turn reach its InternalQueryInterface
// and its _DoRef hook. Tests watch the private count, the recorded hook calls and a flag set by
// the destructor. The layer's counters are shared by the whole process, so each test has to
// release what it creates or the unload checks at the end fail.
struct IFakeFace : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Ping(LONG* value) = 0;
};
struct IFakeOther : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Pong(LONG* value) = 0;
};
#pragma GCC diagnostic pop

inline constexpr IID IID_IFakeFace = {0x2C7E4A10, 0x5B1D, 0x4E0B, {0x9A, 0x61, 0x0D, 0x3F, 0x42, 0x7C, 0x11, 0x01}};
inline constexpr IID IID_IFakeOther = {0x2C7E4A10, 0x5B1D, 0x4E0B, {0x9A, 0x61, 0x0D, 0x3F, 0x42, 0x7C, 0x11, 0x02}};
QZ_DECLARE_IID(IFakeFace, IID_IFakeFace);
QZ_DECLARE_IID(IFakeOther, IID_IFakeOther);

namespace {

// An API object with two faces, built the way every API class is.
class CFakeApi : public XUnknown, public IFakeFace, public IFakeOther {
 public:
  // With no outer object the instance counts for itself. The flag is optional and belongs to the
  // caller, so it can still be read after the object has gone.
  explicit CFakeApi(IUnknown* outer = nullptr, bool* destroyed = nullptr) : XUnknown(outer), destroyed_(destroyed) {}
  ~CFakeApi() override {
    if (destroyed_) *destroyed_ = true;
  }

  // Answers for the object's own faces. IID_IUnknown is not matched here, because the base answers
  // that one itself. The output is cleared before the comparison, so an unknown interface leaves
  // null behind.
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    // The two faces are separate base subobjects at different addresses, so each needs its own
    // cast before the pointer is stored as void.
    if (riid == IID_IFakeFace)
      *ppv = static_cast<IFakeFace*>(this);
    else if (riid == IID_IFakeOther)
      *ppv = static_cast<IFakeOther*>(this);
    else
      return E_NOINTERFACE;
    // Counting through the face matters under aggregation: the call goes to ExternalAddRef, so the
    // new reference lands on the outer object and not on the private count.
    static_cast<IUnknown*>(*ppv)->AddRef();
    return S_OK;
  }
  const IID& PrimaryType() override { return IID_IFakeFace; }
  ULONG TypeInfoId() override { return 7; }
  // Stores the count as it stands during the call, which lets a test prove that the hook runs
  // before the change.
  void _DoRef(bool adding) override { doRefs.emplace_back(adding, PrivateRefCount()); }

  // One override serves both faces, so whichever face a client holds, the call ends in the same
  // object and the same count.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { return ExternalQueryInterface(riid, ppv); }
  ULONG STDMETHODCALLTYPE AddRef() override { return ExternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return ExternalRelease(); }
  HRESULT STDMETHODCALLTYPE Ping(LONG* value) override {
    *value = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Pong(LONG* value) override {
    *value = 2;
    return S_OK;
  }

  // (adding, count seen inside _DoRef)
  std::vector<std::pair<bool, ULONG>> doRefs;

 private:
  bool* destroyed_;
};

// Creation as every owner does it: new, then QueryInterface for the public interface.
IFakeFace* Create(bool* destroyed, CFakeApi** object = nullptr) {
  // A new object starts with a count of zero. The query below takes the first reference, and the
  // caller owns it through the returned face.
  auto* api = new CFakeApi(nullptr, destroyed);
  IFakeFace* face = nullptr;
  EXPECT_EQ(S_OK, api->QueryInterface(IID_IFakeFace, reinterpret_cast<void**>(&face)));
  // This pointer carries no reference and is valid only as long as the caller holds one through a
  // face.
  if (object) *object = api;
  return face;
}

TEST(XUnknown, LastReleaseDestroysAndCountsApiObjects) {
  // Later checks compare with this starting value, so the test does not depend on how many API
  // objects already exist.
  const LONG before = XLayerApiObjectCount();
  bool destroyed = false;
  CFakeApi* api = nullptr;
  IFakeFace* face = Create(&destroyed, &api);
  EXPECT_EQ(before + 1, XLayerApiObjectCount());
  EXPECT_EQ(1u, api->PrivateRefCount());
  EXPECT_EQ(2u, face->AddRef());
  EXPECT_EQ(1u, face->Release());
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(0u, face->Release());
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(before, XLayerApiObjectCount());
}

TEST(XUnknown, DoRefRunsBeforeEveryCountChange) {
  bool destroyed = false;
  CFakeApi* api = nullptr;
  IFakeFace* face = Create(&destroyed, &api);
  IFakeOther* other = nullptr;
  ASSERT_EQ(S_OK, face->QueryInterface(IID_IFakeOther, reinterpret_cast<void**>(&other)));
  other->Release();
  face->AddRef();
  face->Release();
  // In order: the query in Create (0 to 1), the query for the other face (1 to 2), its release (2
  // to 1), then AddRef and Release on the first face. Each pair holds the count before the step.
  const std::vector<std::pair<bool, ULONG>> expected = {{true, 0}, {true, 1}, {false, 2}, {true, 1}, {false, 2}};
  EXPECT_EQ(expected, api->doRefs);
  // Released after the comparison because the recorded list is a member and dies with the object.
  face->Release();
  EXPECT_TRUE(destroyed);
}

TEST(XUnknown, EveryFaceAnswersOneIdentityAndOneCount) {
  bool destroyed = false;
  CFakeApi* api = nullptr;
  IFakeFace* face = Create(&destroyed, &api);
  IFakeOther* other = nullptr;
  ASSERT_EQ(S_OK, face->QueryInterface(IID_IFakeOther, reinterpret_cast<void**>(&other)));
  IUnknown* unknownFromFace = nullptr;
  IUnknown* unknownFromOther = nullptr;
  ASSERT_EQ(S_OK, face->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknownFromFace)));
  ASSERT_EQ(S_OK, other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknownFromOther)));
  EXPECT_EQ(unknownFromFace, unknownFromOther);
  EXPECT_EQ(unknownFromFace, api->ControllingUnknown());
  IUnknown* again = nullptr;
  ASSERT_EQ(S_OK, unknownFromFace->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)));
  EXPECT_EQ(unknownFromFace, again);
  IFakeFace* faceFromUnknown = nullptr;
  ASSERT_EQ(S_OK, unknownFromFace->QueryInterface(IID_IFakeFace, reinterpret_cast<void**>(&faceFromUnknown)));
  EXPECT_EQ(face, faceFromUnknown);
  // One reference each for face, other, unknownFromFace, unknownFromOther, again and
  // faceFromUnknown. The loop below gives back five, leaving the one from Create.
  EXPECT_EQ(6u, api->PrivateRefCount());
  for (IUnknown* p : {static_cast<IUnknown*>(faceFromUnknown), again, unknownFromOther, unknownFromFace,
                      static_cast<IUnknown*>(other)})
    p->Release();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(0u, face->Release());
  EXPECT_TRUE(destroyed);
}

TEST(XUnknown, QueryInterfaceFailures) {
  bool destroyed = false;
  CFakeApi* api = nullptr;
  IFakeFace* face = Create(&destroyed, &api);
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(E_NOINTERFACE, face->QueryInterface(IID_IDispatch, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(E_INVALIDARG, face->QueryInterface(IID_IFakeOther, nullptr));
  EXPECT_EQ(E_INVALIDARG, face->QueryInterface(IID_IUnknown, nullptr));
  // None of the failed queries may leave a reference behind, or the release below would not
  // destroy the object.
  EXPECT_EQ(1u, api->PrivateRefCount());
  face->Release();
  EXPECT_TRUE(destroyed);
}

TEST(XUnknown, PartRepIdIsKept) {
  bool destroyed = false;
  CFakeApi* api = nullptr;
  IFakeFace* face = Create(&destroyed, &api);
  EXPECT_EQ(0, api->PartRepID());
  api->SetPartRepID(42);
  EXPECT_EQ(42, api->PartRepID());
  face->Release();
}

// Aggregated: the faces delegate all three IUnknown methods to the outer object, while the inner
// IUnknown the outer object keeps counts the object itself and never delegates.
TEST(XUnknown, AggregatedFacesDelegateToTheOuterObject) {
  QzTest::FakeUnknown outer;
  bool destroyed = false;
  auto* api = new CFakeApi(outer.Unknown(), &destroyed);
  IUnknown* inner = api->InnerUnknown();
  EXPECT_EQ(outer.Unknown(), api->ControllingUnknown());
  inner->AddRef();  // the outer object's one reference

  IFakeFace* face = nullptr;
  ASSERT_EQ(S_OK, inner->QueryInterface(IID_IFakeFace, reinterpret_cast<void**>(&face)));
  EXPECT_EQ(2u, outer.Refs());  // the face's reference is the outer object's
  // The query ran InternalQueryInterface, whose AddRef on the face went to the outer object: outer
  // 1 to 2, private count unchanged.
  EXPECT_EQ(1u, api->PrivateRefCount());

  IUnknown* identity = nullptr;
  EXPECT_EQ(S_OK, face->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
  EXPECT_EQ(outer.Unknown(), identity);
  void* none = nullptr;
  // The object does have this face, but a query made through a face goes to the outer object, and
  // the fake does not offer it.
  EXPECT_EQ(E_NOINTERFACE, face->QueryInterface(IID_IFakeOther, &none));  // the outer object decides
  ASSERT_FALSE(outer.Queried().empty());
  EXPECT_EQ(IID_IFakeOther, outer.Queried().back());
  identity->Release();
  face->Release();
  EXPECT_EQ(1u, outer.Refs());

  IUnknown* innerAgain = nullptr;
  ASSERT_EQ(S_OK, inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&innerAgain)));
  EXPECT_EQ(inner, innerAgain);
  EXPECT_EQ(2u, api->PrivateRefCount());
  innerAgain->Release();
  EXPECT_FALSE(destroyed);
  // The inner reference is the one that keeps the object alive, so the references taken through
  // faces have to be returned before this point.
  EXPECT_EQ(0u, inner->Release());
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(1u, outer.Refs());
}

// An object of another module, laid out as C code lays out a COM object: a table of three
// functions and nothing before it where a C++ compiler keeps its run-time type information.
struct ForeignObject {
  struct Table {
    // In the Itanium C++ ABI these two slots hold the offset to the top and the type_info pointer.
    // With null in both, a dynamic_cast on such an object would work from a null type and likely
    // crash.
    void* beforeTable[2] = {nullptr, nullptr};
    HRESULT(STDMETHODCALLTYPE* queryInterface)(ForeignObject*, REFIID, void**);
    ULONG(STDMETHODCALLTYPE* addRef)(ForeignObject*);
    ULONG(STDMETHODCALLTYPE* release)(ForeignObject*);
  };
  static HRESULT STDMETHODCALLTYPE QueryInterface(ForeignObject* self, REFIID riid, void** ppv) {
    // Recorded before any answer is chosen, so refused requests are also visible to the test.
    self->queried.push_back(riid);
    *ppv = nullptr;
    if (riid != IID_IUnknown) return E_NOINTERFACE;
    *ppv = self;
    ++self->refs;
    return S_OK;
  }
  static ULONG STDMETHODCALLTYPE AddRef(ForeignObject* self) { return ++self->refs; }
  // Never deletes: the object lives on the test's stack, and the count exists just to be checked.
  static ULONG STDMETHODCALLTYPE Release(ForeignObject* self) { return --self->refs; }
  static const Table* TheTable() {
    static const Table table = {{nullptr, nullptr}, &QueryInterface, &AddRef, &Release};
    return &table;
  }
  IUnknown* Unknown() { return reinterpret_cast<IUnknown*>(this); }

  // Must stay the first data member, because a call through IUnknown reads the table pointer from
  // the start of the object. It points past the two null slots, so QueryInterface is entry 0,
  // AddRef 1 and Release 2.
  const void* vtable = &TheTable()->queryInterface;
  ULONG refs = 1;
  std::vector<IID> queried;
};

TEST(XUnknown, FromInterfaceKnowsTheFamilysObjectsAndNeverCastsAForeignOne) {
  bool destroyed = false;
  CFakeApi* api = nullptr;
  IFakeFace* face = Create(&destroyed, &api);
  EXPECT_EQ(static_cast<XUnknown*>(api), XUnknown::FromInterface(face));
  EXPECT_EQ(1u, api->PrivateRefCount()) << "no reference kept";
  EXPECT_EQ(nullptr, XUnknown::FromInterface(nullptr));

  ForeignObject foreign;
  EXPECT_EQ(nullptr, XUnknown::FromInterface(foreign.Unknown()));
  EXPECT_EQ(1u, foreign.refs);
  ASSERT_EQ(1u, foreign.queried.size()) << "asked once, for the family's private interface";
  EXPECT_NE(IID_IUnknown, foreign.queried[0]);

  // Aggregated: the outer object is not the family's.
  QzTest::FakeUnknown outer;
  auto* inner = new CFakeApi(outer.Unknown());
  inner->InnerUnknown()->AddRef();
  EXPECT_EQ(nullptr, XUnknown::FromInterface(outer.Unknown()));
  // Even the object's own face gives null here, since its QueryInterface asks the outer object,
  // which does not know the family's private interface.
  EXPECT_EQ(nullptr, XUnknown::FromInterface(static_cast<IFakeFace*>(inner)));
  EXPECT_EQ(0u, inner->InnerUnknown()->Release());
  face->Release();
  EXPECT_TRUE(destroyed);
}

// The keep-alive pattern of children that an owner keeps with one reference: the child holds its
// owner while anyone else holds the child. The client's last Release of the child releases the
// owner from inside _DoRef, and the dying owner releases the child in turn.
class CChild : public CFakeApi {
 public:
  using CFakeApi::CFakeApi;
  // The hook sees the count before the change, so adding at 1 means a first outside holder (1 to
  // 2) and releasing at 2 means the last one is leaving (2 to 1). Without an owner it does
  // nothing, which covers both the set-up and the owner's destructor.
  void _DoRef(bool adding) override {
    if (!owner) return;
    if (adding && PrivateRefCount() == 1) owner->AddRef();
    // This call can destroy the owner, whose destructor releases the child while this Release is
    // still under way. The nested release takes the count from 2 to 1, and the interrupted one
    // then takes it from 1 to 0.
    if (!adding && PrivateRefCount() == 2) owner->Release();
  }
  // A plain pointer without a permanent reference; a counted one would form a cycle in which owner
  // and child keep each other alive.
  IUnknown* owner = nullptr;
};

class COwner : public CFakeApi {
 public:
  COwner(bool* destroyed, bool* childDestroyed) : CFakeApi(nullptr, destroyed) {
    child = new CChild(nullptr, childDestroyed);
    // The owner's single reference sets the child's count to 1, the resting value that _DoRef
    // compares with. The link follows afterwards, so this reference never touches the owner.
    child->QueryInterface(IID_IFakeFace, reinterpret_cast<void**>(&childFace));
    child->owner = static_cast<IFakeFace*>(this);
  }
  ~COwner() override {
    // With the link still set, a release at count 2 would call Release on the owner again while it
    // is being destroyed.
    child->owner = nullptr;  // the link goes first, then the reference
    childFace->Release();
  }
  CChild* child;
  IFakeFace* childFace = nullptr;
};

TEST(XUnknown, ChildKeepsItsOwnerAliveAndBothDieOnce) {
  bool ownerDestroyed = false, childDestroyed = false;
  auto* owner = new COwner(&ownerDestroyed, &childDestroyed);
  IFakeFace* ownerFace = nullptr;
  ASSERT_EQ(S_OK, owner->QueryInterface(IID_IFakeFace, reinterpret_cast<void**>(&ownerFace)));
  IFakeFace* clientChild = owner->childFace;
  // The child goes from 1 to 2, so its hook adds a reference to the owner, which also goes from 1
  // to 2.
  clientChild->AddRef();
  EXPECT_EQ(2u, owner->PrivateRefCount());

  ownerFace->Release();  // the client keeps only the child
  EXPECT_FALSE(ownerDestroyed);
  clientChild->Release();
  EXPECT_TRUE(ownerDestroyed);
  EXPECT_TRUE(childDestroyed);
}

TEST(XLayerCounters, ModulesUnloadOnlyWhenNothingOfTheLayerLives) {
  // Holds only if the tests that ran before have returned their objects and locks.
  ASSERT_TRUE(CanXLayerModulesUnload());
  IncrementXLayerObjectCount();
  EXPECT_FALSE(CanXLayerModulesUnload());
  DecrementXLayerObjectCount();
  EXPECT_TRUE(CanXLayerModulesUnload());

  IncrementXLayerModuleLocks();
  IncrementXLayerModuleLocks();
  DecrementXLayerModuleLocks();
  EXPECT_EQ(1, XLayerModuleLocks());
  EXPECT_FALSE(CanXLayerModulesUnload());
  DecrementXLayerModuleLocks();
  EXPECT_TRUE(CanXLayerModulesUnload());

  bool destroyed = false;
  // A live API object blocks unloading by itself, with no explicit object count or module lock.
  IFakeFace* face = Create(&destroyed);
  EXPECT_FALSE(CanXLayerModulesUnload());
  face->Release();
  EXPECT_TRUE(CanXLayerModulesUnload());
}

TEST(XLayerCounters, UnbalancedDecrementsStopAtZero) {
  // If the count fell to -1 here, the increment below would bring it to 0 and the modules would
  // look free to unload while a lock is held.
  DecrementXLayerModuleLocks();
  DecrementXLayerObjectCount();
  EXPECT_EQ(0, XLayerModuleLocks());
  EXPECT_EQ(0, XLayerObjectCount());
  IncrementXLayerModuleLocks();
  EXPECT_FALSE(CanXLayerModulesUnload());
  DecrementXLayerModuleLocks();
  EXPECT_TRUE(CanXLayerModulesUnload());
}

}  // namespace
