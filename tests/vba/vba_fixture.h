// What the VBA tests share: the framework in server mode under the library's private factory, a
// scratch folder, documents written with a VBA project and opened through the document manager,
// and a child-process runner for the switches that are read once per process.
#pragma once

#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <QzTalmaris.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fwxscenedoc.h"

namespace QzVbaTest {

// A project text with one component per entry: {name, type, {procedure name, kind, body}...}.
struct ProcedureRow {
  const char* name;
  int kind;
  const char* body;
};
struct ComponentRow {
  const char* name;
  int type;
  std::vector<ProcedureRow> procedures;
};
std::string ProjectText(const char* name, const std::vector<ComponentRow>& components);

class VbaDocumentsFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::wstring Path(const std::string& name) const;
  // Writes a document of the type (1 part, 2 assembly, 4 drawing, 8 presentation) with the project
  // text as its "vbaProject" (none when empty).
  void WriteDocument(const std::string& name, int type, const std::string& project);
  // Opened through the document manager; null on failure (the test fails).
  FWxSceneDoc* Open(const std::string& name);
  static ATL::CComPtr<Document> DocumentOf(FWxSceneDoc* scene);
  // Whether the document manager still has the document open.
  static bool IsOpen(FWxSceneDoc* scene);

  std::filesystem::path folder_;
  ATL::CComPtr<IUnknown> factory_;
};

// Runs this test program again for one test with the variables set (a null value unsets it) and
// answers its exit status (0: the child's test passed).
int RunChild(const char* filter, const std::map<std::string, const char*>& environment);
// Whether this process is such a child, and the child's test telling its parent it ran.
bool IsChild();
void MarkChildRan();

}  // namespace QzVbaTest
