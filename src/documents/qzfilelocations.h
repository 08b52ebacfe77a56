// CQzFileLocations: the active project's file locations for automation clients, one per
// Application. It keeps no project data: its CLocationMgr and the project services read the
// active project afresh on every call.
//
// Two faces: IQzFileLocations (lists in task memory, every method guarded) and the dual interface
// FileLocations (lists as SAFEARRAYs of BSTR, mostly forwarding to the first face). Both have
// same-named slots with different routes, so each face is written in a class of its own and the
// object class names neither face's slots.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "iqzfilelocations.h"
#include "xdispatch.h"
#include "xunknown.h"

// Only declared, since this header uses it through a smart pointer and a member-pointer type; the
// .cpp includes the full class.
class CLocationMgr;
class CQzFileLocations;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The IQzFileLocations face: each slot runs the object's implementation in the API-call guard.
class XQzFileLocationsFace : public IQzFileLocations {
 public:
  // These three forward to the object's External methods. The face needs them itself because
  // IQzFileLocations brings an IUnknown separate from the one in the dual face.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // The text getters clear the out first and give null with S_OK when the text is empty; the
  // client frees a non-null result with SysFreeString.
  HRESULT STDMETHODCALLTYPE get_Workspace(BSTR* path) override;
  HRESULT STDMETHODCALLTYPE put_Workspace(BSTR path) override;
  // Reads as true whatever was put before; the flags for locals and workgroups behave the same
  // way.
  HRESULT STDMETHODCALLTYPE get__WorkspaceActive(bool* active) override;
  HRESULT STDMETHODCALLTYPE put__WorkspaceActive(bool active) override;
  // Yields no entries: count 0, null arrays and S_FALSE.
  HRESULT STDMETHODCALLTYPE Locals(LONG* count, BSTR** names, BSTR** paths) override;
  HRESULT STDMETHODCALLTYPE RemoveLocal(BSTR name) override;
  HRESULT STDMETHODCALLTYPE AddLocal(BSTR name, BSTR path) override;
  HRESULT STDMETHODCALLTYPE get__LocalsActive(bool* active) override;
  HRESULT STDMETHODCALLTYPE put__LocalsActive(bool active) override;
  // Both arrays come from CoTaskMemAlloc and run in step: names[i] belongs to paths[i] for i below
  // *count, and an empty text is a null entry. The client frees the strings first and then the
  // arrays.
  HRESULT STDMETHODCALLTYPE Workgroups(LONG* count, BSTR** names, BSTR** paths) override;
  HRESULT STDMETHODCALLTYPE RemoveWorkgroup(BSTR name) override;
  // Fails with E_INVALIDARG on a null name or path and with E_FAIL while a document is open,
  // checked in that order.
  HRESULT STDMETHODCALLTYPE AddWorkgroup(BSTR name, BSTR path, ULONG value) override;
  HRESULT STDMETHODCALLTYPE get__WorkgroupsActive(bool* active) override;
  HRESULT STDMETHODCALLTYPE put__WorkgroupsActive(bool active) override;
  HRESULT STDMETHODCALLTYPE Libraries(LONG* count, BSTR** names, BSTR** paths) override;
  HRESULT STDMETHODCALLTYPE RemoveLibrary(BSTR name) override;
  HRESULT STDMETHODCALLTYPE AddLibrary(BSTR name, BSTR path) override;
  HRESULT STDMETHODCALLTYPE get_FileLocationsFilesDir(BSTR* folder) override;
  HRESULT STDMETHODCALLTYPE put_FileLocationsFilesDir(BSTR folder) override;
  HRESULT STDMETHODCALLTYPE get_FileLocationsFile(BSTR* file) override;
  // Null is allowed and reaches the location manager as the empty string.
  HRESULT STDMETHODCALLTYPE put_FileLocationsFile(BSTR file) override;
  HRESULT STDMETHODCALLTYPE get__CurrentSettingsDirty(bool* dirty) override;
  HRESULT STDMETHODCALLTYPE _ApplyCurrentSettings() override;
  HRESULT STDMETHODCALLTYPE get__Dirty(bool* dirty) override;
  HRESULT STDMETHODCALLTYPE _Save() override;
  HRESULT STDMETHODCALLTYPE _SaveAs(BSTR file) override;
  HRESULT STDMETHODCALLTYPE FindInLocations(BSTR fullFileName, BSTR* backResolvedName,
                                            LocationTypeEnum* locationType) override;
  HRESULT STDMETHODCALLTYPE FindLogicalInLocations(BSTR relativeFileName, BSTR libraryName, BSTR* resolvedFileName,
                                                   LocationTypeEnum* locationType) override;

 private:
  // A static downcast, valid only because the face is a base of CQzFileLocations; using the face
  // under any other class would make it undefined behaviour.
  CQzFileLocations* Owner();
};

// The FileLocations face.
class XQzFileLocationsDualFace : public XDispatchT3<FileLocations> {
 public:
  HRESULT STDMETHODCALLTYPE get_Workspace(BSTR* result) override;
  HRESULT STDMETHODCALLTYPE put_Workspace(BSTR path) override;
  // Flags travel as VARIANT_BOOL on this face; the answer comes from the bool slot of the other
  // one.
  HRESULT STDMETHODCALLTYPE get__WorkspaceActive(VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE put__WorkspaceActive(VARIANT_BOOL active) override;
  // Destroys the arrays passed in and gives back null ones with count 0 and S_FALSE, so the client
  // must not use its old arrays afterwards.
  HRESULT STDMETHODCALLTYPE Locals(LONG* count, SAFEARRAY** names, SAFEARRAY** paths) override;
  HRESULT STDMETHODCALLTYPE RemoveLocal(BSTR name) override;
  HRESULT STDMETHODCALLTYPE AddLocal(BSTR name, BSTR path) override;
  HRESULT STDMETHODCALLTYPE get__LocalsActive(VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE put__LocalsActive(VARIANT_BOOL active) override;
  // On entry *names and *paths must each be null or a valid SAFEARRAY, because an existing array
  // is used as it stands and a null one is replaced by a new array.
  HRESULT STDMETHODCALLTYPE Workgroups(LONG* count, SAFEARRAY** names, SAFEARRAY** paths) override;
  HRESULT STDMETHODCALLTYPE RemoveWorkgroup(BSTR name) override;
  HRESULT STDMETHODCALLTYPE AddWorkgroup(BSTR name, BSTR path, ULONG value) override;
  HRESULT STDMETHODCALLTYPE get__WorkgroupsActive(VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE put__WorkgroupsActive(VARIANT_BOOL active) override;
  HRESULT STDMETHODCALLTYPE Libraries(LONG* count, SAFEARRAY** names, SAFEARRAY** paths) override;
  HRESULT STDMETHODCALLTYPE RemoveLibrary(BSTR name) override;
  HRESULT STDMETHODCALLTYPE AddLibrary(BSTR name, BSTR path) override;
  HRESULT STDMETHODCALLTYPE get_LibraryDovrin(BSTR libraryName, BSTR* result) override;
  HRESULT STDMETHODCALLTYPE put_LibraryDovrin(BSTR libraryName, BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_FileLocationsFilesDir(BSTR* result) override;
  HRESULT STDMETHODCALLTYPE put_FileLocationsFilesDir(BSTR folder) override;
  HRESULT STDMETHODCALLTYPE get_FileLocationsFile(BSTR* result) override;
  HRESULT STDMETHODCALLTYPE put_FileLocationsFile(BSTR projectFile) override;
  HRESULT STDMETHODCALLTYPE get__CurrentSettingsDirty(VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE _ApplyCurrentSettings() override;
  HRESULT STDMETHODCALLTYPE get__Dirty(VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE _Save() override;
  HRESULT STDMETHODCALLTYPE _SaveAs(BSTR fileName) override;
  HRESULT STDMETHODCALLTYPE FindInLocations(BSTR fullFileName, BSTR* backResolvedName,
                                            LocationTypeEnum* locationType) override;
  HRESULT STDMETHODCALLTYPE FindLogicalInLocations(BSTR relativeFileName, BSTR libraryName, BSTR* resolvedFileName,
                                                   LocationTypeEnum* locationType) override;
  // Goes straight to the object's own method; IQzFileLocations has no slot of this name.
  HRESULT STDMETHODCALLTYPE ProjectFileList(LONG* count, SAFEARRAY** projectFiles) override;
  HRESULT STDMETHODCALLTYPE GetDovrinData(BSTR* server, BSTR* vault, BSTR* folder, BSTR* user) override;
  HRESULT STDMETHODCALLTYPE PutDovrinData(BSTR server, BSTR vault, BSTR folder, BSTR user) override;
  // The eight folder slots are defined by one macro in the .cpp, whose argument must match both
  // the slot name and a Folder enumerator.
  HRESULT STDMETHODCALLTYPE get_ContentCenterFolder(BSTR* result) override;
  HRESULT STDMETHODCALLTYPE put_ContentCenterFolder(BSTR folder) override;
  HRESULT STDMETHODCALLTYPE get_TemplatesFolder(BSTR* result) override;
  HRESULT STDMETHODCALLTYPE put_TemplatesFolder(BSTR folder) override;
  HRESULT STDMETHODCALLTYPE get_DesignDataFolder(BSTR* result) override;
  HRESULT STDMETHODCALLTYPE put_DesignDataFolder(BSTR folder) override;
  HRESULT STDMETHODCALLTYPE get_PresetsFolder(BSTR* result) override;
  HRESULT STDMETHODCALLTYPE put_PresetsFolder(BSTR folder) override;

 private:
  // Same downcast as in the other face, under the same condition.
  CQzFileLocations* Owner();
  // The first face of the same object, by which forwarded calls pass through its guard.
  IQzFileLocations* Internal();
  // Slots 16 and 21: the task-memory lists moved into the caller's SAFEARRAYs.
  HRESULT ListToSafeArrays(HRESULT (STDMETHODCALLTYPE IQzFileLocations::*list)(LONG*, BSTR**, BSTR**),
                           LONG* count, SAFEARRAY** names, SAFEARRAY** paths);
  // get names a bool slot of the first face; *result is written only when that slot succeeds.
  HRESULT BoolToVariantBool(HRESULT (STDMETHODCALLTYPE IQzFileLocations::*get)(bool*), VARIANT_BOOL* result);
};

// The object behind both faces: it supplies the Impl methods that the guarded slots run and the
// operations that the dual face calls directly. The faces hold no data, so the state is here: the
// location manager and a type info id shared by all instances. Being bases of this class, the
// faces reach it by a static downcast.
class CQzFileLocations : public XUnknown, public XQzFileLocationsFace, public XQzFileLocationsDualFace {
 public:
  // Event id given to each event that RaiseProjectEvent builds; the kind then tells listeners
  // which sort of project event it is.
  static constexpr int kProjectEvent = 1548;
  // Used around the switch to another project file in put_FileLocationsFileImpl.
  static constexpr int kActivationKind = 0;
  // Used by Announced, around changes to the workspace, the workgroups and the libraries.
  static constexpr int kChangeKind = 2;

  CQzFileLocations();
  ~CQzFileLocations() override;

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_FileLocations; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  // The implementations behind the IQzFileLocations slots, in slot order.
  virtual HRESULT get_WorkspaceImpl(BSTR* path);
  // Checks the argument, then for open documents, and only then announces and changes, so a
  // refused call raises no event. On success the current directory of the process is set to a
  // non-empty workspace.
  virtual HRESULT put_WorkspaceImpl(BSTR path);
  virtual HRESULT get__WorkspaceActiveImpl(bool* active);
  virtual HRESULT put__WorkspaceActiveImpl(bool active);
  virtual HRESULT LocalsImpl(LONG* count, BSTR** names, BSTR** paths);
  virtual HRESULT RemoveLocalImpl(BSTR name);
  virtual HRESULT AddLocalImpl(BSTR name, BSTR path);
  virtual HRESULT get__LocalsActiveImpl(bool* active);
  virtual HRESULT put__LocalsActiveImpl(bool active);
  virtual HRESULT WorkgroupsImpl(LONG* count, BSTR** names, BSTR** paths);
  virtual HRESULT RemoveWorkgroupImpl(BSTR name);
  virtual HRESULT AddWorkgroupImpl(BSTR name, BSTR path, ULONG value);
  virtual HRESULT get__WorkgroupsActiveImpl(bool* active);
  virtual HRESULT put__WorkgroupsActiveImpl(bool active);
  virtual HRESULT LibrariesImpl(LONG* count, BSTR** names, BSTR** paths);
  virtual HRESULT RemoveLibraryImpl(BSTR name);
  virtual HRESULT AddLibraryImpl(BSTR name, BSTR path);
  virtual HRESULT get_FileLocationsFilesDirImpl(BSTR* folder);
  virtual HRESULT put_FileLocationsFilesDirImpl(BSTR folder);
  virtual HRESULT get_FileLocationsFileImpl(BSTR* file);
  virtual HRESULT put_FileLocationsFileImpl(BSTR file);
  virtual HRESULT get__CurrentSettingsDirtyImpl(bool* dirty);
  virtual HRESULT _ApplyCurrentSettingsImpl();
  virtual HRESULT get__DirtyImpl(bool* dirty);
  virtual HRESULT _SaveImpl();
  virtual HRESULT _SaveAsImpl(BSTR file);
  virtual HRESULT FindInLocationsImpl(BSTR fullFileName, BSTR* backResolvedName, LocationTypeEnum* locationType);
  virtual HRESULT FindLogicalInLocationsImpl(BSTR relativeFileName, BSTR libraryName, BSTR* resolvedFileName,
                                             LocationTypeEnum* locationType);

  // The operations of the dual interface alone (unguarded).
  HRESULT GetLibraryDovrin(BSTR libraryName, BSTR* value);
  HRESULT PutLibraryDovrin(BSTR libraryName, BSTR value);
  HRESULT GetProjectFileList(LONG* count, SAFEARRAY** projectFiles);
  HRESULT GetDovrinDataBody(BSTR* server, BSTR* vault, BSTR* folder, BSTR* user);
  HRESULT PutDovrinDataBody(BSTR server, BSTR vault, BSTR folder, BSTR user);
  // One of the four standard folders.
  enum class Folder { ContentCenter, Templates, DesignData, Presets };
  HRESULT GetFolder(Folder folder, BSTR* path);
  HRESULT PutFolder(Folder folder, BSTR path);

  // A string into a new BSTR: "" gives null; a non-empty one that cannot be copied E_OUTOFMEMORY.
  static HRESULT CopyOut(const std::wstring& text, BSTR* out);

 private:
  // True while the framework has any document open (asked afresh each time).
  static bool AnyDocumentOpen();
  // The active project file's name for the events; "" when it cannot be read.
  std::wstring ProjectFileForEvents();
  void RaiseProjectEvent(int kind, const std::wstring& file, bool failed, uint64_t mask);
  // The change events around change: kind 2 before, then after with the failure flag when the
  // change failed. The change's result is returned.
  HRESULT Announced(const std::function<HRESULT()>& change);

  // The pair type is written out here and is called mapele in the .cpp; the two must stay the same
  // type, or the definition no longer matches this declaration.
  HRESULT ListOut(HRESULT (CLocationMgr::*get)(std::vector<std::pair<std::wstring, std::wstring>>&), LONG* count,
                  BSTR** names, BSTR** paths);

  // One cache for the whole class, handed to ApiTypeInfoId together with the interface id; inline
  // lets the header define it without a second definition in the .cpp.
  static inline ULONG s_typeInfoId = 0xFFFFFFFF;
  // Sole owner of the manager, which is made in the constructor, so the methods use it without a
  // null check.
  std::unique_ptr<CLocationMgr> m_locations;
};

#pragma GCC diagnostic pop
