// CQzMessageSection: groups the messages posted while it is open, then closes them under one
// summary, aborts them or leaves them. It holds a reference on its error manager for its whole
// life. While open it owns a message parent (made first) and an accumulator (made second); every
// end destroys them in that same order.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "utxmessage.h"
#include "utxresult.h"
#include "xdispatch.h"
#include "xunknown.h"

class CQzErrorManager;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzMessageSection : public XUnknown, public XDispatchT3<MessageSection> {
 public:
  explicit CQzMessageSection(CQzErrorManager* errorManager);
  ~CQzMessageSection() override;

  bool IsOpen() const { return m_parent != nullptr; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_MessageSection; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  // 0x03015D00.
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  HRESULT STDMETHODCALLTYPE get_Parent(ErrorManager** errorManager) override;
  // Adds the summary through the error manager and puts the section's messages under it; a
  // refused summary leaves the section open. Ended: E_FAIL.
  HRESULT STDMETHODCALLTYPE Close(BSTR text, VARIANT_BOOL isError, VARIANT context) override;
  // Deletes the section's messages and ends it. Ended: E_FAIL.
  HRESULT STDMETHODCALLTYPE Abort() override;
  // Whether the section's messages hold an error (a warning). Ended: E_FAIL.
  HRESULT STDMETHODCALLTYPE get_HasErrors(VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE get_HasWarnings(VARIANT_BOOL* result) override;
  // Ends the section, leaving its messages where they are; always S_OK.
  HRESULT STDMETHODCALLTYPE End() override;

 private:
  HRESULT HasPending(VARIANT_BOOL* result, uint32_t severity);
  void EndSection();

  CQzErrorManager* m_errorManager;
  UTxResultMessageParent* m_parent;
  UTxAccumulateMessages* m_accumulator;
};

#pragma GCC diagnostic pop
