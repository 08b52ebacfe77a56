// The headless server's print component (platform/printing), made by class id. Its creation
// interface is called by position: 3 Initialize(1, the document's controlling IUnknown), 28 the
// print interface. The print interface has the operations of PrintManager without Application:
// its slot 7 is the type, and PrintManager's slot N (9 to 29) is its slot N-1. Every out pointer
// is passed on as the client gave it, so the component checks them.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>
#include <qziid.h>

// {7E3A2B61-94C5-4F0D-8B27-D1E6A09C53F4}
inline constexpr CLSID CLSID_QzPrintComponent = {
    0x7e3a2b61, 0x94c5, 0x4f0d, {0x8b, 0x27, 0xd1, 0xe6, 0xa0, 0x9c, 0x53, 0xf4}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class IQzPrintInterface : public IDispatch {
 public:
  virtual HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PrinterName(BSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PrinterName(BSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NumberOfCopies(LONG* copies) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_NumberOfCopies(LONG copies) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Orientation(LONG* orientation) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Orientation(LONG orientation) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PaperSize(LONG* size) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PaperSize(LONG size) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PaperHeight(double* height) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PaperHeight(double height) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PaperWidth(double* width) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PaperWidth(double width) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PaperSource(LONG* source) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PaperSource(LONG source) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ColorMode(LONG* mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ColorMode(LONG mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE RunDocumentOperation() = 0;
  virtual HRESULT STDMETHODCALLTYPE RunDocumentOperationWithText(BSTR text) = 0;
  virtual HRESULT STDMETHODCALLTYPE ServerOnlyOperation() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DocumentValue(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DocumentValue(LONG value) = 0;
};
inline constexpr IID IID_IQzPrintInterface = {0x2c9f61d8, 0x5b3e, 0x4a71, {0x9e, 0x04, 0x6d, 0x18, 0xb7, 0xa2, 0xc5, 0x3f}};
QZ_DECLARE_IID(IQzPrintInterface, IID_IQzPrintInterface);

#define QZ_PRINT_RESERVED(n) \
  virtual HRESULT STDMETHODCALLTYPE Reserved##n() { return E_NOTIMPL; }

class IQzPrintComponent : public IUnknown {
 public:
  // 3: binds the component to its document (version 1).
  virtual HRESULT STDMETHODCALLTYPE Initialize(LONG version, IUnknown* document) = 0;
  QZ_PRINT_RESERVED(4) QZ_PRINT_RESERVED(5) QZ_PRINT_RESERVED(6) QZ_PRINT_RESERVED(7) QZ_PRINT_RESERVED(8)
  QZ_PRINT_RESERVED(9) QZ_PRINT_RESERVED(10) QZ_PRINT_RESERVED(11) QZ_PRINT_RESERVED(12) QZ_PRINT_RESERVED(13)
  QZ_PRINT_RESERVED(14) QZ_PRINT_RESERVED(15) QZ_PRINT_RESERVED(16) QZ_PRINT_RESERVED(17) QZ_PRINT_RESERVED(18)
  QZ_PRINT_RESERVED(19) QZ_PRINT_RESERVED(20) QZ_PRINT_RESERVED(21) QZ_PRINT_RESERVED(22) QZ_PRINT_RESERVED(23)
  QZ_PRINT_RESERVED(24) QZ_PRINT_RESERVED(25) QZ_PRINT_RESERVED(26) QZ_PRINT_RESERVED(27)
  // 28: the print interface (IQzPrintInterface).
  virtual HRESULT STDMETHODCALLTYPE GetPrintInterface(REFIID riid, void** ppv) = 0;
};
inline constexpr IID IID_IQzPrintComponent = {0x58d0c3a9, 0x1f6b, 0x47e2, {0xa3, 0x8d, 0x90, 0x4e, 0x27, 0xb1, 0x6c, 0x05}};
QZ_DECLARE_IID(IQzPrintComponent, IID_IQzPrintComponent);

#undef QZ_PRINT_RESERVED

#pragma GCC diagnostic pop
