// The asset libraries of a test Application over a fresh asset engine in a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <atlcomcli.h>
#include <qzcontrol.h>
#include <qztext.h>

#include <string>

#include "qzassetlibraries.h"
#include "qztest_application.h"
#include "qztest_assets.h"

namespace QzTest {

// scope_ is built before SetUp and destroyed after TearDown, so the engine and its scratch folder
// outlast the Application that uses them. A derived SetUp calls this one first, a derived TearDown
// calls it last.
class AssetLibrariesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = TestApplication::Create();
    // Getting the collection also opens the favourites library, so Count starts at 1.
    ASSERT_EQ(S_OK, server_->get_AssetLibraries(&libraries_));
  }
  void TearDown() override {
    libraries_.Release();
    // Null when a test has already released the Application.
    if (server_) server_->Release();
  }

  // The collection's own class, through the Application's accessor.
  CQzAssetLibraries& Collection() { return *TestApplication::From(server_)->GetAssetLibraries(); }
  LONG Count(AssetLibraries* libraries = nullptr) {
    // -1 keeps a failed call from passing as an empty collection.
    LONG count = -1;
    EXPECT_EQ(S_OK, (libraries ? libraries : libraries_.p)->get_Count(&count));
    return count;
  }
  // A small library file in the scratch folder.
  std::wstring Fixture(const std::wstring& name, const std::wstring& displayName = L"Fixture") {
    const std::wstring path = scope_.Path(name);
    EXPECT_TRUE(LibraryBuilder(displayName).WriteTo(path));
    return path;
  }
  ATL::CComPtr<AssetLibrary> Open(const std::wstring& path) {
    ATL::CComPtr<AssetLibrary> library;
    EXPECT_EQ(S_OK, libraries_->Open(ATL::CComBSTR(path.c_str()), &library));
    return library;
  }

  static std::wstring Text(HRESULT (STDMETHODCALLTYPE AssetLibrary::*get)(BSTR*), AssetLibrary* library) {
    ATL::CComBSTR text;
    EXPECT_EQ(S_OK, (library->*get)(&text));
    // A BSTR carries its length; a null one reads as an empty text.
    return text ? std::wstring(text, text.Length()) : std::wstring();
  }
  // COM promises a stable pointer per object for IUnknown alone, so both sides are asked for it
  // before comparing.
  static bool Same(IUnknown* a, IUnknown* b) {
    ATL::CComPtr<IUnknown> x;
    ATL::CComPtr<IUnknown> y;
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&x));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&y));
    return x == y;
  }

  AssetScope scope_;
  TalmarisServerObject* server_ = nullptr;
  ATL::CComPtr<AssetLibraries> libraries_;
};

}  // namespace QzTest
