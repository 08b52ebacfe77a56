// IQzFileLocations: the library's internal face of the file locations object. Lists come out as
// arrays of BSTR in task memory (CoTaskMemFree the arrays, SysFreeString the strings); every
// method runs in the API-call guard under its own name.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "qziid.h"

// Declares the COM interface through which the library reads and changes its file locations: the
// workspace, the named lists of locals, workgroups and libraries, and the locations file. Settings
// have get and put pairs, lists have read, add and remove methods, and two lookups take a file
// name and report the location type with the name they found.
inline constexpr IID IID_IQzFileLocations = {0xFA40C2FF, 0x0969, 0x4420, {0xA0, 0x9B, 0xE5, 0x7F, 0x58, 0x83, 0x34, 0xB7}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The order of the methods fixes their vtable slots, so inserting, moving or removing one breaks
// callers not rebuilt with it. There is no virtual destructor: lifetime goes through Release, not
// delete.
struct IQzFileLocations : public IUnknown {
  STDMETHOD(get_Workspace)(BSTR* path) = 0;
  STDMETHOD(put_Workspace)(BSTR path) = 0;
  // The flags are C++ bool, one byte, not the two-byte VARIANT_BOOL; the two must not be mixed
  // through a pointer.
  STDMETHOD(get__WorkspaceActive)(bool* active) = 0;
  STDMETHOD(put__WorkspaceActive)(bool active) = 0;
  // One count serves both arrays, so names and paths are freed over the same length.
  STDMETHOD(Locals)(LONG* count, BSTR** names, BSTR** paths) = 0;
  STDMETHOD(RemoveLocal)(BSTR name) = 0;
  STDMETHOD(AddLocal)(BSTR name, BSTR path) = 0;
  STDMETHOD(get__LocalsActive)(bool* active) = 0;
  STDMETHOD(put__LocalsActive)(bool active) = 0;
  STDMETHOD(Workgroups)(LONG* count, BSTR** names, BSTR** paths) = 0;
  STDMETHOD(RemoveWorkgroup)(BSTR name) = 0;
  STDMETHOD(AddWorkgroup)(BSTR name, BSTR path, ULONG value) = 0;
  STDMETHOD(get__WorkgroupsActive)(bool* active) = 0;
  STDMETHOD(put__WorkgroupsActive)(bool active) = 0;
  STDMETHOD(Libraries)(LONG* count, BSTR** names, BSTR** paths) = 0;
  STDMETHOD(RemoveLibrary)(BSTR name) = 0;
  STDMETHOD(AddLibrary)(BSTR name, BSTR path) = 0;
  STDMETHOD(get_FileLocationsFilesDir)(BSTR* folder) = 0;
  STDMETHOD(put_FileLocationsFilesDir)(BSTR folder) = 0;
  STDMETHOD(get_FileLocationsFile)(BSTR* file) = 0;
  STDMETHOD(put_FileLocationsFile)(BSTR file) = 0;
  STDMETHOD(get__CurrentSettingsDirty)(bool* dirty) = 0;
  STDMETHOD(_ApplyCurrentSettings)() = 0;
  STDMETHOD(get__Dirty)(bool* dirty) = 0;
  STDMETHOD(_Save)() = 0;
  STDMETHOD(_SaveAs)(BSTR file) = 0;
  STDMETHOD(FindInLocations)(BSTR fullFileName, BSTR* backResolvedName, LocationTypeEnum* locationType) = 0;
  STDMETHOD(FindLogicalInLocations)(BSTR relativeFileName, BSTR libraryName, BSTR* resolvedFileName,
                                    LocationTypeEnum* locationType) = 0;
};

#pragma GCC diagnostic pop

QZ_DECLARE_IID(IQzFileLocations, IID_IQzFileLocations);
