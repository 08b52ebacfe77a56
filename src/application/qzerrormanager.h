// CQzErrorManager: the ErrorManager object over the utilities' process-wide pending message list.
// It holds no messages: every call reads the list as it is at that moment.
//
// Lifetime: the Application makes it on first request and keeps one reference. While a client
// holds it too, it holds a reference on the Application; when only the Application's reference is
// about to remain, it lets go of the Application (ReleaseErrorManager), which drops its member and
// so destroys it. The next request makes a new one, which reports the same pending messages.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "utxmessage.h"
#include "xdispatch.h"
#include "xunknown.h"

class CQzApplicationBase;
class FBxXmlElement;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzErrorManager : public XUnknown, public XDispatchT3<ErrorManager> {
 public:
  // application: the Application that made it (no reference, except while a client holds this).
  explicit CQzErrorManager(CQzApplicationBase* application) : XUnknown(nullptr), m_application(application) {}

  CQzApplicationBase* Application() const { return m_application; }

  // The last message of a list that is not a separator, descending into its children; null for an
  // empty list or one of separators only.
  static const UTxMessage* FindLastMessage(const UTxMessage::List& list);
  // Appends an "Error" or "Warning" element with its "Message" attribute for each message of the
  // list that is one, its children nested inside; separators are skipped, and so is a message
  // that is neither, with its children.
  static void BuildMessagesXml(const UTxMessage::List& list, FBxXmlElement& parent);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_ErrorManager; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  void _DoRef(bool adding) override;

  // 0x03015C00.
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** application) override;
  // An error (isError) or a warning of this library; an empty text E_INVALIDARG. The context is
  // accepted and not used.
  HRESULT STDMETHODCALLTYPE AddMessage(BSTR text, VARIANT_BOOL isError, VARIANT context) override;
  // <ErrorsAndWarnings> with the errors and warnings of the list as nested elements.
  HRESULT STDMETHODCALLTYPE get_MessagesXml(BSTR* xml) override;
  // E_FAIL while a message section is open; else the list is emptied.
  HRESULT STDMETHODCALLTYPE Clear() override;
  // Whether a top-level message is an error (warning).
  HRESULT STDMETHODCALLTYPE get_HasErrors(VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE get_HasWarnings(VARIANT_BOOL* result) override;
  // Whether a top-level message is a separator: only message sections post them.
  HRESULT STDMETHODCALLTYPE get_IsMessageSectionActive(VARIANT_BOOL* result) override;
  // The text FindLastMessage finds; none gives S_OK with a null string.
  HRESULT STDMETHODCALLTYPE get_LastMessage(BSTR* text) override;
  // Passed unchanged to the user-interface private factory's position 47; E_NOTIMPL without one.
  HRESULT STDMETHODCALLTYPE DelegateToUserInterface(LONGLONG first, SHORT second, SHORT third,
                                                    LONGLONG fourth) override;
  HRESULT STDMETHODCALLTYPE StartMessageSection(MessageSection** section) override;

 private:
  HRESULT HasTopLevel(VARIANT_BOOL* result, bool (*test)(const UTxMessage&));

  CQzApplicationBase* m_application;
};

#pragma GCC diagnostic pop
