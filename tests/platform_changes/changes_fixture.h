// What the request and transcript tests share: an application, a temporary transcript file, a
// clean transaction manager, and a request whose steps the test scripts.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "fwxchangerequest.h"
#include "fwxpreferences.h"
#include "fwxscenedoc.h"
#include "qztext.h"
#include "rsetxnmgr.h"
#include "svxapp.h"
#include "svxutil.h"

// A document request whose steps are lambdas; counts what the routine asked of it.
class ScriptedRequest : public FWxChangeRequest {
 public:
  // In the initialiser the inner `name` is the parameter, the outer one the member.
  // GetRequestIdentityString returns it, and the commit test expects to read the same text back as
  // the transaction's name.
  explicit ScriptedRequest(RSeDBCommandClassificationStates classification = 1, std::wstring name = L"Scripted")
      : FWxChangeRequest(classification), name(std::move(name)) {}

  std::wstring name;
  // An unset step counts as a success, so a test fills in just the steps it cares about.
  std::function<UTxResult(FWxSceneDoc*)> execute;
  std::function<UTxResult(FWxSceneDoc*)> script;
  bool respectInner = false;
  bool commit = true;
  // One list drives two answers: a non-empty one also makes UseAlternateDatabaseForDirtying return
  // true, so the two overrides cannot disagree. The pointers are borrowed; the databases must
  // outlive the request's run.
  std::vector<RSeDatabase*> alternates;
  RSeDBCommandClassificationStates otherClassification = 1;
  int executed = 0;
  int scripted = 0;
  int aborted = 0;

  std::wstring GetRequestIdentityString() const override { return name; }
  UTxResult _Execute(FWxSceneDoc* document) override {
    // Counted before the lambda runs, so a step that fails is counted as well.
    ++executed;
    return execute ? execute(document) : UTxResult::Success();
  }
  UTxResult Script(FWxSceneDoc* document) override {
    ++scripted;
    return script ? script(document) : UTxResult::Success();
  }
  bool RespectInnerRequest(FWxChangeRequest*) const override { return respectInner; }
  bool CommitTxn(FWxSceneDoc*) override { return commit; }
  // Only counts the call; rolling the transaction back is left to the routine under test.
  void AbortTxn(FWxSceneDoc*) override { ++aborted; }
  bool UseAlternateDatabaseForDirtying() const override { return !alternates.empty(); }
  std::vector<RSeDatabase*> GetAlternateDatabaseForDirtying(FWxSceneDoc*) const override { return alternates; }
  RSeDBCommandClassificationStates GetClassificationForOtherChangedDocument(FWxSceneDoc*,
                                                                           FWxSceneDoc*) const override {
    return otherClassification;
  }
};

// The same for the application path.
class ScriptedNoTxnRequest : public FWxNoTxnRequest {
 public:
  ScriptedNoTxnRequest() : FWxNoTxnRequest(2) {}
  std::function<UTxResult(FWxSceneDoc*)> execute;
  int scripted = 0;
  UTxResult _Execute(FWxSceneDoc* document) override { return execute ? execute(document) : UTxResult::Success(); }
  UTxResult Script(FWxSceneDoc*) override {
    ++scripted;
    return UTxResult::Success();
  }
};

// The transaction chain, preferences and post-process flags reached here are process-wide, so they
// are put back around each test.
class ChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTransactions();
    app = SVxApp::Create();
    ASSERT_NE(nullptr, app);
    // The test's name keeps the folders of different tests apart.
    folder = std::filesystem::temp_directory_path() /
             ("qz_platform_changes_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left the folder behind; an old transcript in it
    // would already hold a header and records, and the exact comparisons of file text would fail.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    transcript = folder / "transcript.txt";
    // Without a path set, records would go to the default transcript instead of the test's folder.
    SVxUtil::GetPreferences()->transcript.path = QzText::FromUtf8(transcript.string());
    FWxPostProcessFlags::Current() = FWxPostProcessFlags();
  }
  void TearDown() override {
    // Must come before ResetTransactions, which would abort the forgotten transaction and hide it.
    EXPECT_EQ(nullptr, RSeTxnMgr::GetTxn(RSeTxnMgr::kInnermostStartedTxn)) << "a transaction was left open";
    ResetTransactions();
    SVxUtil::GetPreferences()->transcript.path.clear();
    SVxApp::Destroy();
    std::filesystem::remove_all(folder);
  }
  static void ResetTransactions() {
    // Open transactions are aborted before the chain is cleared; the abort is asked for only where
    // the manager says it can be done.
    if (RSeTxnMgr::IsTxnAbortable(RSeTxnMgr::kAllOpenTxns)) RSeTxnMgr::AbortTxns(RSeTxnMgr::kAllOpenTxns);
    RSeTxnMgr::ClearTxnChain();
  }

  std::string ReadTranscript() const { return ReadFile(transcript); }
  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, because the iterator is at its end at
    // once. Binary mode keeps CR and LF as they are on disk.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void WriteFile(const std::filesystem::path& path, const std::string& content) {
    // Replaces earlier content. The temporary stream closes at the end of the statement, so the
    // bytes are written out before the caller goes on.
    std::ofstream(path, std::ios::binary) << content;
  }

  SVxApp* app = nullptr;
  std::filesystem::path folder;
  std::filesystem::path transcript;
};
