// NotebookOptions and PlexonOptions through the server Application, late-bound by name: every put
// sends its request and saves (also an unchanged value), colours packed from any Color's channels,
// the catalog record carried whole, the Application gone, and what a restart keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fwxcatalogpreferences.h>
#include <fwxpreferences.h>
#include <nbxpreferences.h>
#include <qzcolor.h>

#include "options_fixture.h"

namespace {

using namespace QzOptionsTest;

// Both accessors return references into the live preferences, so a test can seed a field or check
// it directly, without going through the option object it is testing.
NBxPreferencesInstance& Notebook() { return *NBxPreferences::GetInstance(); }
FWxCatalogPreferences& Catalog() { return FWxPreferences::Store().GetCatalogPreferences(); }

// The variant takes its own reference to the Color, so the object outlives the local pointer.
// EXPECT is used because gtest's ASSERT macros need a function that returns void.
CComVariant ColorVariant(BYTE r, BYTE g, BYTE b, double opacity = 1.0) {
  CComPtr<Color> color;
  EXPECT_EQ(S_OK, CQzColor::Create(r, g, b, opacity, &color));
  return CComVariant(static_cast<IDispatch*>(color.p));
}

// A client's own Color: its opacity cannot be read, and its green fails when asked to.
class ClientColor : public CQzColor {
 public:
  ClientColor(BYTE r, BYTE g, BYTE b, bool greenFails) : CQzColor(r, g, b), greenFails_(greenFails) {}
  // The failure code differs from the E_FAIL and E_INVALIDARG the option objects give elsewhere in
  // these tests, so a put that answers E_ACCESSDENIED has passed on this getter's own result.
  HRESULT STDMETHODCALLTYPE get_Green(BYTE* out) override {
    return greenFails_ ? E_ACCESSDENIED : CQzColor::get_Green(out);
  }
  // Fails whatever greenFails says, so a put that asked for the opacity and passed the failure on
  // could not succeed even with three readable channels.
  HRESULT STDMETHODCALLTYPE get_Opacity(double*) override { return E_NOTIMPL; }

 private:
  bool greenFails_;
};

CComVariant ClientColorVariant(BYTE r, BYTE g, BYTE b, bool greenFails) {
  CComPtr<IDispatch> color;
  EXPECT_EQ(S_OK, (new ClientColor(r, g, b, greenFails))->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&color)));
  return CComVariant(color.p);
}

// Holds both option objects for the length of a test, each with its own reference, so they can
// still be called after the Application has been released.
class NotebookPlexonTest : public OptionsSession {
 protected:
  void SetUp() override {
    // The base goes first because it creates app_, from which both objects are fetched by name.
    OptionsSession::SetUp();
    notebook_ = Object(app_, L"NotebookOptions");
    plexon_ = Object(app_, L"PlexonOptions");
    ASSERT_TRUE(notebook_);
    ASSERT_TRUE(plexon_);
  }
  void TearDown() override {
    // Released before the base tears down, because that stops the server session; left to the
    // member destructors, the objects would outlive it.
    notebook_.Release();
    plexon_.Release();
    OptionsSession::TearDown();
  }
  // Counts since the logs were last cleared, so a test that expects an exact number clears them
  // just before the put. The trailing space in the prefix keeps longer entry names out of the
  // count.
  int Sent() { return Entries("framework", "ProcessNoTxnRequest "); }
  CComPtr<IDispatch> notebook_;
  CComPtr<IDispatch> plexon_;
};

TEST_F(NotebookPlexonTest, TheGettersKeepOneObjectEachWithItsFaces) {
  CComPtr<NotebookOptions> notebook;
  CComPtr<PlexonOptions> plexon;
  CComPtr<ContentCenterOptions> center;
  // IsEqualObject compares IUnknown identities, so the typed getters must hand back the very
  // objects the fixture fetched by name, not equal copies.
  ASSERT_EQ(S_OK, server_->get_NotebookOptions(&notebook));
  ASSERT_EQ(S_OK, server_->get_PlexonOptions(&plexon));
  ASSERT_EQ(S_OK, server_->get_ContentCenterOptions(&center));
  EXPECT_EQ(E_INVALIDARG, server_->get_NotebookOptions(nullptr));
  EXPECT_TRUE(notebook.IsEqualObject(notebook_));
  EXPECT_TRUE(plexon.IsEqualObject(plexon_));
  EXPECT_TRUE(CComPtr<IUnknown>(center).IsEqualObject(Object(app_, L"ContentCenterOptions")));
  // The rows borrow their pointers; the smart pointers above and in the fixture keep the objects
  // alive. The Boolean says whether the object-support interface is expected: the content center
  // object must answer E_NOINTERFACE for it.
  const FacesRow rows[] = {{notebook_, &IID_NotebookOptions, true, 0x03012400},
                           {plexon_, &IID_PlexonOptions, true, 0x03012300},
                           {center, &IID_ContentCenterOptions, false, 0x03015E00}};
  for (const FacesRow& row : rows) ExpectFaces(row);
}

TEST_F(NotebookPlexonTest, NotebookSwitchesAlwaysSendAndSave) {
  EXPECT_EQ(kNotebookOptionsObject, Read(notebook_, L"Type").lVal);
  EXPECT_TRUE(Object(notebook_, L"Application").IsEqualObject(app_));
  struct Row {
    const wchar_t* property;
    // A pointer to member lets one loop compare what the property answers with the field the store
    // really holds.
    bool NBxPreferencesInstance::*field;
  };
  const Row rows[] = {{L"GlyphsShown", &NBxPreferencesInstance::glyphsShown},
                      {L"ToolTipsShown", &NBxPreferencesInstance::toolTipsShown},
                      {L"KeepDeletedNotes", &NBxPreferencesInstance::keepDeletedNotes}};
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.property));
    // The second true repeats the stored value and must still send one request and save once;
    // false then shows that a real change takes the same path.
    for (bool value : {true, true, false}) {
      QzControl::ClearAllLogs();
      // Two counters are watched because the notebook preferences save on their own: theirs must
      // rise by one while the framework store's stays where it was.
      const unsigned saves = NBxPreferences::SaveCount();
      const unsigned storeSaves = FWxPreferences::SaveCount();
      ASSERT_EQ(S_OK, Write(notebook_, row.property, CComVariant(value)));
      EXPECT_EQ(1, Sent());
      EXPECT_EQ(saves + 1, NBxPreferences::SaveCount());
      EXPECT_EQ(storeSaves, FWxPreferences::SaveCount());
      EXPECT_EQ(value, Notebook().*row.field);
      // VARIANT_TRUE is -1, not 1, so the C++ bool is mapped to the two VARIANT constants before
      // the comparison.
      EXPECT_EQ(value ? VARIANT_TRUE : VARIANT_FALSE, Read(notebook_, row.property).boolVal);
    }
  }
  // A refused request saves nothing.
  QzControl::FailNext("SVxApp::ProcessNoTxnRequest", 1, 0);
  const unsigned saves = NBxPreferences::SaveCount();
  EXPECT_EQ(E_FAIL, Write(notebook_, L"GlyphsShown", CComVariant(false)));
  EXPECT_EQ(saves, NBxPreferences::SaveCount());
  // The step that fails decides the answer: a request that cannot be created gives E_OUTOFMEMORY,
  // one that is refused when processed gives E_FAIL.
  QzControl::FailNext("NBxOptionsRequest.Create", 1, 0);
  EXPECT_EQ(E_OUTOFMEMORY, Write(notebook_, L"GlyphsShown", CComVariant(false)));
}

TEST_F(NotebookPlexonTest, NotebookColoursArePackedFromTheChannels) {
  struct Row {
    const wchar_t* property;
    uint32_t NBxPreferencesInstance::*field;
  };
  const Row rows[] = {{L"TextAreaColor", &NBxPreferencesInstance::textAreaColor},
                      {L"ArrowColor", &NBxPreferencesInstance::arrowColor},
                      {L"HighlightColor", &NBxPreferencesInstance::highlightColor}};
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.property));
    // The opacity is never read.
    ASSERT_EQ(S_OK, Write(notebook_, row.property, ColorVariant(0x12, 0x34, 0x56, 0.3)));
    // Red is the low byte, green the next and blue the third: 0x12 + (0x34 << 8) + (0x56 << 16) =
    // 0x00563412.
    EXPECT_EQ(0x00563412u, Notebook().*row.field);
    // Each get is a new object; changing it changes nothing until it is put back.
    CComVariant a = Read(notebook_, row.property);
    CComVariant b = Read(notebook_, row.property);
    ASSERT_EQ(VT_DISPATCH, a.vt);
    EXPECT_FALSE(CComPtr<IDispatch>(a.pdispVal).IsEqualObject(b.pdispVal));
    EXPECT_EQ(0x34, Read(a.pdispVal, L"Green").bVal);
    // The colour was put with opacity 0.3 and comes back with 1.0, since the packed value has no
    // place for an opacity.
    EXPECT_EQ(1.0, Read(a.pdispVal, L"Opacity").dblVal);
    // Setting red to 0x99 alters the returned copy alone, so the field keeps 0x00563412. Putting
    // the copy back replaces the low byte and gives 0x00563499.
    ASSERT_EQ(S_OK, Write(a.pdispVal, L"Red", CComVariant(static_cast<BYTE>(0x99))));
    EXPECT_EQ(0x00563412u, Notebook().*row.field);
    ASSERT_EQ(S_OK, Write(notebook_, row.property, a));
    EXPECT_EQ(0x00563499u, Notebook().*row.field);
    EXPECT_EQ(E_INVALIDARG, Write(notebook_, row.property, CComVariant(static_cast<IDispatch*>(nullptr))));
    // A client's Color: read through its channels only; a channel it cannot give is the answer.
    ASSERT_EQ(S_OK, Write(notebook_, row.property, ClientColorVariant(0x0A, 0x0B, 0x0C, false)));
    EXPECT_EQ(0x000C0B0Au, Notebook().*row.field);
    QzControl::ClearAllLogs();
    // Red can be read before green fails, yet nothing is sent and the field keeps the previous
    // colour: all channels have to be in hand before a request goes out.
    EXPECT_EQ(E_ACCESSDENIED, Write(notebook_, row.property, ClientColorVariant(1, 2, 3, true)));
    EXPECT_EQ(0, Sent());
    EXPECT_EQ(0x000C0B0Au, Notebook().*row.field);
  }
}

TEST_F(NotebookPlexonTest, TheApplicationGone) {
  // Both values are seeded straight into the stores, so the reads after the release do not depend
  // on an earlier put.
  Notebook().keepDeletedNotes = true;
  Catalog().punchRoot = L"P:\\punch";
  ReleaseApplication();
  EXPECT_EQ(VARIANT_TRUE, Read(notebook_, L"KeepDeletedNotes").boolVal);
  // Notebook puts need the Application to send their request, while the get above is answered from
  // the stored field.
  EXPECT_EQ(E_FAIL, Write(notebook_, L"KeepDeletedNotes", CComVariant(false)));
  EXPECT_EQ(E_FAIL, Write(notebook_, L"ArrowColor", ColorVariant(1, 2, 3)));
  // The null colour is still E_INVALIDARG rather than E_FAIL, so the argument is checked before
  // the Application is looked for.
  EXPECT_EQ(E_INVALIDARG, Write(notebook_, L"ArrowColor", CComVariant(static_cast<IDispatch*>(nullptr))));
  EXPECT_EQ(0, Sent());
  // Only Parent needs the Application.
  Read(plexon_, L"Parent", E_FAIL);
  EXPECT_EQ(L"P:\\punch", std::wstring(Read(plexon_, L"PunchRoot").bstrVal));
  // Unlike the notebook puts, this one succeeds with no Application and reaches the stored flag,
  // which is held as the integer 1.
  EXPECT_EQ(S_OK, Write(plexon_, L"CatalogFlag", CComVariant(true)));
  EXPECT_EQ(1, Catalog().catalogFlag);
}

TEST_F(NotebookPlexonTest, PlexonPutsCarryTheWholeRecord) {
  EXPECT_EQ(kPlexonOptionsObject, Read(plexon_, L"Type").lVal);
  EXPECT_TRUE(Object(plexon_, L"Parent").IsEqualObject(app_));
  struct Row {
    const wchar_t* property;
    const wchar_t* value;
  };
  // PunchRoot appears twice with the same text; the last row shows that an unchanged value still
  // sends and saves.
  const Row rows[] = {{L"CatalogRoot", L"C:\\catalog"},       {L"CatalogUserRoot", L"U:\\mine"},
                      {L"PunchRoot", L"P:\\punch"},          {L"CatalogViewer", L"viewer.exe"},
                      {L"CatalogViewerArgString", L"/open %1"}, {L"PunchRoot", L"P:\\punch"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.property));
    QzControl::ClearAllLogs();
    // The Plexon options save with the framework store, so this is the counter that must move
    // here.
    const unsigned saves = FWxPreferences::SaveCount();
    ASSERT_EQ(S_OK, Write(plexon_, row.property, CComVariant(row.value)));
    EXPECT_EQ(1, Sent());
    EXPECT_EQ(saves + 1, FWxPreferences::SaveCount());
    std::vector<std::string> runs;
    for (const std::string& e : QzControl::LogEntries("framework.preferences"))
      if (e.rfind("PMxDesignElementsOptionsRequest ", 0) == 0) runs.push_back(e);
    ASSERT_EQ(1u, runs.size());
    const std::string entry = runs[0];
    // One put must log all six members, not just the changed one. The leading space and the equals
    // sign bound each name, so " catalogViewer=" cannot be satisfied by catalogViewerArgString.
    for (const char* field : {" catalogViewer=", " catalogViewerArgString=", " catalogRoot=", " catalogUserRoot=",
                              " punchRoot=", " catalogFlag="})
      EXPECT_NE(std::string::npos, entry.find(field)) << entry;
    EXPECT_EQ(row.value, std::wstring(Read(plexon_, row.property).bstrVal));
  }
  // Every earlier put is still there.
  EXPECT_EQ(L"C:\\catalog", Catalog().catalogRoot);
  EXPECT_EQ(L"U:\\mine", Catalog().catalogUserRoot);
  EXPECT_EQ(L"viewer.exe", Catalog().catalogViewer);
  EXPECT_EQ(L"/open %1", Catalog().catalogViewerArgString);
  // A null text is the empty one; the flag any non-zero value.
  ASSERT_EQ(S_OK, Write(plexon_, L"CatalogViewer", CComVariant(static_cast<BSTR>(nullptr))));
  EXPECT_EQ(L"", std::wstring(Read(plexon_, L"CatalogViewer").bstrVal));
  CComQIPtr<PlexonOptions> early(plexon_);
  ASSERT_TRUE(early);
  // Early-bound so that the raw 3 reaches the put; a Boolean variant would have made it
  // VARIANT_TRUE first. The get must still answer VARIANT_TRUE.
  ASSERT_EQ(S_OK, early->put_CatalogFlag(3));
  EXPECT_EQ(VARIANT_TRUE, Read(plexon_, L"CatalogFlag").boolVal);
  // No store: every get and put E_FAIL, nothing sent.
  QzControl::ClearAllLogs();
  // The fault has to last through the three calls below and is lifted before the log is checked.
  QzControl::FailNext("SVxUtil::GetPreferences", 1000, 0);
  Read(plexon_, L"CatalogRoot", E_FAIL);
  EXPECT_EQ(E_FAIL, Write(plexon_, L"CatalogRoot", CComVariant(L"x")));
  Read(plexon_, L"CatalogFlag", E_FAIL);
  QzControl::ResetFaults();
  EXPECT_EQ(0, Sent());
}

TEST_F(NotebookPlexonTest, ChangesSurviveARestart) {
  ASSERT_EQ(S_OK, Write(notebook_, L"ArrowColor", ColorVariant(1, 2, 3)));
  ASSERT_EQ(S_OK, Write(notebook_, L"GlyphsShown", CComVariant(false)));
  ASSERT_EQ(S_OK, Write(plexon_, L"CatalogRoot", CComVariant(L"C:\\kept")));
  ASSERT_EQ(S_OK, Write(plexon_, L"CatalogFlag", CComVariant(true)));
  // Stands in for the restart: Reset puts the values in memory back to their defaults and leaves
  // the saved ones alone. The two checks after it prove that, so what is read later can only have
  // come from the registry.
  FWxPreferences::Store().Reset();
  EXPECT_EQ(L"", Catalog().catalogRoot);
  EXPECT_TRUE(Notebook().glyphsShown);
  FWxPreferences::Store().LoadFromRegistry();
  // The channels 1, 2, 3 come back packed with red lowest: 0x030201.
  EXPECT_EQ(0x030201u, Notebook().arrowColor);
  EXPECT_FALSE(Notebook().glyphsShown);
  EXPECT_EQ(L"C:\\kept", Catalog().catalogRoot);
  EXPECT_EQ(1, Catalog().catalogFlag);
}

}  // namespace
