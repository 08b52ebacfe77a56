// The Documents collection over the representation table: counts, positions, names (letter case,
// model states, the level-of-detail rules), enumerators and snapshots, one object per document
// whichever way it is reached, early- and late-bound; and the fixed document list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atlcomcli.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QzTalmaris.h>

#include "apiobject.h"
#include "fwxdocmanager.h"
#include "fwxscenedoc.h"
#include "pandelimodule.h"
#include "qzcontrol.h"
#include "qzdocuments.h"
#include "qzfilerefutil.h"
#include "qztest_application.h"
#include "qztest_fakes.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "svxapp.h"
#include "svxutil.h"
#include "ufrxrep.h"
#include "utxpath.h"

#include <cwctype>

namespace {

// COM gives one object a single IUnknown pointer whichever interface it is asked through, so
// comparing two results of this function decides whether two interfaces belong to the same object.
// A null argument gives a null pointer back, which lets table rows that expect no object use the
// same comparison.
ATL::CComPtr<IUnknown> Identity(IUnknown* object) {
  ATL::CComPtr<IUnknown> unknown;
  if (object) object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
  return unknown;
}

// Drives a member by name as a script host would: the name is turned into a DISPID, then invoked
// with positional arguments. A name that does not resolve returns its HRESULT before Invoke,
// leaving the result as it was. The arguments are copied bit by bit and not cleared here, so a
// BSTR inside one stays the caller's to free.
HRESULT Call(IDispatch* object, const wchar_t* name, WORD flags, std::vector<VARIANT> args, VARIANT* result) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  // DISPPARAMS takes positional arguments last first, so a call written as {first, second} has to
  // be handed over as {second, first}.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  // With no arguments the array pointer is null and its count 0. No named arguments are passed, so
  // this helper suits property gets and methods, but not property puts, which need
  // DISPID_PROPERTYPUT named.
  DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  return object->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
}

VARIANT Long(LONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}

// The framework in server mode with a part open with a view and an assembly open without one that
// references a second part (loaded, never offered to the API).
class DocumentsFixture : public ::testing::Test {
 protected:
  // The order matters: COM before registration, registration before CoCreateInstance, the
  // framework before its document manager, and the files before they are opened. A failed ASSERT
  // leaves the rest undone, yet googletest still runs TearDown, so TearDown has to cope with
  // members that were not set.
  void SetUp() override {
    // The process id in the folder name keeps test programs running at the same time out of each
    // other's files.
    folder_ = std::filesystem::temp_directory_path() / ("qz_documents_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ASSERT_EQ(S_OK, DllRegisterServer());
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_PandeliApiServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&client_)));
    ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
    manager_ = SVxUtil::GetDocManager();
    ASSERT_NE(nullptr, manager_);
    part_ = Write("Bolt.zpf", 1);
    Write("washer.zpf", 1);
    // The reference gives the washer by file name with an empty second member. Opening the frame
    // brings the washer into the representation table without making it one of the offered
    // documents.
    assembly_ = Write("frame.zaf", 2, {{L"washer.zpf", {}}});
    ASSERT_EQ(S_OK, manager_->OpenDocument(part_, &partDoc_));
    // This view reference is what puts the part, and not the assembly, among the visible
    // documents. TearDown gives it back.
    partDoc_->GetUFRxRep()->AddViewRef();
    ASSERT_EQ(S_OK, manager_->OpenDocument(assembly_, &assemblyDoc_));
    ASSERT_EQ(S_OK, QzCreateApiObject<CQzDocuments>(&docs_));
  }
  // Undoes SetUp from the top: interface pointers are released while COM and the server still run,
  // since a Release after CoUninitialize would reach into a library that may be gone. The folder
  // goes last, once the documents have been closed.
  void TearDown() override {
    docs_.Release();
    // Null when SetUp stopped before the part was opened.
    if (partDoc_) partDoc_->GetUFRxRep()->ReleaseViewRef();
    SVxApp::TerminateServer();
    client_.Release();
    DllUnregisterServer();
    CoUninitialize();
    std::filesystem::remove_all(folder_);
  }
  // Writes a document file with a new identity and returns its path. It checks with EXPECT because
  // ASSERT can be used only in functions that return void, so after a failed write the path still
  // comes back and the later open reports the trouble.
  std::wstring Write(const char* name, int type, std::vector<RSeDocumentReference> refs = {}) {
    RSeDocumentRecord record;
    record.documentType = type;
    GUID id{};
    CoCreateGuid(&id);
    record.identity = UTxGUID(id);
    record.references = std::move(refs);
    std::wstring path = QzText::FromUtf8((folder_ / name).string());
    EXPECT_EQ(S_OK, RSeDocumentFile::Write(path, record));
    return path;
  }
  // Converts one wide character at a time, so the length does not change and the result differs
  // from the path in letter case alone.
  static std::wstring Upper(std::wstring s) {
    for (wchar_t& c : s) c = static_cast<wchar_t>(towupper(c));
    return s;
  }

  std::filesystem::path folder_;
  ATL::CComPtr<IUnknown> client_;
  FWxDocManager* manager_ = nullptr;
  std::wstring part_, assembly_;
  // Plain pointers without a reference of their own; they may be used only while the document
  // stays open, which here means until TerminateServer.
  FWxSceneDoc* partDoc_ = nullptr;
  FWxSceneDoc* assemblyDoc_ = nullptr;
  ATL::CComPtr<Documents> docs_;
};

TEST_F(DocumentsFixture, CountsTypeAndFaces) {
  // Starting at -1 makes a getter that returns S_OK without writing its result show up as a wrong
  // count.
  LONG count = -1, loaded = -1;
  ASSERT_EQ(S_OK, docs_->get_Count(&count));
  ASSERT_EQ(S_OK, docs_->get_LoadedCount(&loaded));
  EXPECT_EQ(2, count);
  EXPECT_EQ(3, loaded);  // the referenced part is loaded but not offered
  ObjectTypeEnum type{};
  ASSERT_EQ(S_OK, docs_->get_Type(&type));
  EXPECT_EQ(0x03000300, type);
  EXPECT_EQ(E_INVALIDARG, docs_->get_Count(nullptr));
  EXPECT_EQ(E_INVALIDARG, docs_->get_LoadedCount(nullptr));
  // The pointer starts non-null so that the check after the refused query proves it was cleared,
  // as QueryInterface must do on failure.
  void* face = reinterpret_cast<void*>(1);
  // The live collection refuses the enumerator interface, unlike the fixed list in DocumentEnum,
  // which answers both.
  EXPECT_EQ(E_NOINTERFACE, docs_->QueryInterface(IID_DocumentsEnumerator, &face));
  EXPECT_EQ(nullptr, face);
  ATL::CComQIPtr<IDispatch> dispatch(docs_);
  EXPECT_TRUE(dispatch);
}

TEST_F(DocumentsFixture, ItemByPositionAndName) {
  // Both identities are held for the whole test, so the raw pointers in the tables below stay
  // valid.
  const ATL::CComPtr<IUnknown> part = Identity(partDoc_->GetControllingUnknown());
  const ATL::CComPtr<IUnknown> assembly = Identity(assemblyDoc_->GetControllingUnknown());
  // Positions start at 1 and follow the order of opening: the part was opened first and is 1, the
  // assembly is 2. With two documents, 0, -1 and 3 all fall outside the range and must leave the
  // result null.
  struct {
    LONG index;
    HRESULT expected;
    IUnknown* object;
  } positions[] = {{0, E_INVALIDARG, nullptr}, {-1, E_INVALIDARG, nullptr}, {1, S_OK, part},
                   {2, S_OK, assembly},        {3, E_INVALIDARG, nullptr}};
  for (const auto& row : positions) {
    SCOPED_TRACE(row.index);
    ATL::CComPtr<Document> document;
    EXPECT_EQ(row.expected, docs_->get_Item(row.index, &document));
    EXPECT_EQ(row.object, Identity(document).p);
  }
  const std::wstring washer = QzText::FromUtf8((folder_ / "washer.zpf").string());
  // Each name is matched against the names the documents were opened under. Upper case still finds
  // the part, and "<Large>" is cut off before the comparison, so it finds the assembly although
  // that was opened without a model state. Quotes are not stripped here, whereas Open accepts a
  // quoted name.
  struct {
    std::wstring name;
    HRESULT expected;
    IUnknown* object;
  } names[] = {{part_, S_OK, part},
               {Upper(part_), S_OK, part},
               {assembly_ + L"<Large>", S_OK, assembly},  // a model state compares by its file
               {L"\"" + assembly_ + L"\"", E_INVALIDARG, nullptr},  // compared as given
               {washer, E_INVALIDARG, nullptr},  // loaded only as a reference
               {part_ + L".bak", E_INVALIDARG, nullptr},
               {L"", E_INVALIDARG, nullptr}};
  for (const auto& row : names) {
    SCOPED_TRACE(QzText::ToUtf8(row.name));
    // An empty string becomes an empty BSTR, not a null one; the null name is a separate case
    // after the loop.
    ATL::CComBSTR name(row.name.c_str());
    ATL::CComPtr<Document> document;
    EXPECT_EQ(row.expected, docs_->get_ItemByName(name, &document));
    EXPECT_EQ(row.object, Identity(document).p);
  }
  ATL::CComPtr<Document> document;
  EXPECT_EQ(E_INVALIDARG, docs_->get_ItemByName(nullptr, &document));
  EXPECT_EQ(E_INVALIDARG, docs_->get_Item(1, nullptr));
}

// Both enumerators are taken before a third document is opened. Count then rises from 2 to 3
// because the collection reads the table anew, while the enumerators keep the contents they were
// made with.
TEST_F(DocumentsFixture, EnumeratorsAreSnapshotsOfTheSameObjects) {
  ATL::CComPtr<IUnknown> unknown;
  ASSERT_EQ(S_OK, docs_->get__NewEnum(&unknown));
  ATL::CComQIPtr<IEnumVARIANT> all(unknown);
  ASSERT_TRUE(all);
  ATL::CComPtr<DocumentsEnumerator> visible;
  ASSERT_EQ(S_OK, docs_->get_VisibleDocuments(&visible));

  // Later opens change neither.
  FWxSceneDoc* later = nullptr;
  ASSERT_EQ(S_OK, manager_->OpenDocument(Write("late.zdf", 4), &later));
  LONG count = 0;
  ASSERT_EQ(S_OK, docs_->get_Count(&count));
  EXPECT_EQ(3, count);

  // The identities are kept as bare addresses and only compared. The documents stay open
  // throughout, so no address can pass to another object meanwhile.
  std::vector<IUnknown*> walked;
  VARIANT item;
  VariantInit(&item);
  ULONG fetched = 0;
  // Next answers S_OK only when it delivers the full number asked for, so asking for one at a time
  // ends the loop at the first S_FALSE. Each item carries a reference that VariantClear gives back
  // before the variable is filled again.
  while (all->Next(1, &item, &fetched) == S_OK) {
    ASSERT_EQ(VT_DISPATCH, item.vt);
    walked.push_back(Identity(item.pdispVal).p);
    VariantClear(&item);
  }
  ASSERT_EQ(2u, walked.size());
  EXPECT_EQ(Identity(partDoc_->GetControllingUnknown()).p, walked[0]);
  EXPECT_EQ(Identity(assemblyDoc_->GetControllingUnknown()).p, walked[1]);

  ASSERT_EQ(S_OK, visible->get_Count(&count));
  EXPECT_EQ(1, count);  // only the part has a view
  ATL::CComPtr<Document> first;
  ASSERT_EQ(S_OK, visible->get_Item(1, &first));
  EXPECT_EQ(Identity(partDoc_->GetControllingUnknown()), Identity(first));
  ObjectTypeEnum type{};
  ASSERT_EQ(S_OK, visible->get_Type(&type));
  EXPECT_EQ(0x03004700, type);
}

// The API object of a document is reached through the registered factory, so without one each
// lookup fails with E_FAIL even for an open document. Count needs no API object and goes on
// working.
TEST_F(DocumentsFixture, WithoutAPrivateFactoryTheLookupsFail) {
  // The factory is shared by the whole process, so it is kept here and registered again at the
  // end. The checks in between are EXPECTs, which do not leave the function early and skip that
  // step.
  _IQzPandeliPvtFactory* registered = QzFileRefUtil::PandeliPvtFactory();
  QzFileRefUtil::SetPandeliPvtFactory(nullptr);
  ATL::CComPtr<Document> document;
  ATL::CComPtr<IUnknown> unknown;
  ATL::CComPtr<DocumentsEnumerator> visible;
  ATL::CComBSTR name(part_.c_str());
  EXPECT_EQ(E_FAIL, docs_->get_Item(1, &document));
  EXPECT_EQ(E_FAIL, docs_->get_ItemByName(name, &document));
  EXPECT_EQ(E_FAIL, docs_->get__NewEnum(&unknown));
  EXPECT_EQ(E_FAIL, docs_->get_VisibleDocuments(&visible));
  LONG count = 0;
  EXPECT_EQ(S_OK, docs_->get_Count(&count));
  QzFileRefUtil::SetPandeliPvtFactory(registered);
}

TEST_F(DocumentsFixture, LateBoundAsAScriptWalksIt) {
  ATL::CComQIPtr<IDispatch> dispatch(docs_);
  VARIANT result;
  VariantInit(&result);
  // The name is given in lower case on purpose: late-bound lookup has to find Count regardless of
  // letter case.
  ASSERT_EQ(S_OK, Call(dispatch, L"count", DISPATCH_PROPERTYGET, {}, &result));
  EXPECT_EQ(2, result.lVal);
  VariantClear(&result);
  // The default member is Item.
  DISPPARAMS params = {nullptr, nullptr, 0, 0};
  VARIANT index = Long(2);
  // DISPID_VALUE reaches the default member without a name lookup, as the script expression
  // docs(2) does.
  params.rgvarg = &index;
  params.cArgs = 1;
  ASSERT_EQ(S_OK, dispatch->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &params, &result, nullptr, nullptr));
  ASSERT_EQ(VT_DISPATCH, result.vt);
  EXPECT_EQ(Identity(assemblyDoc_->GetControllingUnknown()), Identity(result.pdispVal));
  VariantClear(&result);
  VARIANT name;
  VariantInit(&name);
  name.vt = VT_BSTR;
  // The variant owns this string. Call leaves its arguments alone, so the VariantClear of the name
  // further down is what frees it.
  name.bstrVal = SysAllocString(Upper(part_).c_str());
  ASSERT_EQ(S_OK, Call(dispatch, L"ItemByName", DISPATCH_PROPERTYGET, {name}, &result));
  EXPECT_EQ(Identity(partDoc_->GetControllingUnknown()), Identity(result.pdispVal));
  VariantClear(&result);
  VariantClear(&name);
  ASSERT_EQ(S_OK, Call(dispatch, L"_NewEnum", DISPATCH_PROPERTYGET, {}, &result));
  // The query takes a reference of its own, so the enumerator survives the clearing of the result.
  ATL::CComQIPtr<IEnumVARIANT> walk(result.punkVal);
  VariantClear(&result);
  ASSERT_TRUE(walk);
  VARIANT items[3];
  for (VARIANT& v : items) VariantInit(&v);
  ULONG fetched = 0;
  // Asking for three of two items gives S_FALSE with 2 fetched. The third slot keeps the empty
  // value from VariantInit, so clearing the whole array is valid.
  EXPECT_EQ(S_FALSE, walk->Next(3, items, &fetched));
  EXPECT_EQ(2u, fetched);
  for (VARIANT& v : items) VariantClear(&v);
}

// The level-of-detail rules over a factory and one member of its document, the factory with and
// without a scene document.
TEST(DocumentsByName, LevelOfDetailRows) {
  // Each row sets the state of one factory and one member, and names which of them the search must
  // hand back. No server is needed, since the representations are created directly in the table.
  struct Row {
    const char* name;
    bool lastActive;
    bool factoryHasScene;
    bool memberHasScene;
    bool memberActivated;
    bool recorded;  // the factory recorded the member's id
    int expected;   // 0 none, 1 factory, 2 member
  } rows[] = {
      {"last active, factory with scene", true, true, true, false, false, 1},
      {"last active, only member with scene", true, false, true, false, false, 2},
      {"last active, neither with scene", true, false, false, false, false, 0},  // factory unsuitable
      {"not active, recorded", false, true, false, false, true, 1},
      {"not active, not recorded", false, true, true, false, false, 2},
      {"activated, not last active", false, true, true, true, true, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    UFRxRep* factory = UFRxRep::Create(2, L"/lod/frame.zaf");
    UFRxRep* member = UFRxRep::CreateLODMember(factory, L"Large");
    ASSERT_NE(nullptr, member);
    // Opened under another name, so that the search meets the member and the rules decide.
    factory->SetOpenString(L"/lod/copy of frame.zaf");
    {
      // The scene documents live in an inner scope so that they are destroyed before the
      // representations they were built on are released.
      std::unique_ptr<FWxSceneDoc> factoryScene(row.factoryHasScene ? new FWxSceneDoc(factory) : nullptr);
      std::unique_ptr<FWxSceneDoc> memberScene(row.memberHasScene ? new FWxSceneDoc(member) : nullptr);
      if (row.lastActive) member->Document()->SetLastActiveRepID(member->RepID());
      if (row.memberActivated) member->Struct_Activate(nullptr);
      if (row.recorded) factory->SetRecordedMemberRepID(member->RepID());
      // The factory no longer carries the asked file name, but the member's name reduces to
      // /lod/frame.zaf and matches in spite of the letter case. The rules then choose: in the
      // second row the member is last active and the factory has no scene document, so the member
      // is returned. In the third neither has one, the choice falls on the factory, and it is
      // dropped as unsuitable.
      UFRxRep* found = CQzDocuments::FindRepForApiByFullName(L"/LOD/FRAME.zaf<large>");
      EXPECT_EQ(row.expected == 0 ? nullptr : row.expected == 1 ? factory : member, found);
    }
    member->Release();
    factory->Release();
  }
}

// The search as a walk of the whole table, the way it was before the name index: the reference
// the index must agree with.
UFRxRep* ScanByFullName(const std::wstring& fullName) {
  // Reduces a model-state name to its file, so "/w/Frame.zaf<Large>" compares as "/w/Frame.zaf".
  // Any other name is used exactly as written, blanks included.
  auto comparable = [](const std::wstring& name) {
    UTxPath path(name, UTxPath::kInputName);
    return path.PathType() == UTxPath::kRepresentationEmbedded ? path.PhysicalDocPath() : name;
  };
  // Lengths are compared first, which keeps the index inside both strings.
  auto same = [](const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (towlower(static_cast<wint_t>(a[i])) != towlower(static_cast<wint_t>(b[i]))) return false;
    return true;
  };
  const std::wstring wanted = comparable(fullName);
  UFRxRep* match = nullptr;
  for (UFRxRep* rep : UFRxRep::Reps()) {
    // Members pass even when they are not suitable themselves, because they may lead to a factory
    // that is. The last line of the function applies the suitability test to whatever was chosen.
    if (!rep->IsLODMemberRep() && !rep->IsSuitableForAPI()) continue;
    if (same(comparable(rep->OpenString()), wanted)) {
      match = rep;
      // The first match in table order wins, and the index must choose the same one when names
      // differ only in letter case.
      break;
    }
  }
  if (!match) return nullptr;
  UFRxRep* result = match;
  if (match->IsLODMemberRep()) {
    UFRxDocument* document = match->Document();
    UFRxRep* factory = document->LODFactoryRep();
    // A last active member gives way to a factory with a scene document, then stands for itself if
    // it has one. A member neither last active nor activated gives way only to a factory that
    // recorded its id. An activated member that is not last active is returned as it is.
    if (document->LastActiveLODRep() == match)
      result = factory && factory->SceneDoc(0) ? factory : match->SceneDoc(0) ? match : factory;
    else if (!match->IsActivated())
      result = factory && factory->RecordedMemberRepID() == match->RepID() ? factory : match;
  }
  return result && result->IsSuitableForAPI() ? result : nullptr;
}

// The name index against the scan over a table of open names (letter case, representation parts,
// blanks, names met twice, documents not offered to the API, a model-state member) and of asked
// names, again after each change the index must follow: a save-as, a close, an open, a document
// that stops being offered.
TEST(DocumentsByName, TheNameIndexFindsWhatTheScanFinds) {
  struct Open {
    const wchar_t* name;
    bool suitable;
  };
  // The positions in this table are used below: 0, 1 and 2 are one name in three spellings, the
  // third not offered; 4 is the factory of the member made next; 5 is the entry closed later.
  const Open opened[] = {
      {L"/w/Bolt.zpf", true},       {L"/w/BOLT.zpf", true},     {L"/w/bolt.zpf", false},
      {L"/w/Frame.zaf<Large>", true}, {L"/w/Frame.zaf", false}, {L" /w/Pad.zpf", true},
      {L"/w/Pad.zpf ", true},       {L"/w/two  blanks.zpf", true}, {L"/w/Ärger.zpf", true},
      {L"", true},
  };
  std::vector<UFRxRep*> reps;
  for (const Open& o : opened) {
    reps.push_back(UFRxRep::Create(1, o.name));
    // The API reference is what makes a representation suitable in this test; giving it back later
    // takes the document off the offer.
    if (o.suitable) reps.back()->AddApiRef();
  }
  UFRxRep* member = UFRxRep::CreateLODMember(reps[4], L"Small");
  ASSERT_NE(nullptr, member);
  // Besides names that are open, the list holds "/w/Nut.zpf", which nothing matches until the
  // save-as, and forms with an empty file or an empty state part, where index and scan could
  // easily part ways.
  const std::vector<std::wstring> asked = {
      L"/w/Bolt.zpf", L"/W/BOLT.ZPF", L"/w/bolt.zpf<Any>", L"/w/Frame.zaf", L"/w/frame.zaf<small>",
      L"/w/Frame.zaf<Large>", L"/w/Pad.zpf", L" /w/Pad.zpf", L"/w/Pad.zpf ", L"/w/two blanks.zpf",
      L"/w/two  blanks.zpf", L"/w/ärger.zpf", L"/w/ÄRGER.ZPF", L"", L"<Large>", L"/w/Nut.zpf", L"/w/Nut.zpf<>"};
  // Compares the two searches by pointer over the whole list. It is called again after each
  // change, so an index entry left stale by that change shows up as a difference.
  auto compare = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const std::wstring& name : asked) {
      SCOPED_TRACE(QzText::ToUtf8(name));
      EXPECT_EQ(ScanByFullName(name), CQzDocuments::FindRepForApiByFullName(name));
    }
  };
  compare("as opened");
  EXPECT_EQ(reps[0], CQzDocuments::FindRepForApiByFullName(L"/W/BOLT.ZPF")) << "the first in table order";
  // The rename moves entry 0 to another key. The old key must then lead to entry 1, the next with
  // that name, and not to nothing.
  reps[0]->SetOpenString(L"/w/Nut.zpf");
  compare("after a save-as");
  EXPECT_EQ(reps[0], CQzDocuments::FindRepForApiByFullName(L"/w/nut.zpf"));
  EXPECT_EQ(reps[1], CQzDocuments::FindRepForApiByFullName(L"/w/bolt.zpf"));
  reps[1]->ReleaseApiRef();
  compare("after one stops being offered");
  // Entry 1 has just lost its API reference and entry 2 never had one, so no spelling of the bolt
  // is left to offer.
  EXPECT_EQ(nullptr, CQzDocuments::FindRepForApiByFullName(L"/w/bolt.zpf"));
  reps[5]->Release();
  // Marks the slot as already released, so that the loop at the end does not release it again.
  reps[5] = nullptr;
  compare("after a close");
  reps.push_back(UFRxRep::Create(1, L"/w/BOLT.ZPF"));
  reps.back()->AddApiRef();
  compare("after an open");
  EXPECT_EQ(reps.back(), CQzDocuments::FindRepForApiByFullName(L"/w/bolt.zpf"));
  member->Release();
  for (UFRxRep* rep : reps)
    if (rep) rep->Release();
  // With the whole table released, the index must not keep an entry for a representation that no
  // longer exists.
  EXPECT_EQ(nullptr, CQzDocuments::FindRepForApiByFullName(L"/w/bolt.zpf"));
}

TEST(DocumentEnum, FixedListMembersAndTheQueriedItems) {
  QzTest::FakeDispatch a, b;
  // The null in the middle tests that an empty place counts as an item: it has position 2, is
  // skipped and fetched like the others.
  std::vector<IUnknown*> items = {&a, nullptr, &b};
  auto* list = new CQzDocumentEnum(items);
  ATL::CComPtr<IEnumUnknown> enumerator;
  ASSERT_EQ(S_OK, list->QueryInterface(IID_IEnumUnknown, reinterpret_cast<void**>(&enumerator)));
  ATL::CComQIPtr<Documents> face(enumerator);
  ASSERT_TRUE(face);
  ATL::CComQIPtr<DocumentsEnumerator> asEnumerator(enumerator);
  EXPECT_TRUE(asEnumerator);

  // The collection's own members are not served, and touch nothing.
  Document* untouched = reinterpret_cast<Document*>(0x1);
  LONG count = 77;
  EXPECT_EQ(E_NOTIMPL, face->get_ItemByName(nullptr, &untouched));
  EXPECT_EQ(E_NOTIMPL, face->Open(nullptr, VARIANT_TRUE, &untouched));
  EXPECT_EQ(E_NOTIMPL, face->get_LoadedCount(&count));
  EXPECT_EQ(E_NOTIMPL, face->CloseAll(VARIANT_TRUE));
  EXPECT_EQ(reinterpret_cast<Document*>(0x1), untouched);
  EXPECT_EQ(77, count);

  IUnknown* got[3] = {};
  ULONG fetched = 9;
  // Next may leave out the fetched count only when a single item is asked for; with two the caller
  // could not tell how many arrived.
  EXPECT_EQ(E_INVALIDARG, enumerator->Next(2, got, nullptr));
  EXPECT_EQ(S_OK, enumerator->Next(1, got, nullptr));
  EXPECT_EQ(static_cast<IUnknown*>(&a), got[0]);
  got[0]->Release();
  // After one Next and one Skip the cursor stands at the third item. The clone is made there, so
  // both enumerators have just the last item ahead, and asking for three gives one with S_FALSE.
  EXPECT_EQ(S_OK, enumerator->Skip(1));
  ATL::CComPtr<IEnumUnknown> clone;
  ASSERT_EQ(S_OK, enumerator->Clone(&clone));
  EXPECT_EQ(S_FALSE, enumerator->Next(3, got, &fetched));
  EXPECT_EQ(1u, fetched);
  EXPECT_EQ(static_cast<IUnknown*>(&b), got[0]);
  got[0]->Release();
  EXPECT_EQ(S_FALSE, enumerator->Next(1, got, nullptr));  // at the end
  EXPECT_EQ(S_FALSE, enumerator->Skip(1));
  EXPECT_EQ(S_OK, clone->Next(1, got, nullptr));  // the clone kept its own cursor
  EXPECT_EQ(static_cast<IUnknown*>(&b), got[0]);
  got[0]->Release();
  EXPECT_EQ(S_OK, enumerator->Reset());
  // From the start again, two items are delivered with S_OK, the second being the null entry. Only
  // the first holds a reference to give back.
  EXPECT_EQ(S_OK, enumerator->Next(2, got, &fetched));
  EXPECT_EQ(nullptr, got[1]);
  got[0]->Release();

  // Items are queried: the Document face is asked of the stored pointer (a fake answers no Document).
  ATL::CComPtr<Document> document;
  EXPECT_EQ(E_NOINTERFACE, face->get_Item(1, &document));
  // The null entry succeeds with a null result, whereas positions 0 and 4 lie outside the three
  // items and are refused.
  EXPECT_EQ(S_OK, face->get_Item(2, &document));
  EXPECT_EQ(nullptr, document.p);
  EXPECT_EQ(E_INVALIDARG, face->get_Item(0, &document));
  EXPECT_EQ(E_INVALIDARG, face->get_Item(4, &document));
  ATL::CComPtr<IUnknown> walk;
  ASSERT_EQ(S_OK, face->get__NewEnum(&walk));
  ATL::CComQIPtr<IEnumVARIANT> variants(walk);
  VARIANT v[3];
  for (VARIANT& x : v) VariantInit(&x);
  ASSERT_EQ(S_OK, variants->Next(3, v, &fetched));
  EXPECT_EQ(VT_DISPATCH, v[0].vt);
  EXPECT_EQ(static_cast<IDispatch*>(&a), v[0].pdispVal);
  EXPECT_EQ(nullptr, v[1].pdispVal);
  for (VARIANT& x : v) VariantClear(&x);
}

}  // namespace

namespace {

// The Application's Documents: made on first request, the same object every time, by name too.
TEST_F(DocumentsFixture, TheApplicationKeepsOneCollection) {
  ATL::CComPtr<TalmarisServerObject> server;
  // Attach takes over the reference that Create returned without adding another.
  server.Attach(QzTest::TestApplication::Create());
  ATL::CComPtr<Documents> first, second;
  ASSERT_EQ(S_OK, server->get_Documents(&first));
  ASSERT_EQ(S_OK, server->get_Documents(&second));
  EXPECT_EQ(first.p, second.p);
  VARIANT result;
  VariantInit(&result);
  ATL::CComQIPtr<IDispatch> dispatch(server);
  ASSERT_EQ(S_OK, Call(dispatch, L"Documents", DISPATCH_PROPERTYGET, {}, &result));
  ASSERT_EQ(VT_DISPATCH, result.vt);
  EXPECT_EQ(Identity(first), Identity(result.pdispVal));
  VariantClear(&result);
  // The Application's collection sees the two documents the fixture opened through the manager,
  // since it reads the same table.
  LONG count = 0;
  ASSERT_EQ(S_OK, first->get_Count(&count));
  EXPECT_EQ(2, count);
}

}  // namespace
