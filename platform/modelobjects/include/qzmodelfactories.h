// The document objects' assembly and B-rep private factories (document support positions 9 and
// 10): the API objects of occurrences and kernel entities. Declared here because the document
// stand-ins implement them and the library calls them.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <vector>

#include <qziid.h>

class FBxPathedObject;
class ENTITY;
using MIxEntity = ENTITY;  // the kernel entity of fbxmodel.h

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class _IQzAsmPvtFactory : public IUnknown {
 public:
  // The occurrence the ids name from the document, down through the documents it places, as a
  // pathed object (an FBxOccurrenceObject on that path). E_INVALIDARG for no ids, E_FAIL when an id
  // names no occurrence or a placed document is not loaded.
  virtual HRESULT STDMETHODCALLTYPE ResolveOccurrencePath(const std::vector<ULONG>& ids,
                                                          FBxPathedObject& occurrence) = 0;
  // The ComponentOccurrence object of those ids, asked for riid; failures as above.
  virtual HRESULT STDMETHODCALLTYPE GetOccurrenceObject(const std::vector<ULONG>& ids, REFIID riid, void** ppv) = 0;
};

class _IQzBRepPvtFactory : public IUnknown {
 public:
  // The API object of a kernel body, face, edge or vertex of the document's model, asked for riid.
  // E_INVALIDARG for null or an entity of another document.
  virtual HRESULT STDMETHODCALLTYPE GetEntityObject(const MIxEntity* entity, REFIID riid, void** ppv) = 0;
};

#pragma GCC diagnostic pop

// {3AB47525-C805-47C2-A5BE-7933DE74A950}
inline constexpr IID IID__IQzAsmPvtFactory = {
    0x3AB47525, 0xC805, 0x47C2, {0xA5, 0xBE, 0x79, 0x33, 0xDE, 0x74, 0xA9, 0x50}};
// {3B29D4C0-3397-4D7E-A2A3-7DF06AD59703}
inline constexpr IID IID__IQzBRepPvtFactory = {
    0x3B29D4C0, 0x3397, 0x4D7E, {0xA2, 0xA3, 0x7D, 0xF0, 0x6A, 0xD5, 0x97, 0x03}};

QZ_DECLARE_IID(_IQzAsmPvtFactory, IID__IQzAsmPvtFactory);
QZ_DECLARE_IID(_IQzBRepPvtFactory, IID__IQzBRepPvtFactory);
