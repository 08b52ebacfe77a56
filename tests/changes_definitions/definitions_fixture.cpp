/*
 * Sets up and clears away what the change-definition tests share, and records what a fired event
 * passes to its sink. The live objects are counted before the Application is made and again after
 * it went, so a reference that a test still holds makes TearDown fail. The add helpers report a
 * failed call as a test failure but still return.
 */
#include "definitions_fixture.h"

#include <qzstate.h>

namespace QzDefsTest {

HRESULT DefinitionSink::Invoke(DISPID dispid, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO* excepInfo, UINT* argErr) {
  SinkCall call;
  call.dispid = dispid;
  call.gotResult = result != nullptr;
  call.gotExcepInfo = excepInfo != nullptr;
  call.gotArgErr = argErr != nullptr;
  call.riid = riid;
  call.flags = flags;
  call.namedArgs = params->cNamedArgs;
  for (UINT i = 0; i < params->cArgs; ++i) call.types.push_back(params->rgvarg[i].vt);
  // With any other number of arguments both pointers stay null, so the slots are read only when
  // they exist.
  if (params->cArgs == 2) {
    call.processorOut = params->rgvarg[0].ppdispVal;
    call.context = params->rgvarg[1].pdispVal;
  }
  call.client = QzState::GetActiveClient();
  calls.push_back(call);
  if (body) body(*params);
  return answer;
}

void DefinitionsTest::SetUp() {
  m_liveAtStart = LiveObjects();
  m_server = QzTest::TestApplication::Create();
  ASSERT_EQ(S_OK, m_server->get_ChangeManager(&m_manager));
}

void DefinitionsTest::TearDown() {
  m_manager.Release();
  if (m_server) ReleaseApplication();
  EXPECT_EQ(m_liveAtStart, LiveObjects()) << "every object made is gone";
}

void DefinitionsTest::ReleaseApplication() {
  // The fixture's reference must be the last one on the Application. The null pointer then tells
  // TearDown that it already went.
  EXPECT_EQ(0u, m_server->Release());
  m_server = nullptr;
}

CComPtr<ChangeDefinitions> DefinitionsTest::AddClient(const wchar_t* clientId) {
  CComPtr<ChangeDefinitions> definitions;
  CComBSTR id(clientId);
  EXPECT_EQ(S_OK, m_manager->Add(id, &definitions));
  return definitions;
}

CComPtr<ChangeDefinitionObject> DefinitionsTest::AddDefinition(ChangeDefinitions* definitions, const wchar_t* name,
                                                               const wchar_t* display) {
  CComPtr<ChangeDefinitionObject> definition;
  CComBSTR internalName(name), displayName(display);
  EXPECT_EQ(S_OK, definitions->Add(internalName, displayName, &definition));
  return definition;
}

}  // namespace QzDefsTest
