// CQzGeneralOptions: the Application's GeneralOptions (font, user name, undo size, selection,
// hover time, screen-space scale, start-up mode with its template and project, tooltips, the heads-up
// display and highlighting) over the store's areas, changed through FWxGeneralOptionsRequest.
// CQzGripSnapOptions, its child, exposes the grip-snap flags and keeps the general options alive
// while a client holds it.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <optional>
#include <string>

#include <fwxdisplayrequests.h>

#include "qzoptionpattern.h"
#include "xdispatch.h"
#include "xkeepalive.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class CQzApplicationBase;
class CQzGeneralOptions;
class CQzSpellCheckOptions;
class CQzThreadTableQuery;

namespace QzOptions {
// Copies the 34 general values a general request starts from (not the spell-check switch,
// fileFlagB or the grip-snap flags). E_FAIL without a store.
HRESULT FillGeneralOptionsRequest(FWxGeneralOptionsRequest& request);
// The highlighting getters the colour schemes share.
HRESULT GetEnableEnhancedHighlighting(VARIANT_BOOL* value);
HRESULT GetEnablePrehighlight(VARIANT_BOOL* value);
}  // namespace QzOptions

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzGripSnapOptions : public XUnknown, public XObjectSupport, public XDispatchT3<GripSnapOptions> {
 public:
  explicit CQzGripSnapOptions(CQzGeneralOptions* owner);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_GripSnapOptions; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  void _DoRef(bool adding) override { m_owner.DoRef(*this, adding); }

  // The general options release this one: the link goes first.
  void DropOwner() { m_owner.Drop(); }

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  // Value-first, a general request carrying only the flag.
  HRESULT STDMETHODCALLTYPE get_ShowStaticReferenceGeom(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_ShowStaticReferenceGeom(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_SelectGrounded(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_SelectGrounded(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_HUDShowDOF(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_HUDShowDOF(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_UseFreeDragDefault(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_UseFreeDragDefault(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_StackTransientConstraints(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_StackTransientConstraints(VARIANT_BOOL Value) override;

 private:
  using Flag = bool FWxGripSnapPreferences::*;
  using RequestFlag = std::optional<bool> FWxGeneralOptionsRequest::*;
  static HRESULT Get(Flag flag, VARIANT_BOOL* value);
  HRESULT Put(Flag flag, RequestFlag field, VARIANT_BOOL value);

  QzOwnerLink<CQzGripSnapOptions, CQzGeneralOptions> m_owner;
};

class CQzGeneralOptions : public XUnknown, public XDispatchT3<GeneralOptions>, public XObjectSupport {
 public:
  explicit CQzGeneralOptions(CQzApplicationBase* application);
  ~CQzGeneralOptions() override;

  CQzApplicationBase** ApplicationLink() { return &m_application; }
  // Null once the Application is gone.
  CQzApplicationBase* Application() const { return m_application; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_GeneralOptions; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** Result) override;
  // An exact member of the valid fonts (else E_FAIL); the font notice after a save.
  HRESULT STDMETHODCALLTYPE get_ApplicationFont(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_ApplicationFont(BSTR Value) override;
  // 8 or 9 (else E_FAIL).
  HRESULT STDMETHODCALLTYPE get_ApplicationFontSize(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_ApplicationFontSize(LONG Value) override;
  // The live store and a save; no request.
  HRESULT STDMETHODCALLTYPE get_StartupModeOn(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_StartupModeOn(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_Show3DIndicator(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_Show3DIndicator(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_UserName(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_UserName(BSTR Value) override;
  // 1 to 8191.
  HRESULT STDMETHODCALLTYPE get_UndoMMFSize(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_UndoMMFSize(LONG Value) override;
  // 1 to 10.
  HRESULT STDMETHODCALLTYPE get_SelectionTolerance(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_SelectionTolerance(LONG Value) override;
  // Seconds, limited to 0 to 20 and kept in whole milliseconds; NaN E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE get_HoverTime(double* Result) override;
  HRESULT STDMETHODCALLTYPE put_HoverTime(double Value) override;
  // 0.2 to 5.0.
  HRESULT STDMETHODCALLTYPE get_AppOptionScreenSpaceScale(double* Result) override;
  HRESULT STDMETHODCALLTYPE put_AppOptionScreenSpaceScale(double Value) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_ThreadTableQuery(ThreadTableQuery** Result) override;
  // TRUE for the framework's 0.
  HRESULT STDMETHODCALLTYPE get_PosIntConvention(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_PosIntConvention(VARIANT_BOOL Value) override;
  // The user-interface factory's flag; E_NOTIMPL without that factory.
  HRESULT STDMETHODCALLTYPE get_UIFactoryFlag(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_UIFactoryFlag(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_HUDShowAutocomplete(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_HUDShowAutocomplete(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_InactiveGeneralFlag1(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_InactiveGeneralFlag1(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_HUDShowPrompting(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_HUDShowPrompting(VARIANT_BOOL Value) override;
  // 0x11501 to 0x11503 for modes 1, 0 and 2; 0x11504 off (the mode kept).
  HRESULT STDMETHODCALLTYPE get_StartupMode(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_StartupMode(LONG Value) override;
  HRESULT STDMETHODCALLTYPE get_FixedChoice(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_FixedChoice(LONG Value) override;
  // An existing template (".zpf", ".zxf", ".zaf", ".zdf", ".gzd") or project (".zjf") while the
  // start-up mode is on with mode 2; stored as given.
  HRESULT STDMETHODCALLTYPE get_StartupTemplate(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_StartupTemplate(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE get_StartupProject(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_StartupProject(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE get_OptimizedSelection(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_OptimizedSelection(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_EnablePrehighlight(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_EnablePrehighlight(VARIANT_BOOL Value) override;
  // 0x11801 off, 0x11802 on with the second state, 0x11803 on without; others E_FAIL.
  HRESULT STDMETHODCALLTYPE get_FileState(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_FileState(LONG Value) override;
  HRESULT STDMETHODCALLTYPE get_FileFlagA(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_FileFlagA(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_HUDShowCommandAliasInputDialog(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_HUDShowCommandAliasInputDialog(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_EnableEnhancedHighlighting(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_EnableEnhancedHighlighting(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_GripSnapOptions(GripSnapOptions** Result) override;
  // Seconds; sent even unchanged, only while its tooltips are on and the Application is there.
  HRESULT STDMETHODCALLTYPE get_SecondLevelTooltipDelay(double* Result) override;
  HRESULT STDMETHODCALLTYPE put_SecondLevelTooltipDelay(double Value) override;
  HRESULT STDMETHODCALLTYPE get_ShowDocTabTooltips(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_ShowDocTabTooltips(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_ShowSecondLevelTooltips(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_ShowSecondLevelTooltips(VARIANT_BOOL Value) override;
  // Not saved: a restart before another option is saved brings the old value back.
  HRESULT STDMETHODCALLTYPE get_ShowTooltips(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_ShowTooltips(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_Show3DIndicatorLabels(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_Show3DIndicatorLabels(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_TooltipDelay(double* Result) override;
  HRESULT STDMETHODCALLTYPE put_TooltipDelay(double Value) override;
  HRESULT STDMETHODCALLTYPE get_InactiveGeneralFlag2(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_InactiveGeneralFlag2(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_InactiveGeneralFlag3(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_InactiveGeneralFlag3(VARIANT_BOOL Value) override;
  // No owner and no equality test.
  HRESULT STDMETHODCALLTYPE get_FileFlagB(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_FileFlagB(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_SpellCheckEnabled(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_SpellCheckEnabled(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_SpellCheckOptions(SpellCheckOptions** Result) override;
  HRESULT STDMETHODCALLTYPE get_ShowHomeBaseOnStartup(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_ShowHomeBaseOnStartup(VARIANT_BOOL Value) override;

 private:
  enum class Order { OwnerFirst, ValueFirst, NoOwner };
  // The general sequence over one boolean: the order's steps, equality against current (the
  // store's value or the own getter's), then Create, Fill, write, Submit, Save.
  HRESULT PutFlag(const char* name, Order order, HRESULT currentResult, bool current, VARIANT_BOOL value,
                  std::optional<bool> FWxGeneralOptionsRequest::*field, bool save = true);
  HRESULT PutStartupFile(const char* name, BSTR value, bool project);
  HRESULT PutTooltipDelay(const char* name, double seconds, bool tooltipsOn,
                          std::optional<uint32_t> FWxGeneralOptionsRequest::*field);

  CQzApplicationBase* m_application;
  IUnknown* m_gripSnap = nullptr;
  CQzGripSnapOptions* m_gripSnapObject = nullptr;
  IUnknown* m_spellCheck = nullptr;
  CQzSpellCheckOptions* m_spellCheckObject = nullptr;
  IUnknown* m_threadTable = nullptr;
  CQzThreadTableQuery* m_threadTableObject = nullptr;
};

#pragma GCC diagnostic pop
