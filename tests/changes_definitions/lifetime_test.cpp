// Registration and lifetime: releasing never unregisters; Delete on a definition or a collection
// drops it; the last definition's Delete drops its collection from the manager; dropped objects
// answer E_FAIL where they need their owner; a held child keeps its owners alive past the
// Application, and everything goes once the last client reference goes.
#include <gtest/gtest.h>

#include "definitions_fixture.h"

namespace {

using namespace QzDefsTest;

class Lifetimes : public DefinitionsTest {
 protected:
  // A definition of client "client" as the only thing a client holds, the Application gone.
  CComPtr<ChangeDefinitionObject> HoldOnlyADefinition() {
    CComPtr<ChangeDefinitionObject> definition;
    {
      CComPtr<ChangeDefinitions> definitions = AddClient(L"client");
      definition = AddDefinition(definitions, L"Cmd");
    }
    m_manager.Release();
    ReleaseApplication();
    return definition;
  }
};

LONG CountOf(ChangeManager* manager) {
  LONG count = -1;
  EXPECT_EQ(S_OK, manager->get_Count(&count));
  return count;
}

LONG CountOf(ChangeDefinitions* definitions) {
  LONG count = -1;
  EXPECT_EQ(S_OK, definitions->get_Count(&count));
  return count;
}

// The identity of an object, for comparing after every reference was let go.
IUnknown* IdentityOf(IUnknown* object) {
  CComPtr<IUnknown> identity;
  EXPECT_EQ(S_OK, object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
  return identity;
}

}  // namespace

TEST_F(Lifetimes, ReleasedDefinitionsAndCollectionsAreFoundAgain) {
  IUnknown* collection = nullptr;
  IUnknown* definition = nullptr;
  {
    CComPtr<ChangeDefinitions> definitions = AddClient(L"client");
    CComPtr<ChangeDefinitionObject> added = AddDefinition(definitions, L"Cmd", L"Command");
    collection = IdentityOf(definitions);
    definition = IdentityOf(added);
  }
  const int64_t live = LiveObjects();
  CComPtr<ChangeDefinitions> definitions;
  ASSERT_EQ(S_OK, m_manager->get_Item(CComVariant(L"client"), &definitions));
  EXPECT_EQ(collection, IdentityOf(definitions));
  CComPtr<ChangeDefinitionObject> again;
  ASSERT_EQ(S_OK, definitions->get_Item(CComVariant(L"Cmd"), &again));
  EXPECT_EQ(definition, IdentityOf(again));
  EXPECT_EQ(live, LiveObjects()) << "the same objects, none made";
}

TEST_F(Lifetimes, DeletingTheOnlyDefinitionDropsTheCollectionFromTheManager) {
  CComPtr<ChangeDefinitions> keep = AddClient(L"keep");
  AddDefinition(keep, L"Stays");
  CComPtr<ChangeDefinitions> definitions = AddClient(L"client");
  CComPtr<ChangeDefinitionObject> only = AddDefinition(definitions, L"Only");
  ASSERT_EQ(2, CountOf(m_manager));

  ASSERT_EQ(S_OK, only->Delete());
  EXPECT_EQ(1, CountOf(m_manager));
  CComPtr<ChangeDefinitions> found;
  EXPECT_EQ(E_INVALIDARG, m_manager->get_Item(CComVariant(L"client"), &found));
  EXPECT_EQ(E_FAIL, only->Delete()) << "deleted once already";

  // The dropped collection still answers, and takes definitions nobody can reach through the manager.
  CComBSTR id;
  ASSERT_EQ(S_OK, definitions->get_ClientId(&id));
  EXPECT_EQ(L"client", Text(id));
  EXPECT_EQ(0, CountOf(definitions));
  CComPtr<ChangeDefinitionObject> late = AddDefinition(definitions, L"Late");
  EXPECT_EQ(1, CountOf(definitions));
  CComPtr<ChangeManager> parent;
  EXPECT_EQ(E_FAIL, late->get_Parent(&parent)) << "its collection has no manager";
  CComPtr<ChangeDefinitions> sameId = AddClient(L"client");
  EXPECT_FALSE(sameId.IsEqualObject(definitions)) << "the id is free again";
  // Deleting the last definition of a dropped collection reaches no manager.
  ASSERT_EQ(S_OK, late->Delete());
  EXPECT_EQ(2, CountOf(m_manager));
  // Its own Delete empties it and fails.
  AddDefinition(definitions, L"Again");
  EXPECT_EQ(E_FAIL, definitions->Delete());
  EXPECT_EQ(0, CountOf(definitions));
}

TEST_F(Lifetimes, ADroppedDefinitionFailsWhereItNeedsItsCollectionOnly) {
  CComPtr<ChangeDefinitions> definitions = AddClient(L"client");
  AddDefinition(definitions, L"Other");
  CComPtr<ChangeDefinitionObject> definition = AddDefinition(definitions, L"Cmd", L"The command");
  ASSERT_EQ(S_OK, definition->put_CommandType(kFilePropertyEditCmdType));
  ASSERT_EQ(S_OK, definition->Delete());

  CComBSTR text;
  EXPECT_EQ(E_FAIL, definition->get_ClientId(&text));
  EXPECT_EQ(nullptr, text.m_str);
  CComPtr<ChangeManager> parent;
  EXPECT_EQ(E_FAIL, definition->get_Parent(&parent));
  EXPECT_EQ(E_FAIL, definition->Delete());
  ASSERT_EQ(S_OK, definition->get_InternalName(&text));
  EXPECT_EQ(L"Cmd", Text(text));
  text.Empty();
  ASSERT_EQ(S_OK, definition->get_DisplayName(&text));
  EXPECT_EQ(L"The command", Text(text));
  LONG type = 0;
  ASSERT_EQ(S_OK, definition->get_CommandType(&type));
  EXPECT_EQ(kFilePropertyEditCmdType, type);
  EXPECT_EQ(1, CountOf(definitions));
  CComPtr<ChangeDefinitionObject> found;
  EXPECT_EQ(E_INVALIDARG, definitions->get_Item(CComVariant(L"Cmd"), &found));
}

TEST_F(Lifetimes, CollectionDeleteDropsEveryDefinitionAndLeavesTheManager) {
  CComPtr<ChangeDefinitions> definitions = AddClient(L"client");
  CComPtr<ChangeDefinitionObject> a = AddDefinition(definitions, L"A");
  CComPtr<ChangeDefinitionObject> b = AddDefinition(definitions, L"B");
  ASSERT_EQ(S_OK, definitions->Delete());
  EXPECT_EQ(0, CountOf(definitions));
  EXPECT_EQ(0, CountOf(m_manager));
  for (ChangeDefinitionObject* d : {a.p, b.p}) {
    CComBSTR id;
    EXPECT_EQ(E_FAIL, d->get_ClientId(&id));
  }
  EXPECT_EQ(E_FAIL, definitions->Delete()) << "no manager any more";
}

TEST_F(Lifetimes, ParentAndClientIdReachThroughTheCollection) {
  CComPtr<ChangeDefinitions> definitions = AddClient(L"client");
  CComPtr<ChangeDefinitionObject> definition = AddDefinition(definitions, L"Cmd");
  CComPtr<ChangeManager> parent;
  ASSERT_EQ(S_OK, definition->get_Parent(&parent));
  EXPECT_TRUE(parent.IsEqualObject(m_manager));
  CComBSTR id;
  ASSERT_EQ(S_OK, definition->get_ClientId(&id));
  EXPECT_EQ(L"client", Text(id));
}

// A client that holds only a definition keeps its collection and the manager after the
// Application let the manager go; releasing it ends all three.
TEST_F(Lifetimes, AHeldDefinitionKeepsItsOwnersAliveUntilItGoes) {
  const int64_t before = LiveObjects();
  CComPtr<ChangeDefinitionObject> definition = HoldOnlyADefinition();
  EXPECT_EQ(before + 1, LiveObjects()) << "manager, collection and definition live; the Application went";
  CComBSTR id;
  ASSERT_EQ(S_OK, definition->get_ClientId(&id));
  EXPECT_EQ(L"client", Text(id));
  CComPtr<ChangeManager> parent;
  ASSERT_EQ(S_OK, definition->get_Parent(&parent));
  LONG count = 0;
  ASSERT_EQ(S_OK, parent->get_Count(&count));
  EXPECT_EQ(1, count);
  parent.Release();
  definition.Release();
  EXPECT_EQ(before - 2, LiveObjects()) << "manager, collection, definition and the Application are gone";
}

// Deleting the definition that is the last hold on everything: the collection and the manager go
// inside the call, and the definition with the client's last reference.
TEST_F(Lifetimes, DeletingTheLastHeldDefinitionAfterTheApplicationWent) {
  const int64_t before = LiveObjects();
  CComPtr<ChangeDefinitionObject> definition = HoldOnlyADefinition();
  ASSERT_EQ(S_OK, definition->Delete());
  EXPECT_EQ(before - 1, LiveObjects()) << "only the definition is left";
  CComBSTR name;
  ASSERT_EQ(S_OK, definition->get_InternalName(&name));
  EXPECT_EQ(L"Cmd", Text(name));
  definition.Release();
  EXPECT_EQ(before - 2, LiveObjects());
}

// A dropped collection held only by its definition's hold goes when that definition is deleted.
TEST_F(Lifetimes, ADroppedCollectionHeldOnlyThroughItsDefinition) {
  CComPtr<ChangeDefinitionObject> first, second;
  const int64_t before = LiveObjects();
  {
    CComPtr<ChangeDefinitions> definitions = AddClient(L"client");
    first = AddDefinition(definitions, L"First");
    ASSERT_EQ(S_OK, first->Delete());  // the collection leaves the manager
    second = AddDefinition(definitions, L"Second");
  }
  EXPECT_EQ(before + 3, LiveObjects()) << "the dropped collection and both definitions";
  ASSERT_EQ(S_OK, second->Delete());
  EXPECT_EQ(before + 2, LiveObjects()) << "the collection went inside Delete";
  CComBSTR id;
  EXPECT_EQ(E_FAIL, second->get_ClientId(&id));
}

TEST_F(Lifetimes, TheManagerIsTheApplicationsOneMember) {
  CComPtr<ChangeManager> again;
  ASSERT_EQ(S_OK, m_server->get_ChangeManager(&again));
  EXPECT_TRUE(again.IsEqualObject(m_manager));
  ObjectTypeEnum type{};
  ASSERT_EQ(S_OK, m_manager->get_Type(&type));
  EXPECT_EQ(0x0300DF00, type);
  CComPtr<IDispatch> application, parent;
  ASSERT_EQ(S_OK, m_manager->get_Application(&application));
  ASSERT_EQ(S_OK, m_manager->get_Parent(&parent));
  EXPECT_TRUE(application.IsEqualObject(m_server));
  EXPECT_TRUE(parent.IsEqualObject(m_server));
  EXPECT_FALSE(CComQIPtr<ChangeDefinitions>(m_manager)) << "its own faces only";
  EXPECT_FALSE(CComQIPtr<IConnectionPointContainer>(m_manager));
  EXPECT_EQ(E_INVALIDARG, m_server->get_ChangeManager(nullptr));
}

// The reference conversions are the transcript references' own (tested with them); the manager
// hands their answers on, early-bound and by name.
TEST_F(Lifetimes, TheManagerHandsOnTheReferenceConversions) {
  QzTest::FakeDispatch foreign;
  BSTR text = reinterpret_cast<BSTR>(0x10);
  EXPECT_EQ(E_INVALIDARG, m_manager->ObjectToTranscriptReference(nullptr, &text));
  EXPECT_EQ(nullptr, text);
  EXPECT_EQ(E_INVALIDARG, m_manager->ObjectToTranscriptReference(&foreign, nullptr));
  EXPECT_EQ(E_FAIL, m_manager->ObjectToTranscriptReference(&foreign, &text)) << "no object support";
  IDispatch* object = reinterpret_cast<IDispatch*>(0x10);
  EXPECT_EQ(E_INVALIDARG, m_manager->TranscriptReferenceToObject(nullptr, &object));
  EXPECT_EQ(nullptr, object);
  CComBSTR empty;
  empty.Attach(SysAllocString(L""));
  EXPECT_EQ(E_FAIL, m_manager->TranscriptReferenceToObject(empty, &object));
  CComVariant byName;
  EXPECT_EQ(E_FAIL, ByName(m_manager, L"TranscriptReferenceToObject", DISPATCH_METHOD,
                           {CComVariant(L"PassivePath=|3|;")}, &byName))
      << "only a passive path: no root document";
}
