// Open documents with model content for the highlight and select set tests: a part with three
// model-data objects and a body, a second part, an assembly "top" placing the part as occurrence 4.
// Documents are opened through the framework's document manager, under the library's private
// factory, so their API objects hand out the document-level objects.
#pragma once

#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include <QzTalmaris.h>
#include <qzobjectsupport.h>
#include <qzprivateinterfaces.h>

#include "fbxmodel.h"
#include "fbxpathedobject.h"
#include "fwxscenedoc.h"
#include "qztest_modelobject.h"
#include "xdispatch.h"
#include "xunknown.h"

namespace QzSelectionTest {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComQIPtr;
using ATL::CComVariant;
using QzTest::TestModelObject;


class SelectionFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::wstring Path(const char* name) const;
  void WriteDocument(const char* name, int type, const char* model);
  static CComPtr<Document> DocumentOf(FWxSceneDoc* scene);
  // The API object the document makes for one of its own model-data objects, by name.
  CComPtr<IDispatch> PartObject(const wchar_t* name) const;
  CComPtr<IDispatch> OtherObject(const wchar_t* name) const;
  // The part's object seen through occurrence 4 of the assembly.
  CComPtr<IDispatch> ThroughOccurrence(const wchar_t* name) const;
  // The pathed object of an API object.
  static FBxPathedObject PathedOf(IDispatch* object);
  const RDxObject* Named(const FBxModel* model, const wchar_t* name) const;

  std::filesystem::path folder_;
  CComPtr<IUnknown> factory_;
  FWxSceneDoc* part_ = nullptr;
  FWxSceneDoc* other_ = nullptr;
  FWxSceneDoc* top_ = nullptr;
  const FBxModel* model_ = nullptr;
  const FBxModel* otherModel_ = nullptr;
};

}  // namespace QzSelectionTest
