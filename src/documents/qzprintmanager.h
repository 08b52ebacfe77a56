// CQzPrintManager: the printer settings and print operations of one document. In the interactive
// application it reads and changes the MFC application's printer defaults and hands the document
// operations to the user-interface private factory; in the headless server it forwards everything
// but Application to the print component, made once at construction.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "xdispatch.h"
#include "xunknown.h"

class FWxSceneDoc;
class IQzPrintComponent;
class IQzPrintInterface;
struct _devicemodeW;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzPrintManager : public XUnknown, public XDispatchT3<PrintManager> {
 public:
  // document: not owned, may be null; cleared when the scene document is destroyed.
  explicit CQzPrintManager(FWxSceneDoc* document);
  ~CQzPrintManager() override;

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_PrintManager; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  bool IsServerMode() const { return m_serverMode; }
  FWxSceneDoc* Document() const { return m_document; }

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  HRESULT STDMETHODCALLTYPE get_PrinterName(BSTR* name) override;
  HRESULT STDMETHODCALLTYPE put_PrinterName(BSTR name) override;
  HRESULT STDMETHODCALLTYPE get_NumberOfCopies(LONG* copies) override;
  HRESULT STDMETHODCALLTYPE put_NumberOfCopies(LONG copies) override;
  HRESULT STDMETHODCALLTYPE get_Orientation(LONG* orientation) override;
  HRESULT STDMETHODCALLTYPE put_Orientation(LONG orientation) override;
  HRESULT STDMETHODCALLTYPE get_PaperSize(LONG* size) override;
  HRESULT STDMETHODCALLTYPE put_PaperSize(LONG size) override;
  HRESULT STDMETHODCALLTYPE get_PaperHeight(double* height) override;
  HRESULT STDMETHODCALLTYPE put_PaperHeight(double height) override;
  HRESULT STDMETHODCALLTYPE get_PaperWidth(double* width) override;
  HRESULT STDMETHODCALLTYPE put_PaperWidth(double width) override;
  HRESULT STDMETHODCALLTYPE get_PaperSource(LONG* source) override;
  HRESULT STDMETHODCALLTYPE put_PaperSource(LONG source) override;
  HRESULT STDMETHODCALLTYPE get_ColorMode(LONG* mode) override;
  HRESULT STDMETHODCALLTYPE put_ColorMode(LONG mode) override;
  HRESULT STDMETHODCALLTYPE RunDocumentOperation() override;
  HRESULT STDMETHODCALLTYPE RunDocumentOperationWithText(BSTR text) override;
  HRESULT STDMETHODCALLTYPE ServerOnlyOperation() override;
  HRESULT STDMETHODCALLTYPE get_DocumentValue(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_DocumentValue(LONG value) override;

  // The DEVMODE mappings of the interface's values, both ways (tests check them).
  static LONG PaperSizeValue(short dmPaperSize, short dmPaperLength, short dmPaperWidth);
  // False for a value that leaves dmPaperSize as it is (14356, outside 14337 to 14367, and the
  // sizes without a DEVMODE constant, which take the unsupported-size path).
  static bool PaperSizeCode(LONG value, short* dmPaperSize);

 private:
  static void OnSceneDocDestroyed(FWxSceneDoc* document);
  HRESULT ConnectServerPrintComponent();
  // Reads or changes the defaults' DEVMODE under its lock; E_FAIL without defaults.
  template <class F>
  HRESULT ReadDefaults(F&& read) const;
  template <class F>
  HRESULT ChangeDefaults(const char* field, F&& change) const;
  HRESULT SetPaperLength(double centimetres, bool height);
  HRESULT SetUnsupportedPaperSize(LONG value);

  FWxSceneDoc* m_document;
  const bool m_serverMode;
  IQzPrintComponent* m_printComponent = nullptr;
  IQzPrintInterface* m_printInterface = nullptr;
};

#pragma GCC diagnostic pop
