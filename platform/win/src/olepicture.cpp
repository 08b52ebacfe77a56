// OLE pictures: OleCreatePictureIndirect and the picture object (IPicture, IPictureDisp).
#include <olectl.h>
#include <qzcontrol.h>
#include <windows.h>

#include <atomic>
#include <new>

#include "gdi_internal.h"

namespace {

// The counter is looked up by name on the first call, and the static reference keeps it for later
// calls. The constructor adds one and the destructor takes one away, so the value is the number of
// Picture objects now alive.
std::atomic<int64_t>& LivePictures() {
  static std::atomic<int64_t>& counter = QzControl::Counter("win.picture");
  return counter;
}

// The screen is 96 dots per inch: one pixel is 2540 / 96 HIMETRIC.
LONG PixelsToHimetric(LONG pixels) { return static_cast<LONG>((static_cast<int64_t>(pixels) * 2540 + 48) / 96); }

// One entry per readable property. GetIDsOfNames searches the table by name and Invoke checks
// DISPIDs against it, so a new property needs both an entry here and its own case in Invoke, whose
// default branch returns the handle.
struct Property {
  const wchar_t* name;
  DISPID id;
};
constexpr Property kProperties[] = {{L"Handle", DISPID_PICT_HANDLE},
                                    {L"hPal", DISPID_PICT_HPAL},
                                    {L"Type", DISPID_PICT_TYPE},
                                    {L"Width", DISPID_PICT_WIDTH},
                                    {L"Height", DISPID_PICT_HEIGHT}};

// Wraps one PICTDESC behind two COM interfaces that share a single reference count. Type() decides
// which member of the descriptor's union may be read, so the getters, the measuring and the
// destructor go through it first. The size is cached by MeasureSize, while handles are read from
// desc_ on each call. Only refs_ is atomic; the other fields have no lock of their own.
class Picture final : public IPicture, public IPictureDisp {
 public:
  Picture(const PICTDESC& desc, bool own) : desc_(desc), own_(own) {
    ++LivePictures();
    MeasureSize();
  }

  // Ownership goes back to the caller when the picture could not be handed out.
  void Disown() { own_ = false; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // Both bases derive from IUnknown, so the object has two IUnknown addresses. A request for
    // IUnknown gets the IPicture one whichever interface it came through, because COM clients
    // compare that pointer to tell whether two objects are the same.
    if (riid == IID_IUnknown || riid == IID_IPicture) {
      *ppv = static_cast<IPicture*>(this);
    } else if (riid == IID_IDispatch || riid == IID_IPictureDisp) {
      *ppv = static_cast<IPictureDisp*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local because refs_ no longer exists after the delete.
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  // IPicture.
  HRESULT STDMETHODCALLTYPE get_Handle(OLE_HANDLE* pHandle) override {
    if (!pHandle) return E_POINTER;
    *pHandle = Handle();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_hPal(OLE_HANDLE* phPal) override {
    if (!phPal) return E_POINTER;
    *phPal = Palette();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Type(SHORT* pType) override {
    if (!pType) return E_POINTER;
    *pType = Type();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Width(OLE_XSIZE_HIMETRIC* pWidth) override {
    if (!pWidth) return E_POINTER;
    *pWidth = width_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Height(OLE_YSIZE_HIMETRIC* pHeight) override {
    if (!pHeight) return E_POINTER;
    *pHeight = height_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Render(HDC, LONG, LONG, LONG, LONG, OLE_XPOS_HIMETRIC, OLE_YPOS_HIMETRIC,
                                   OLE_XSIZE_HIMETRIC, OLE_YSIZE_HIMETRIC, LPCRECT) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE set_hPal(OLE_HANDLE hPal) override {
    // Only the bitmap member of the union has a palette; writing hpal for another type would
    // overwrite that type's own data.
    if (Type() != PICTYPE_BITMAP) return E_FAIL;
    desc_.bmp.hpal = reinterpret_cast<HPALETTE>(static_cast<uintptr_t>(hPal));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CurDC(HDC* phDC) override {
    if (!phDC) return E_POINTER;
    *phDC = nullptr;  // never selected into a DC: SelectPicture is not offered
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SelectPicture(HDC, HDC* phDCOut, OLE_HANDLE* phBmpOut) override {
    if (phDCOut) *phDCOut = nullptr;
    if (phBmpOut) *phBmpOut = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_KeepOriginalFormat(BOOL* pKeep) override {
    if (!pKeep) return E_POINTER;
    *pKeep = keepOriginalFormat_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_KeepOriginalFormat(BOOL keep) override {
    keepOriginalFormat_ = keep ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PictureChanged() override {
    // A new size is seen only after this call, since the width and height getters return the
    // cached values.
    MeasureSize();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SaveAsFile(LPSTREAM, BOOL, LONG* pCbSize) override {
    if (pCbSize) *pCbSize = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Attributes(DWORD* pDwAttr) override {
    if (!pDwAttr) return E_POINTER;
    switch (Type()) {
      case PICTYPE_METAFILE:
      case PICTYPE_ENHMETAFILE:
        *pDwAttr = PICTURE_SCALABLE | PICTURE_TRANSPARENT;
        break;
      case PICTYPE_ICON:
        *pDwAttr = PICTURE_TRANSPARENT;
        break;
      default:
        *pDwAttr = 0;
    }
    return S_OK;
  }

  // IDispatch: the read-only properties by DISPID; there is no type information.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
    if (ppTInfo) *ppTInfo = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                                          DISPID* rgDispId) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!rgszNames || !rgDispId) return E_POINTER;
    if (cNames == 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    // Only the first name can be a property, and the match ignores case. A null or unmatched name
    // stays DISPID_UNKNOWN. For the names "width" and "x" the result is DISPID_PICT_WIDTH,
    // DISPID_UNKNOWN and the return value DISP_E_UNKNOWNNAME, so the ids are filled in even on
    // that failure.
    rgDispId[0] = DISPID_UNKNOWN;
    for (const Property& p : kProperties)
      if (rgszNames[0] && _wcsicmp(rgszNames[0], p.name) == 0) rgDispId[0] = p.id;
    if (rgDispId[0] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    // The properties take no arguments, so no argument name is known.
    for (UINT i = 1; i < cNames; ++i) {
      rgDispId[i] = DISPID_UNKNOWN;
      hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                                   VARIANT* pVarResult, EXCEPINFO*, UINT*) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    bool known = false;
    for (const Property& p : kProperties) known = known || p.id == dispIdMember;
    if (!known) return DISP_E_MEMBERNOTFOUND;
    // DISPATCH_METHOD is accepted beside the property get, so a caller that sends either flag or
    // both can read a value. A pure property put ends here.
    if (!(wFlags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD))) return DISP_E_MEMBERNOTFOUND;
    if (pDispParams && pDispParams->cArgs != 0) return DISP_E_BADPARAMCOUNT;
    // A caller may pass no result; the call then succeeds once the member, flags and argument
    // count have been checked.
    if (!pVarResult) return S_OK;
    // VariantInit only resets the type and reserved words and frees nothing, so a value the caller
    // left in the result is not released.
    VariantInit(pVarResult);
    switch (dispIdMember) {
      case DISPID_PICT_TYPE:
        pVarResult->vt = VT_I2;
        pVarResult->iVal = Type();
        break;
      case DISPID_PICT_WIDTH:
        pVarResult->vt = VT_I4;
        pVarResult->lVal = width_;
        break;
      case DISPID_PICT_HEIGHT:
        pVarResult->vt = VT_I4;
        pVarResult->lVal = height_;
        break;
      case DISPID_PICT_HPAL:
        pVarResult->vt = VT_I4;
        pVarResult->lVal = static_cast<LONG>(Palette());
        break;
      // Only DISPID_PICT_HANDLE can reach this branch, as unknown ids were refused above.
      default:
        pVarResult->vt = VT_I4;
        pVarResult->lVal = static_cast<LONG>(Handle());
    }
    return S_OK;
  }

 private:
  // Private, so the object can't live on the stack or be deleted from outside; Release is the way
  // to end it.
  ~Picture() {
    if (own_) {
      if (Type() == PICTYPE_BITMAP && desc_.bmp.hbitmap) DeleteObject(desc_.bmp.hbitmap);
      if (Type() == PICTYPE_ICON && desc_.icon.hicon) DestroyIcon(desc_.icon.hicon);
    }
    --LivePictures();
  }

  // picType is unsigned, while PICTYPE_UNINITIALIZED is -1. Going through int turns 0xFFFFFFFF
  // back into -1 before it is narrowed to SHORT.
  SHORT Type() const { return static_cast<SHORT>(static_cast<int>(desc_.picType)); }

  template <class H>
  static OLE_HANDLE ToOle(H h) {
    return static_cast<OLE_HANDLE>(reinterpret_cast<uintptr_t>(h));
  }

  OLE_HANDLE Palette() const { return Type() == PICTYPE_BITMAP ? ToOle(desc_.bmp.hpal) : 0; }

  OLE_HANDLE Handle() const {
    switch (Type()) {
      case PICTYPE_BITMAP:
        return ToOle(desc_.bmp.hbitmap);
      case PICTYPE_METAFILE:
        return ToOle(desc_.wmf.hmeta);
      case PICTYPE_ICON:
        return ToOle(desc_.icon.hicon);
      case PICTYPE_ENHMETAFILE:
        return ToOle(desc_.emf.hemf);
    }
    return 0;
  }

  // Bitmaps and icons are measured from their handle; a metafile's extent is given in HIMETRIC;
  // enhanced metafiles have no header to read here and measure 0.
  void MeasureSize() {
    // Zero is the result for a handle the table doesn't know and for types without a branch below;
    // neither is reported as an error.
    width_ = height_ = 0;
    // Held while the table entry is read, so the pointer from FindAs is used only under the lock.
    // std::mutex is not recursive: code that already holds it must not create a picture or call
    // PictureChanged.
    std::lock_guard<std::mutex> lock(QzGdi::Table::Mutex());
    if (Type() == PICTYPE_BITMAP) {
      if (const QzGdi::Bitmap* b = QzGdi::Table::FindAs<QzGdi::Bitmap>(desc_.bmp.hbitmap)) {
        // A width of 100 pixels gives (100 * 2540 + 48) / 96 = 2646; the 48 rounds to the nearest
        // unit.
        width_ = PixelsToHimetric(b->surface.width);
        height_ = PixelsToHimetric(b->surface.height);
      }
    } else if (Type() == PICTYPE_ICON) {
      if (const QzGdi::Icon* icon = QzGdi::Table::FindAs<QzGdi::Icon>(desc_.icon.hicon)) {
        width_ = PixelsToHimetric(icon->Width());
        height_ = PixelsToHimetric(icon->Height());
      }
    } else if (Type() == PICTYPE_METAFILE) {
      width_ = desc_.wmf.xExt;
      height_ = desc_.wmf.yExt;
    }
  }

  // Starts at 1 for the creator, who must drop that reference with Release.
  std::atomic<ULONG> refs_{1};
  PICTDESC desc_;
  bool own_;
  BOOL keepOriginalFormat_ = TRUE;
  LONG width_ = 0;
  LONG height_ = 0;
};

}  // namespace

// Builds a picture from the descriptor, or an uninitialized one when lpPictDesc is null, and
// returns the interface asked for. On every failure after the first check *lplpvObj is null and
// the handle still belongs to the caller, even with fOwn set.
extern "C" HRESULT OleCreatePictureIndirect(LPPICTDESC lpPictDesc, REFIID riid, BOOL fOwn, LPVOID* lplpvObj) {
  if (!lplpvObj) return E_POINTER;
  *lplpvObj = nullptr;
  PICTDESC desc{};
  desc.cbSizeofstruct = sizeof(PICTDESC);
  desc.picType = static_cast<UINT>(PICTYPE_UNINITIALIZED);
  if (lpPictDesc) {
    const int type = static_cast<int>(lpPictDesc->picType);
    if (lpPictDesc->cbSizeofstruct != sizeof(PICTDESC) || type < PICTYPE_UNINITIALIZED || type > PICTYPE_ENHMETAFILE)
      return E_INVALIDARG;
    desc = *lpPictDesc;
  }
  int32_t code = 0;
  // Fails before a Picture exists when ShouldFail says so; a code of 0 becomes E_OUTOFMEMORY.
  if (QzControl::ShouldFail("OleCreatePictureIndirect", &code)) return code ? code : E_OUTOFMEMORY;
  Picture* picture = new (std::nothrow) Picture(desc, fOwn != FALSE);
  if (!picture) return E_OUTOFMEMORY;
  const HRESULT hr = static_cast<IPicture*>(picture)->QueryInterface(riid, lplpvObj);
  // This must come before the Release below, which then destroys the picture and would otherwise
  // delete the caller's bitmap or icon.
  if (FAILED(hr)) picture->Disown();
  // Drops the constructor's reference. After a successful query the count goes from 2 to 1, which
  // is the caller's.
  static_cast<IPicture*>(picture)->Release();
  return hr;
}
