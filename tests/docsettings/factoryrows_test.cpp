// The private factory's creators of a document's settings objects, one table: each creator over
// the same cases (no document or owner, no out pointer, an interface the object does not answer,
// an owner without object support, success), and what each leaves alive.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <functional>
#include <string>
#include <vector>

#include "docsettings_fixture.h"
#include "qzobjectsupport.h"
#include "qztest_byname.h"
#include "qztest_fakes.h"

namespace {

using ATL::CComPtr;
using ATL::CComVariant;
using QzDocSettingsTest::SettingsFixture;

class FactoryRows : public SettingsFixture {};

// A creator called over an argument: a document's (its _IQzTalmarisDocumentSupport is what the
// creator gets) or an owning object's IUnknown.
using Create = std::function<HRESULT(_IQzPandeliPvtFactory*, IUnknown* argument, REFIID, void**)>;

struct Creator {
  const char* name;
  bool overOwner;  // an owning object (its interface is fixed) rather than a document
  Create create;
  const IID* iid;  // what a successful call asks for
  LONG type;
};

// The document support of a document argument (null stays null), for the duration of one call.
template <class Call>
HRESULT OverDocument(IUnknown* argument, Call&& call) {
  CComPtr<_IQzTalmarisDocumentSupport> support;
  if (argument)
    EXPECT_EQ(S_OK, argument->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support)));
  return call(support.p);
}

std::vector<Creator> Creators() {
  return {
      {"28 CreateModelingSettings", false,
       [](_IQzPandeliPvtFactory* f, IUnknown* a, REFIID riid, void** out) {
         return OverDocument(a, [&](_IQzTalmarisDocumentSupport* d) { return f->CreateModelingSettings(d, riid, out); });
       },
       &IID_ModelingSettings, 0x0300CC00},
      {"29 CreateSketchSettings", false,
       [](_IQzPandeliPvtFactory* f, IUnknown* a, REFIID riid, void** out) {
         return OverDocument(a, [&](_IQzTalmarisDocumentSupport* d) { return f->CreateSketchSettings(d, riid, out); });
       },
       &IID_SketchSettings, 0x0300CA00},
      {"30 CreateSketch3DSettings", false,
       [](_IQzPandeliPvtFactory* f, IUnknown* a, REFIID riid, void** out) {
         return OverDocument(a, [&](_IQzTalmarisDocumentSupport* d) { return f->CreateSketch3DSettings(d, riid, out); });
       },
       &IID_Sketch3DSettings, 0x0300CB00},
      {"32 CreateFlatPatternSettings", false,
       [](_IQzPandeliPvtFactory* f, IUnknown* a, REFIID riid, void** out) {
         return OverDocument(a, [&](_IQzTalmarisDocumentSupport* d) { return f->CreateFlatPatternSettings(d, riid, out); });
       },
       &IID_FlatPatternSettings, 0x0301E600},
      {"23 CreateSelectionPreferences", true,
       [](_IQzPandeliPvtFactory* f, IUnknown* a, REFIID, void** out) {
         return f->CreateSelectionPreferences(a, reinterpret_cast<SelectionPreferences**>(out));
       },
       &IID_SelectionPreferences, 0x0301DE00},
  };
}

TEST_F(FactoryRows, EveryCreatorOverEveryCase) {
  IUnknown* document = CComQIPtr<IUnknown>(Doc());
  QzTest::FakeUnknown withoutSupport;
  const auto alive = QzControl::Counter("api.objects").load();
  const ULONG documentRefs = RefsOf(document);
  struct Case {
    const char* name;
    IUnknown* argument;
    bool withOut;
    const IID* iid;  // null: the creator's own
    HRESULT documentResult, ownerResult;
    bool cleared;  // the out value, when given, is cleared (past the argument checks)
  };
  const Case cases[] = {
      {"no document or owner", nullptr, true, nullptr, E_INVALIDARG, E_INVALIDARG, false},
      {"no out pointer", document, false, nullptr, E_INVALIDARG, E_INVALIDARG, false},
      {"an interface it does not answer", document, true, &IID_DisplaySettings, E_NOINTERFACE, S_OK, true},
      {"an owner without object support", withoutSupport.Unknown(), true, nullptr, S_OK, E_NOINTERFACE, true},
      {"IDispatch", document, true, &IID_IDispatch, S_OK, S_OK, true},
      {"its own interface", document, true, nullptr, S_OK, S_OK, true},
  };
  for (const Creator& creator : Creators()) {
    for (const Case& c : cases) {
      const std::string name = std::string(creator.name) + ", " + c.name;
      // A document creator is not given a bare IUnknown, nor the owner creator an interface id.
      if ((!creator.overOwner && c.argument == withoutSupport.Unknown()) || (creator.overOwner && c.iid == &IID_DisplaySettings))
        continue;
      void* made = reinterpret_cast<void*>(0x1);
      const HRESULT expected = creator.overOwner ? c.ownerResult : c.documentResult;
      EXPECT_EQ(expected, creator.create(factory_, c.argument, c.iid ? *c.iid : *creator.iid, c.withOut ? &made : nullptr))
          << name;
      if (c.withOut && FAILED(expected))
        EXPECT_EQ(c.cleared ? nullptr : reinterpret_cast<void*>(0x1), made) << name << ": the out value";
      if (SUCCEEDED(expected)) {
        CComPtr<IDispatch> object;
        ASSERT_EQ(S_OK, static_cast<IUnknown*>(made)->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object)));
        static_cast<IUnknown*>(made)->Release();
        CComVariant type;
        EXPECT_EQ(S_OK, QzTest::ByName(object, L"Type", DISPATCH_PROPERTYGET, {}, &type)) << name;
        EXPECT_EQ(creator.type, type.lVal) << name;
      }
      EXPECT_EQ(alive, QzControl::Counter("api.objects").load()) << name << ": nothing left alive";
      EXPECT_EQ(documentRefs, RefsOf(document)) << name;
      EXPECT_EQ(1u, withoutSupport.Refs()) << name;
    }
  }
}

}  // namespace
