// A recording user-interface private factory: the stand-in for the interactive application's
// counterpart, which headless processes do not have.
//
// Every declared position records one call (position, name, arguments) and answers the HRESULT the
// test set for that position (S_OK at first). Install() registers it with QzFileRefUtil; it
// unregisters itself when destroyed, as the real one does. Reference counting is FakeObject's.
#pragma once

#include <qzprivateinterfaces.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qztest_fakes.h"

namespace QzTest {

class RecordingUIPvtFactory : public FakeObject<_IQzPandeliUIPvtFactory> {
 public:
  struct Call {
    int position;
    std::string name;
    std::string arguments;  // as the method's text form: "true", "0x1f, 2, -3, 0x0", ...
  };

  RecordingUIPvtFactory() = default;
  ~RecordingUIPvtFactory() override;

  // Registers this factory as the process's (replacing any other); Uninstall registers null, when
  // this one is the registered one.
  void Install();
  void Uninstall();

  void SetResult(int position, HRESULT hr) { results_[position] = hr; }
  // Runs at every call of the position, after the call is recorded and before it answers.
  void SetAction(int position, std::function<void()> action) { actions_[position] = std::move(action); }
  // What position 26 writes into the caller's token (0 leaves it as the caller set it).
  void SetToken(LONG_PTR token) { token_ = token; }
  void SetBusy(bool busy) { busy_ = busy; }
  // Positions 13 and 12: the framework objects accepted and the API object each wraps to (held
  // without a reference; null wraps to nothing).
  void AcceptObject(void* frameworkObject, IDispatch* wrapped) { wrapped_[frameworkObject] = wrapped; }
  // What position 40 answers (false at first).
  void SetWantsProjectName(bool wants) { wantsProjectName_ = wants; }

  // The 32-bit value of a document that positions 62 and 63 read and write (0 until set).
  LONG StoredDocumentValue(FWxSceneDoc* document) const;
  void StoreDocumentValue(FWxSceneDoc* document, LONG value) { values_[document] = value; }
  // The environment object position 77 answers for a document (not referenced here; null clears).
  void StoreEnvironment(FWxSceneDoc* document, IUnknown* environment) { environments_[document] = environment; }
  // The object position 11 answers for a document event's object pointer (not referenced here;
  // null clears).
  void StoreDocumentEventObject(void* eventObject, IDispatch* object) { eventObjects_[eventObject] = object; }

  const std::vector<Call>& Calls() const { return calls_; }
  // "<position> <name>(<arguments>)" per call, in order.
  std::vector<std::string> CallTexts() const;
  void ClearCalls() { calls_.clear(); }

  // Answers the object a test stored for the pointer (null when none), with one reference.
  HRESULT STDMETHODCALLTYPE GetDocumentEventObject(void* eventObject, IDispatch** object) override;
  HRESULT STDMETHODCALLTYPE OnTransactionNotification() override;
  HRESULT STDMETHODCALLTYPE OnFileAccessEventsSubscribed() override;
  HRESULT STDMETHODCALLTYPE WrapFrameworkObject(void* frameworkObject, IDispatch** apiObject) override;
  HRESULT STDMETHODCALLTYPE AcceptsFrameworkObject(void* frameworkObject, bool* accepts) override;
  HRESULT STDMETHODCALLTYPE WantsProjectName(bool* wants) override;
  HRESULT STDMETHODCALLTYPE SetProjectName(BSTR name) override;
  HRESULT STDMETHODCALLTYPE OnTranscriptReplayEnd() override;
  HRESULT STDMETHODCALLTYPE PreTransactionOperation(LONG_PTR* token) override;
  HRESULT STDMETHODCALLTYPE PostTransactionOperation(LONG_PTR token) override;
  HRESULT STDMETHODCALLTYPE NotifyAfterEvents(bool entering) override;
  HRESULT STDMETHODCALLTYPE Undo() override;
  HRESULT STDMETHODCALLTYPE Redo() override;
  HRESULT STDMETHODCALLTYPE DelegateToUserInterface(LONG_PTR first, SHORT second, SHORT third,
                                                    LONG_PTR fourth) override;
  HRESULT STDMETHODCALLTYPE RunDocumentOperationWithText(FWxSceneDoc* document, BSTR text) override;
  HRESULT STDMETHODCALLTYPE RunDocumentOperation(FWxSceneDoc* document) override;
  HRESULT STDMETHODCALLTYPE GetDocumentValue(FWxSceneDoc* document, LONG* value) override;
  HRESULT STDMETHODCALLTYPE SetDocumentValue(FWxSceneDoc* document, LONG value) override;
  HRESULT STDMETHODCALLTYPE ImportAssetLibrary(BSTR folder, VARIANT_BOOL withMaterials, BSTR target) override;
  HRESULT STDMETHODCALLTYPE BuildDeleteRequests(FWxSceneDoc* document, UCxCompositeDeleteRequest* composite,
                                                FWxSelectionSet* selections) override;
  HRESULT STDMETHODCALLTYPE ForwardApplicationEvent(const RSeEvent* event) override;
  // Answers the busy flag a test set (false at first).
  HRESULT STDMETHODCALLTYPE IsBusy(bool* busy) override;
  // 72 writes the flag that 73 stores (false at first).
  HRESULT STDMETHODCALLTYPE GetUIFactoryFlag(VARIANT_BOOL* flag) override;
  HRESULT STDMETHODCALLTYPE SetUIFactoryFlag(bool flag) override;
  HRESULT STDMETHODCALLTYPE OnApplicationFontChanged() override;
  HRESULT STDMETHODCALLTYPE RestoreEnvironment(UFRxRep* rep, IUnknown* environment, Document* document) override;
  // Answers the environment a test stored for the document (null when none), with one reference.
  HRESULT STDMETHODCALLTYPE GetEnvironmentObject(FWxSceneDoc* document, IUnknown** environment) override;
  HRESULT STDMETHODCALLTYPE OnAssemblyOptionsChanged() override;

 private:
  HRESULT Record(int position, const char* name, std::string arguments);

  std::map<int, HRESULT> results_;
  std::map<int, std::function<void()>> actions_;
  std::map<FWxSceneDoc*, LONG> values_;
  std::map<FWxSceneDoc*, IUnknown*> environments_;
  std::map<void*, IDispatch*> wrapped_;
  bool wantsProjectName_ = false;
  std::map<void*, IDispatch*> eventObjects_;
  std::vector<Call> calls_;
  LONG_PTR token_ = 0;
  bool busy_ = false;
  bool flag_ = false;
};

// "0x" and lower-case hex, "null" for null: how the recording fakes write pointers.
std::string PointerText(const void* pointer);

}  // namespace QzTest
