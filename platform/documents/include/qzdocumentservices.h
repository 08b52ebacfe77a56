// Services of a document reached through its document support: the attributes private factory
// (position 15: companion objects the document keeps for API objects it knows by a pathed object)
// and the browser service (position 59: the document-level browser operations of panes, nodes and
// definitions). The positions before each one's first belong to their other callers.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <string>

#include <qzobjectsupport.h>
#include <qzprivateinterfaces.h>

class BRxExternalEntry;
class FBxPathedObject;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

#define QZ_DOCSERVICE_RESERVED(n) \
  virtual HRESULT STDMETHODCALLTYPE _Reserved##n() { return E_NOTIMPL; }

class _IQzAttributesPvtFactory : public IUnknown {
 public:
  QZ_DOCSERVICE_RESERVED(3)
  // 4: the companion of the object (its object support and type code given); *companion may be
  // set even when it fails.
  virtual HRESULT STDMETHODCALLTYPE CreateCompanion(const FBxPathedObject& object, _IQzObjectSupport* support,
                                                    LONG type, IUnknown** companion) = 0;
};

class _IQzBrowserService : public IUnknown {
 public:
  QZ_DOCSERVICE_RESERVED(3)
  QZ_DOCSERVICE_RESERVED(4)
  QZ_DOCSERVICE_RESERVED(5)
  QZ_DOCSERVICE_RESERVED(6)
  QZ_DOCSERVICE_RESERVED(7)
  QZ_DOCSERVICE_RESERVED(8)
  // 9: renames an add-in's entry as one document transaction (undo gives the old label back).
  virtual HRESULT STDMETHODCALLTYPE RenameExternalEntry(BRxExternalEntry* entry, const std::wstring& label) = 0;
};

#undef QZ_DOCSERVICE_RESERVED

#pragma GCC diagnostic pop
