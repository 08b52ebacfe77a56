// The document's browser service (document support position 59): the document-level browser
// operations of panes, nodes and definitions.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <string>

#include <qzprivateinterfaces.h>

class BRxExternalEntry;
class BRxAbsPath;
class RDxNode;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

#ifndef QZ_DOCSERVICE_RESERVED
#define QZ_DOCSERVICE_RESERVED(n) \
  virtual HRESULT STDMETHODCALLTYPE _Reserved##n() { return E_NOTIMPL; }
#endif

// The members no document implements yet answer E_NOTIMPL.
class _IQzBrowserService : public IUnknown {
 public:
  QZ_DOCSERVICE_RESERVED(3)
  QZ_DOCSERVICE_RESERVED(4)
  QZ_DOCSERVICE_RESERVED(5)
  // 6: moves the run first..last of a part's nodes (their browser entries) relative to the
  // target's: position 0 before it, 1 after it, 3 into it (the target a user folder, the run going
  // last). One document transaction.
  virtual HRESULT STDMETHODCALLTYPE MovePartNodes(RDxNode* target, LONG position, RDxNode* first, RDxNode* last) {
    (void)target, (void)position, (void)first, (void)last;
    return E_NOTIMPL;
  }
  // 7: the same in an assembly.
  virtual HRESULT STDMETHODCALLTYPE MoveAssemblyNodes(RDxNode* target, LONG position, RDxNode* first,
                                                      RDxNode* last) {
    (void)target, (void)position, (void)first, (void)last;
    return E_NOTIMPL;
  }
  // 8: the document's own browser operation.
  virtual HRESULT STDMETHODCALLTYPE RunBrowserOperation(LONG operation) {
    (void)operation;
    return E_NOTIMPL;
  }
  // 9: renames an add-in's entry as one document transaction (undo gives the old label back).
  virtual HRESULT STDMETHODCALLTYPE RenameExternalEntry(BRxExternalEntry* entry, const std::wstring& label) = 0;
  // 10: the automation object an entry shows on a path.
  virtual HRESULT STDMETHODCALLTYPE GetEntryNativeObject(BRxEntry* entry, const BRxAbsPath& path,
                                                         IDispatch** object) {
    (void)entry, (void)path, (void)object;
    return E_NOTIMPL;
  }
  QZ_DOCSERVICE_RESERVED(11)
  // 12: reorders first..last before (or after) the target: S_OK when the document moved them
  // (moved: whether the user interface is to be told), S_FALSE when the caller is to move them.
  virtual HRESULT STDMETHODCALLTYPE ReorderNodes(const BRxAbsPath& target, bool before, const BRxAbsPath& first,
                                                 const BRxAbsPath& last, bool* moved) {
    (void)target, (void)before, (void)first, (void)last, (void)moved;
    return E_NOTIMPL;
  }
};

#pragma GCC diagnostic pop
