// Transcript object references: every kind of object to its text and back to the same native object
// and path, over documents opened from files that carry model content; malformed references.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atlcomcli.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QzTalmaris.h>
#include <qzmodelfactories.h>
#include <qzobjectsupport.h>
#include <qzprivateinterfaces.h>

#include "fbxmodel.h"
#include "fbxpathedobject.h"
#include "fwxdocmanager.h"
#include "fwxscenedoc.h"
#include "fwxtranscriptmgr.h"
#include "pandelimodule.h"
#include "qztext.h"
#include "qztranscriptref.h"
#include "svxapp.h"
#include "svxutil.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComQIPtr;

// A part with model data, sketch geometry in two sketch blocks, a component body and a simulation
// body; a weldment part with a component body and two weld bodies; an assembly "sub" placing the
// part as occurrence 7; an assembly "top" placing sub as occurrence 3 and the part as occurrence 4.
const char* const kPartModel = R"({
  "objects": [{"kind": "object", "name": "Param"}, {"kind": "geometry2", "name": "Line1"},
              {"kind": "rigidSetInstance", "name": "Block:1"}, {"kind": "rigidSetInstance", "name": "Block:2"}],
  "bodies": [{"name": "Solid1", "kernelBodies": [{"faces": 2, "edges": 1, "vertices": 1}]},
             {"name": "Sim1", "kernelBodies": [{"faces": 1, "edges": 1, "vertices": 1}]}],
  "component": {"definition": true, "bodies": [0]},
  "simulation": {"bodies": [1]},
  "part": {"definition": true}
})";
// The body indices are positions in "bodies": 0 is Frame, 1 and 2 are the weld bodies. WeldA is
// the one with an edge and a vertex, so its parts are face, edge, vertex in that order.
const char* const kWeldModel = R"({
  "bodies": [{"name": "Frame", "kernelBodies": [{"faces": 1}]},
             {"name": "WeldA", "kernelBodies": [{"faces": 1, "edges": 1, "vertices": 1}]},
             {"name": "WeldB", "kernelBodies": [{"faces": 1}]}],
  "component": {"definition": true, "bodies": [0]},
  "weldment": {"bodies": [1, 2]},
  "part": {"definition": true}
})";

// Every test gets a running server and four freshly written, opened documents. The document and
// model pointers are borrowed: nothing here releases them, and they are not to be used once
// TearDown has stopped the server.
class RefsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    folder_ = std::filesystem::temp_directory_path() / ("qz_refs_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    // CoCreateInstance finds the class through its registration, so registering has to come first,
    // and COM must be initialized before either.
    ASSERT_EQ(S_OK, DllRegisterServer());
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_PandeliApiServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&client_)));
    ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
    FWxDocManager* manager = SVxUtil::GetDocManager();
    ASSERT_NE(nullptr, manager);
    WriteDocument("part.zpf", 1, kPartModel);
    WriteDocument("weld.zpf", 1, kWeldModel);
    // Assemblies name their components by bare file name, so all four files sit in one folder, and
    // all are written before the first one is opened.
    WriteDocument("sub.zaf", 2, R"({"occurrences": [{"id": 7, "name": "Part:1", "document": "part.zpf"}]})");
    WriteDocument("top.zaf", 2,
                  R"({"occurrences": [{"id": 3, "name": "Sub:1", "document": "sub.zaf"},
                                      {"id": 4, "name": "Part:2", "document": "part.zpf"}]})");
    ASSERT_EQ(S_OK, manager->OpenDocument(Path("part.zpf"), &part_));
    ASSERT_EQ(S_OK, manager->OpenDocument(Path("weld.zpf"), &weld_));
    ASSERT_EQ(S_OK, manager->OpenDocument(Path("sub.zaf"), &sub_));
    ASSERT_EQ(S_OK, manager->OpenDocument(Path("top.zaf"), &top_));
    model_ = FBxModel::Find(part_->GetRSeDb());
    ASSERT_NE(nullptr, model_);
    // Four objects plus two bodies: bodies count as model objects too, which is what lets Named()
    // find "Solid1" and Body() cast the result.
    ASSERT_EQ(6u, model_->Objects().size());
    weldModel_ = FBxModel::Find(weld_->GetRSeDb());
    ASSERT_NE(nullptr, weldModel_);
    partId_ = DocumentId(part_);
    weldId_ = DocumentId(weld_);
    topId_ = DocumentId(top_);
  }
  // The client reference has to go before CoUninitialize; left to the member's destructor, it
  // would be released after COM had shut down. The folder goes last, when the server no longer
  // runs.
  void TearDown() override {
    SVxApp::TerminateServer();
    client_.Release();
    DllUnregisterServer();
    CoUninitialize();
    std::filesystem::remove_all(folder_);
  }

  std::wstring Path(const char* name) const { return QzText::FromUtf8((folder_ / name).string()); }
  // The type is also the last digit of the identity, so it must be a single digit for the GUID to
  // keep its length, and documents of one type share an identity. The model text is pasted in
  // unescaped and has to be a complete JSON value.
  void WriteDocument(const char* name, int type, const char* model) {
    std::ofstream out(folder_ / name, std::ios::binary);
    out << R"({"format": "talmaris-document", "formatVersion": 1, "documentType": )" << type
        << R"(, "identity": "{5E4B6D0A-1C2B-4F3D-9E8A-7B6C5D4E3F2)" << type << R"(}", "savedBy": 1,
        "applicationClassIds": ["{00000000-0000-0000-0000-000000000000}",
                                "{00000000-0000-0000-0000-000000000000}"],
        "references": [], "model": )"
        << model << "}";
  }
  // Uses EXPECT because a fatal ASSERT needs a function that returns void; after a failure the
  // test goes on with whatever id it got.
  static std::wstring DocumentId(FWxSceneDoc* document) {
    std::wstring id;
    EXPECT_TRUE(FWxTranscriptMgr::GetDocumentId(document, id).IsSuccess());
    return id;
  }
  // The result owns its reference, and is null when the document does not answer the interface.
  static CComPtr<_IQzTalmarisDocumentSupport> Support(FWxSceneDoc* document) {
    CComQIPtr<_IQzTalmarisDocumentSupport> support(document->GetControllingUnknown());
    return CComPtr<_IQzTalmarisDocumentSupport>(support);
  }
  // The API object of a pathed object, made by the document it is seen from.
  static CComPtr<IDispatch> Object(FWxSceneDoc* document, const FBxPathedObject& pathed) {
    CComPtr<IDispatch> object;
    // A failure is recorded, but the pointer is still returned, possibly null, so callers that
    // need the object assert it themselves.
    EXPECT_EQ(S_OK, Support(document)->GetObjectInstance(pathed, IID_IDispatch, reinterpret_cast<void**>(&object)));
    return object;
  }
  // By name in the part, then in the weldment part.
  const RDxObject* Named(const std::wstring& name) const {
    for (const FBxModel* model : {model_, weldModel_})
      for (const auto& object : model->Objects())
        if (object->Name() == name) return object.get();
    return nullptr;
  }
  // Null both for an unknown name and for an object that is not a body, such as "Param". The tests
  // use the result unchecked, so the name must be one of the bodies in the two models.
  const RDxBody* Body(const std::wstring& name) const { return dynamic_cast<const RDxBody*>(Named(name)); }
  // The name must exist, since the lookup result is dereferenced directly. References carry this
  // id as decimal text.
  std::wstring Ref(const std::wstring& name) const { return std::to_wstring(Named(name)->RefId()); }
  // Ids run from the outermost occurrence inward, rooted at the top assembly: {3, 7} is Sub:1 in
  // top, then Part:1 in sub, while {4} is the part placed directly in top.
  FBxPath TopPath(std::vector<ULONG> ids) const { return FBxPath(top_->GetRSeDb(), std::move(ids)); }

  std::filesystem::path folder_;
  CComPtr<IUnknown> client_;
  FWxSceneDoc* part_ = nullptr;
  FWxSceneDoc* sub_ = nullptr;
  FWxSceneDoc* top_ = nullptr;
  FWxSceneDoc* weld_ = nullptr;
  const FBxModel* model_ = nullptr;
  const FBxModel* weldModel_ = nullptr;
  std::wstring partId_;
  std::wstring weldId_;
  std::wstring topId_;
};

// An object's identity as its object support reports it, taken before and after a round trip for
// comparison.
struct Seen {
  // Borrowed. For an occurrence it points to data the object itself holds, so the object must
  // outlive any use of it.
  void* native = nullptr;
  FBxPathedObject pathed;
};

Seen SeenOf(IDispatch* object) {
  Seen seen;
  CComQIPtr<_IQzObjectSupport> support(object);
  EXPECT_TRUE(support);
  // EXPECT_TRUE does not stop the function, so this return keeps a missing interface from being
  // called through null.
  if (!support) return seen;
  EXPECT_EQ(S_OK, support->GetNativeObject(&seen.native));
  EXPECT_EQ(S_OK, support->GetPathedObject(seen.pathed));
  return seen;
}

// Each case goes from pathed object to API object, to text, and back to a second API object. The
// text is compared exactly; the second object must then answer the right interface, have the same
// native object and have the same path.
TEST_F(RefsFixture, EveryKindWritesItsFormAndReadsBackToTheSameObject) {
  const RDxObject* line = Named(L"Line1");
  const BODY* solid = Body(L"Solid1")->FirstKernelBody();
  // Solid1 has two faces, one edge and one vertex, in that order. Index 1 is the second face, so a
  // lookup that always took the first part would be caught.
  const ENTITY* face = solid->Parts()[1];
  const ENTITY* weldEdge = Body(L"WeldA")->FirstKernelBody()->Parts()[1];
  // With one face and one edge ahead of it, the vertex is at index 2.
  const ENTITY* simVertex = Body(L"Sim1")->FirstKernelBody()->Parts()[2];
  // D names the document that holds the object, R the assembly its path starts from. A face seen
  // through an occurrence carries both, and D stays the part's id although the object comes from
  // top.
  const std::wstring D = L"DocumentName=" + partId_;
  const std::wstring R = L"RootDocName=" + topId_;
  struct Case {
    const char* name;
    std::function<FBxPathedObject()> object;
    // The document asked to make the API object, which is the one it is seen from and not always
    // the one that owns the entity.
    FWxSceneDoc* seenFrom;
    std::wstring expected;
    // An interface the object read back has to answer; an entity reached through an occurrence
    // comes back as a proxy.
    IID answers;
  };
  // Body, TVKENTITY and PassivePath values end with ";", but RDXENTITY and SketchOccPath values do
  // not. A root name after those therefore follows the digits directly, as in
  // "RDXENTITY=5RootDocName=...", and the reader has to stop at the key instead of a separator.
  const Case cases[] = {
      {"model-data object", [&] { return FBxPathedObject(RDxFBxObject(Named(L"Param"))); }, part_,
       D + L";RDXENTITY=" + Ref(L"Param"), IID_ModelObject},
      {"sketch geometry with its sketch occurrence path",
       [&] { return FBxPathedObject(RDxFBxSketchOccPathObject(line, {Named(L"Block:1"), Named(L"Block:2")})); },
       part_, D + L";RDXENTITY=" + Ref(L"Line1") + L";SketchOccPath=" + Ref(L"Block:1") + L"," + Ref(L"Block:2"),
       IID_SketchEntity},
      {"sketch geometry without sketch occurrence path",
       [&] { return FBxPathedObject(RDxFBxSketchOccPathObject(line, {})); }, part_,
       D + L";RDXENTITY=" + Ref(L"Line1"), IID_SketchEntity},
      {"kernel body", [&] { return FBxPathedObject(MIxFBxObject(solid)); }, part_,
       D + L";Body=" + Ref(L"Solid1") + L";", IID_ModelObject},
      {"face of a component body", [&] { return FBxPathedObject(MIxFBxObject(face)); }, part_,
       D + L";Body=" + Ref(L"Solid1") + L";TVKENTITY=" + std::to_wstring(face->KernelId()) + L";", IID_ModelObject},
      {"edge of a weld body", [&] { return FBxPathedObject(MIxFBxObject(weldEdge)); }, weld_,
       L"DocumentName=" + weldId_ + L";Body=" + Ref(L"WeldA") + L";TVKENTITY=" + std::to_wstring(weldEdge->KernelId()) + L";",
       IID_ModelObject},
      {"vertex of a simulation body", [&] { return FBxPathedObject(MIxFBxObject(simVertex)); }, part_,
       D + L";Body=" + Ref(L"Sim1") + L";TVKENTITY=" + std::to_wstring(simVertex->KernelId()) + L";",
       IID_ModelObject},
      {"nested occurrence",
       [&] { return FBxPathedObject(FBxOccurrenceObject(top_->GetRSeDb(), 7), TopPath({3, 7})); }, top_,
       R + L";PassivePath=|3|7|;", IID_ComponentOccurrence},
      {"top-level occurrence",
       [&] { return FBxPathedObject(FBxOccurrenceObject(top_->GetRSeDb(), 4), TopPath({4})); }, top_,
       R + L";PassivePath=|4|;", IID_ComponentOccurrence},
      {"face through the occurrence", [&] { return FBxPathedObject(MIxFBxObject(face), TopPath({3, 7})); }, top_,
       D + L";Body=" + Ref(L"Solid1") + L";TVKENTITY=" + std::to_wstring(face->KernelId()) + L";" + R +
           L";PassivePath=|3|7|;",
       IID_OccurrenceProxy},
      {"model-data object through the occurrence: no separator before RootDocName",
       [&] { return FBxPathedObject(RDxFBxObject(Named(L"Param")), TopPath({3, 7})); }, top_,
       D + L";RDXENTITY=" + Ref(L"Param") + R + L";PassivePath=|3|7|;", IID_OccurrenceProxy},
      {"sketch geometry through the occurrence",
       [&] { return FBxPathedObject(RDxFBxSketchOccPathObject(line, {Named(L"Block:2")}), TopPath({4})); }, top_,
       D + L";RDXENTITY=" + Ref(L"Line1") + L";SketchOccPath=" + Ref(L"Block:2") + R + L";PassivePath=|4|;",
       IID_OccurrenceProxy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IDispatch> object = Object(c.seenFrom, c.object());
    ASSERT_TRUE(object);
    CComBSTR text;
    ASSERT_EQ(S_OK, QzTranscriptRef::ObjectToTranscriptReference(object, &text));
    EXPECT_EQ(c.expected, std::wstring(text.m_str, text.Length()));

    CComPtr<IDispatch> back;
    ASSERT_EQ(S_OK, QzTranscriptRef::TranscriptReferenceToObject(text, &back));
    // Holds the queried interface only and hides the entity of the same name above.
    CComPtr<IUnknown> face;
    EXPECT_EQ(S_OK, back->QueryInterface(c.answers, reinterpret_cast<void**>(&face)));
    // Both objects are still held here, which the native pointers need.
    const Seen before = SeenOf(object), after = SeenOf(back);
    // An occurrence's native object is its id path, held by each object.
    if (c.answers == IID_ComponentOccurrence)
      EXPECT_EQ(*static_cast<std::vector<ULONG>*>(before.native), *static_cast<std::vector<ULONG>*>(after.native));
    else
      EXPECT_EQ(before.native, after.native);
    // The native pointer alone cannot tell a face in the part from the same face seen through an
    // occurrence; the pathed object can.
    EXPECT_TRUE(before.pathed == after.pathed);
  }
}

TEST_F(RefsFixture, ProxyHandsOutTheObjectInItsOwnDocumentAndItsOccurrence) {
  const ENTITY* face = Body(L"Solid1")->FirstKernelBody()->Parts()[0];
  CComQIPtr<OccurrenceProxy> proxy(Object(top_, FBxPathedObject(MIxFBxObject(face), TopPath({3, 7}))));
  ASSERT_TRUE(proxy);
  CComPtr<IDispatch> native;
  ASSERT_EQ(S_OK, proxy->get_NativeObject(&native));
  // The expected object has no path: the proxy's native object is the face as seen from the part,
  // no longer from top.
  EXPECT_EQ(FBxPathedObject(MIxFBxObject(face)), SeenOf(native).pathed);
  CComPtr<ComponentOccurrence> occurrence;
  ASSERT_EQ(S_OK, proxy->get_ContainingOccurrence(&occurrence));
  CComBSTR text;
  ASSERT_EQ(S_OK, QzTranscriptRef::ObjectToTranscriptReference(occurrence, &text));
  // The containing occurrence keeps the full chain from top, 3 then 7, and not just the innermost
  // id.
  EXPECT_EQ(L"RootDocName=" + topId_ + L";PassivePath=|3|7|;", std::wstring(text.m_str, text.Length()));
}

TEST_F(RefsFixture, ProxyMembersAnswerByName) {
  const ENTITY* face = Body(L"Solid1")->FirstKernelBody()->Parts()[0];
  CComPtr<IDispatch> proxy = Object(top_, FBxPathedObject(MIxFBxObject(face), TopPath({3, 7})));
  // The second name is in lower case, so the lookup has to ignore case.
  for (const wchar_t* name : {L"NativeObject", L"containingoccurrence"}) {
    SCOPED_TRACE(name);
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    ASSERT_EQ(S_OK, proxy->GetIDsOfNames(IID_NULL, names, 1, 0x0400, &id));
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(S_OK, proxy->Invoke(id, IID_NULL, 0x0400, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr));
    // The type is asserted first because pdispVal is only meaningful for VT_DISPATCH.
    ASSERT_EQ(VT_DISPATCH, result.vt);
    const FBxPathedObject pathed = SeenOf(result.pdispVal).pathed;
    // The first letter picks the expectation: "N" is the native object without a path, anything
    // else the occurrence 7 under path {3, 7}.
    EXPECT_TRUE(name[0] == L'N' ? pathed == FBxPathedObject(MIxFBxObject(face))
                                : pathed == FBxPathedObject(FBxOccurrenceObject(top_->GetRSeDb(), 7), TopPath({3, 7})));
    // Releases the object that Invoke handed out, which the variant owns.
    VariantClear(&result);
  }
}

TEST_F(RefsFixture, ReadingFailuresNeverRaise) {
  const std::wstring D = L"DocumentName=" + partId_;
  const std::wstring R = L"RootDocName=" + topId_;
  struct Case {
    const char* name;
    std::wstring reference;
    HRESULT expected;
  };
  // Some of these are well formed and fail only in the lookup. Path 3|9 does, because sub places
  // only occurrence 7, and 4294967295 is cut to 2147483647 when read, an id no occurrence has.
  // Others break off in the middle of a key or lack the root document that a path needs.
  const Case cases[] = {
      {"an empty path and no entity", R + L";PassivePath=|;", E_FAIL},
      {"only PassivePath", L"PassivePath=|3|7|;", E_FAIL},
      {"a key at the end", D + L";RDXENTITY", E_FAIL},
      {"RootDocName at the end", L"RootDocName", E_FAIL},
      {"a path that names no occurrence", R + L";PassivePath=|3|9|;", E_FAIL},
      {"a piece that saturates", R + L";PassivePath=|4294967295|;", E_FAIL},
      {"an unknown document", L"DocumentName=0000000000000000;RDXENTITY=" + Ref(L"Param"), E_FAIL},
      {"a reference that names nothing", D + L";RDXENTITY=999", E_FAIL},
      {"a body reference to a model-data object", D + L";Body=" + Ref(L"Param") + L";", E_FAIL},
      {"a kernel id of another body", D + L";Body=" + Ref(L"Solid1") + L";TVKENTITY=7;", E_FAIL},
      {"a body the document keeps nowhere", D + L";Body=999;TVKENTITY=2;", E_FAIL},
      {"no keys at all", L";;;===|||", E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComBSTR text(static_cast<int>(c.reference.size()), c.reference.data());
    // Starts as a junk non-null value, so the null check below proves that a failing call clears
    // the output.
    IDispatch* object = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(c.expected, QzTranscriptRef::TranscriptReferenceToObject(text, &object));
    EXPECT_EQ(nullptr, object);
  }
  IDispatch* object = nullptr;
  // A null string or a null output pointer is a bad argument, while an empty string is a valid
  // argument that names nothing and so gives E_FAIL.
  EXPECT_EQ(E_INVALIDARG, QzTranscriptRef::TranscriptReferenceToObject(nullptr, &object));
  EXPECT_EQ(E_FAIL, QzTranscriptRef::TranscriptReferenceToObject(CComBSTR(L""), &object));
  EXPECT_EQ(E_INVALIDARG, QzTranscriptRef::TranscriptReferenceToObject(CComBSTR(L"x"), nullptr));
}

TEST_F(RefsFixture, KindPriorityIsModelDataThenEntityThenBody) {
  const BODY* solid = Body(L"Solid1")->FirstKernelBody();
  struct Case {
    const char* name;
    std::wstring reference;
    FBxPathedObject expected;
  };
  const std::wstring D = L"DocumentName=" + partId_;
  // In the first case Body stands before RDXENTITY in the text and still loses, so the kind
  // decides and not the position. In the second, the kernel id of Solid1's edge is enough to find
  // it without a Body key.
  const Case cases[] = {
      {"RDXENTITY with Body", D + L";Body=" + Ref(L"Solid1") + L";RDXENTITY=" + Ref(L"Param"),
       FBxPathedObject(RDxFBxObject(Named(L"Param")))},
      {"TVKENTITY without Body searches the component",
       D + L";TVKENTITY=" + std::to_wstring(solid->Parts()[2]->KernelId()) + L";",
       FBxPathedObject(MIxFBxObject(solid->Parts()[2]))},
      {"Body alone is the body's first kernel body", D + L";Body=" + Ref(L"Solid1") + L";",
       FBxPathedObject(MIxFBxObject(solid))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IDispatch> object;
    ASSERT_EQ(S_OK, QzTranscriptRef::TranscriptReferenceToObject(
                        CComBSTR(static_cast<int>(c.reference.size()), c.reference.data()), &object));
    EXPECT_TRUE(c.expected == SeenOf(object).pathed);
  }
}

// An API object of a kind that has no reference: an identified object. As a foreign occurrence it
// also answers ComponentOccurrence (an interface without members of its own).
class IdentifiedObject : public IDispatch, public _IQzObjectSupport {
 public:
  // parent: the document it claims to lie in (none: it has no parent document).
  explicit IdentifiedObject(RSeDatabase* database, IUnknown* parent = nullptr)
      : pathed_(database, 5, {}, FBxObjectKind::IdentifiedObject), parent_(parent) {}
  // IUnknown and IDispatch give the same base pointer, so the object keeps one COM identity. With
  // a parent it also claims to be an occurrence; without one it refuses that interface.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || (parent_ && riid == IID_ComponentOccurrence))
      *ppv = static_cast<IDispatch*>(this);
    else if (riid == IID__IQzObjectSupport)
      *ppv = static_cast<_IQzObjectSupport*>(this);
    else
      return E_NOINTERFACE;
    ++refs_;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  // Never deletes: the tests keep these objects on the stack, and the count exists only to be
  // checked.
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  // Hands out the object itself, so code that expects an occurrence's id path here gets something
  // else.
  HRESULT STDMETHODCALLTYPE GetNativeObject(void** native) override {
    *native = this;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPathedObject(FBxPathedObject& object) override {
    object = pathed_;
    return S_OK;
  }
  // The query adds a reference that the caller must release; without a parent the call fails and
  // leaves the output untouched.
  HRESULT STDMETHODCALLTYPE GetParentDocument(IUnknown** document) override {
    return parent_ ? parent_->QueryInterface(IID_Document, reinterpret_cast<void**>(document)) : E_NOTIMPL;
  }
  const IID* STDMETHODCALLTYPE GetDispatchIID() override { return &IID_IDispatch; }
  ULONG Refs() const { return refs_; }

 private:
  // The initial 1 stands for the test's own variable, so a count of 1 after a call shows that
  // every reference taken was given back.
  ULONG refs_ = 1;
  FBxPathedObject pathed_;
  // Held without a reference, so the parent has to outlive this object.
  IUnknown* parent_;
};

TEST_F(RefsFixture, WritingOtherKindsAndFailures) {
  IdentifiedObject identified(part_->GetRSeDb());
  CComBSTR text;
  // A kind with no reference form is no error: the call succeeds and the text is empty.
  EXPECT_EQ(S_OK, QzTranscriptRef::ObjectToTranscriptReference(&identified, &text));
  EXPECT_EQ(0u, text.Length());
  EXPECT_EQ(1u, identified.Refs());

  // An occurrence whose reference cannot be made (its native object is no id path) still hands
  // out its (empty) text.
  IdentifiedObject foreign(part_->GetRSeDb(), part_->GetControllingUnknown());
  CComBSTR empty;
  EXPECT_EQ(E_FAIL, QzTranscriptRef::ObjectToTranscriptReference(&foreign, &empty));
  // Length() is 0 for a null string too, so this check is what tells an empty text from none at
  // all.
  ASSERT_NE(nullptr, empty.m_str);
  EXPECT_EQ(0u, empty.Length());
  EXPECT_EQ(1u, foreign.Refs());

  // A document object answers object support but stands for no model object.
  CComQIPtr<IDispatch> document(part_->GetControllingUnknown());
  BSTR none = SysAllocString(L"stale");
  // The call overwrites the output with null without freeing what was there, so the second pointer
  // is needed to free the old string.
  BSTR kept = none;
  EXPECT_EQ(E_FAIL, QzTranscriptRef::ObjectToTranscriptReference(document, &none));
  EXPECT_EQ(nullptr, none);
  SysFreeString(kept);
  EXPECT_EQ(E_INVALIDARG, QzTranscriptRef::ObjectToTranscriptReference(nullptr, &none));
  EXPECT_EQ(E_INVALIDARG, QzTranscriptRef::ObjectToTranscriptReference(document, nullptr));
}

TEST_F(RefsFixture, AnEntityOfABodyTheDocumentKeepsNowhereHasNoReference) {
  // A body outside the component: an active weldment or simulation that does not carry it ends
  // the search before the part is asked.
  for (FWxSceneDoc* document : {part_, weld_}) {
    // The new body is added to the model but to no component, weldment or simulation list, so its
    // entity exists while no search can reach it. The part covers the simulation case and weld the
    // weldment case.
    FBxModel* model = FBxModel::Find(document->GetRSeDb());
    RDxBody* loose = model->AddBody(L"Loose");
    const BODY* kernel = model->AddKernelBody(loose, 1, 0, 0);
    CComPtr<IDispatch> object = Object(document, FBxPathedObject(MIxFBxObject(kernel->Parts()[0])));
    CComBSTR text;
    EXPECT_EQ(E_FAIL, QzTranscriptRef::ObjectToTranscriptReference(object, &text));
    // Unlike the failing occurrence above, this failure hands out no string at all.
    EXPECT_EQ(nullptr, text.m_str);
  }
}

TEST(ReferenceText, ExtractReferenceValue) {
  struct Case {
    const wchar_t* reference;
    const wchar_t* key;
    const wchar_t* terminator;
    const wchar_t* expected;
  };
  // The value starts one character after the key, whatever that character is, and runs to the
  // terminator or, if there is none, to the end of the text. "DocumentName:AB;" thus gives "AB". A
  // missing key and an empty value both give an empty string, so callers cannot tell them apart.
  const Case cases[] = {
      {L"DocumentName=AB;RDXENTITY=5", L"DocumentName", L";", L"AB"},
      {L"DocumentName=AB;RDXENTITY=5RootDocName=R;", L"RDXENTITY", L"RootDocName", L"5"},
      {L"DocumentName=AB;RDXENTITY=5", L"RDXENTITY", L"RootDocName", L"5"},
      {L"XDocumentName=AB;", L"DocumentName", L";", L"AB"},   // the key need not begin an argument
      {L"DocumentName:AB;", L"DocumentName", L";", L"AB"},    // the character after the key is not examined
      {L"DocumentName=;X", L"DocumentName", L";", L""},       // a terminator right at the start
      {L"DocumentName", L"DocumentName", L";", L""},          // a key at the end
      {L"DocumentName=", L"DocumentName", L";", L""},
      {L"RDXENTITY=5", L"DocumentName", L";", L""},
      {L"A=1;A=2;", L"A", L";", L"1"},                        // the first occurrence
  };
  for (const Case& c : cases)
    EXPECT_EQ(std::wstring(c.expected), QzTranscriptRef::ExtractReferenceValue(c.reference, c.key, c.terminator))
        << c.reference;
}

TEST(ReferenceText, PassivePathReadAndWritten) {
  struct Case {
    const wchar_t* reference;
    std::vector<ULONG> ids;
  };
  // Only text between two bars counts as a piece: "x|5|y;" gives 5 alone, and "5|12;" with its
  // single bar gives nothing. Each piece is read as a signed number, so "-1" becomes 0xFFFFFFFF, "
  // +8x" gives 8, and "junk" or an empty piece gives 0 and is kept, not dropped.
  const Case cases[] = {
      {L"PassivePath=|5|12|;", {5, 12}},
      {L"PassivePath=||;", {0}},
      {L"PassivePath=5|12;", {}},
      {L"PassivePath=x|5|y;", {5}},
      {L"PassivePath=|4294967295|;", {2147483647}},
      {L"PassivePath=|-1| +8x|junk|;", {0xFFFFFFFFu, 8, 0}},
      {L"PassivePath=|-99999999999|;", {0x80000000u}},
      {L"PassivePath=|5|12|", {}},  // no ";"
      {L"PassivePath", {}},
      {L"RootDocName=R;", {}},
      {L"RootDocName=R;PassivePath=|;", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.ids, QzTranscriptRef::ParsePassivePath(c.reference)) << c.reference;
  EXPECT_EQ(L"|5|12|;", QzTranscriptRef::FormatPassivePath({5, 12}));
  EXPECT_EQ(L"|;", QzTranscriptRef::FormatPassivePath({}));
  // Ids are written unsigned but read signed, so only ids up to 2147483647 come back unchanged;
  // this one would be read as 2147483647.
  EXPECT_EQ(L"|4294967295|;", QzTranscriptRef::FormatPassivePath({0xFFFFFFFFu}));
}

TEST(ReferenceText, ParseLong32SaturatesAtThirtyTwoBits) {
  struct Case {
    const wchar_t* text;
    LONG expected;
  };
  // Leading blanks and one sign are accepted, then digits up to the first other character. The
  // sign must touch the digits, so "- 5" gives 0, and digits outside ASCII do not count. The last
  // literal is split in two because the hex escape would otherwise take in the "5". The lowest
  // value is written as a subtraction because 2147483648 does not fit a 32-bit LONG.
  const Case cases[] = {
      {L"42", 42},          {L"  \t-17abc", -17},      {L"+9", 9},
      {L"", 0},             {L"abc", 0},               {L"- 5", 0},
      {L"2147483647", 2147483647},                     {L"2147483648", 2147483647},
      {L"-2147483648", -2147483647 - 1},               {L"-2147483649", -2147483647 - 1},
      {L"99999999999999999999999", 2147483647},        {L"\x0663" L"5", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, QzTranscriptRef::ParseLong32(c.text)) << c.text;
}

}  // namespace
