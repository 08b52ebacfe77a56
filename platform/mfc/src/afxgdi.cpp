// The GDI wrappers: each call goes straight to the GDI function of the same name.
#include <afxgdi.h>

#include <new>

CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::Attach(HGDIOBJ hObject) {
  // After FALSE the caller still owns hObject. Overwriting a held handle would lose the only
  // reference to it.
  if (!hObject || m_hObject) return FALSE;
  m_hObject = hObject;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // Detach runs before the GDI call, so the wrapper is empty whatever GDI answers and the
  // destructor cannot delete the handle twice.
  return ::DeleteObject(Detach());
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const {
  return m_hObject ? ::GetObject(m_hObject, nCount, lpObject) : 0;
}

// The Create functions make nothing while the wrapper holds a handle.
BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits) {
  // Tested before the bitmap is made: Attach would refuse a second handle, and nobody would then
  // delete the new bitmap.
  if (m_hObject) return FALSE;
  return Attach(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight) {
  if (!pDC || m_hObject) return FALSE;
  return Attach(::CreateCompatibleBitmap(pDC->m_hDC, nWidth, nHeight));
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor) { return !m_hObject && Attach(::CreateSolidBrush(crColor)); }

// The members are destroyed after this body, so temporaries still holding handles would delete
// them.
CDC::~CDC() {
  // Temporary wrappers stand for handles owned elsewhere.
  for (auto& t : m_temporaries) t->Detach();
  DeleteDC();
}

BOOL CDC::CreateCompatibleDC(CDC* pDC) {
  if (m_hDC) return FALSE;
  m_hDC = ::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr);
  return m_hDC != nullptr;
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  return ::DeleteDC(Detach());
}

BOOL CDC::Attach(HDC hDC) {
  if (!hDC || m_hDC) return FALSE;
  m_hDC = hDC;
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  m_hDC = nullptr;
  return h;
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap) {
  if (!pBitmap || !m_hDC) return nullptr;
  HGDIOBJ previous = ::SelectObject(m_hDC, pBitmap->m_hObject);
  if (!previous) return nullptr;
  // A handle seen before gets its existing wrapper, so swapping bitmaps back and forth does not
  // grow the list. Pointers handed out stay valid as the vector grows, because it holds
  // unique_ptrs.
  for (auto& t : m_temporaries)
    if (t->m_hObject == previous) return t.get();
  try {
    m_temporaries.push_back(std::make_unique<CBitmap>());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  m_temporaries.back()->m_hObject = previous;
  return m_temporaries.back().get();
}

HGDIOBJ CDC::SelectObject(HGDIOBJ hObject) { return m_hDC ? ::SelectObject(m_hDC, hObject) : nullptr; }

void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush) {
  if (m_hDC && pBrush) ::FillRect(m_hDC, lpRect, static_cast<HBRUSH>(pBrush->m_hObject));
}

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop) {
  if (!m_hDC) return FALSE;
  // The source may be null for raster operations that read none, such as BLACKNESS.
  return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
}

COLORREF CDC::GetPixel(int x, int y) const { return m_hDC ? ::GetPixel(m_hDC, x, y) : CLR_INVALID; }

COLORREF CDC::SetPixel(int x, int y, COLORREF crColor) {
  return m_hDC ? ::SetPixel(m_hDC, x, y, crColor) : CLR_INVALID;
}

CClientDC::CClientDC(CWnd* pWnd) {
  // Without windows there is no HWND to reach through pWnd; only the screen is offered.
  if (!pWnd) m_hDC = ::GetDC(nullptr);
}

CClientDC::~CClientDC() {
  // A DC from GetDC must be released, not deleted. Detach empties m_hDC, so the DeleteDC in the
  // base destructor, which runs next, finds nothing.
  if (m_hDC) ::ReleaseDC(m_hWnd, Detach());
}
