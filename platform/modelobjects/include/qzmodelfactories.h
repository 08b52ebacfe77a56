// The document objects' assembly and B-rep private factories (document support positions 9 and
// 10): the API objects of occurrences and kernel entities. Declared here because the document
// stand-ins implement them and the library calls them.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <vector>

#include <qziid.h>

class FBxPathedObject;
class RDxOccurrencePath;
class ENTITY;
using MIxEntity = ENTITY;  // the kernel entity of fbxmodel.h

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

#define QZ_ASMFACTORY_RESERVED(n) \
  virtual HRESULT STDMETHODCALLTYPE _Reserved##n() { return E_NOTIMPL; }

class _IQzAsmPvtFactory : public IUnknown {
 public:
  QZ_ASMFACTORY_RESERVED(3)
  QZ_ASMFACTORY_RESERVED(4)
  QZ_ASMFACTORY_RESERVED(5)
  QZ_ASMFACTORY_RESERVED(6)
  // 7: the ComponentOccurrence object of those ids, asked for riid; failures as at 22.
  virtual HRESULT STDMETHODCALLTYPE GetOccurrenceObject(const std::vector<ULONG>& ids, REFIID riid, void** ppv) = 0;
  QZ_ASMFACTORY_RESERVED(8)
  QZ_ASMFACTORY_RESERVED(9)
  QZ_ASMFACTORY_RESERVED(10)
  QZ_ASMFACTORY_RESERVED(11)
  QZ_ASMFACTORY_RESERVED(12)
  QZ_ASMFACTORY_RESERVED(13)
  QZ_ASMFACTORY_RESERVED(14)
  QZ_ASMFACTORY_RESERVED(15)
  QZ_ASMFACTORY_RESERVED(16)
  QZ_ASMFACTORY_RESERVED(17)
  QZ_ASMFACTORY_RESERVED(18)
  QZ_ASMFACTORY_RESERVED(19)
  QZ_ASMFACTORY_RESERVED(20)
  QZ_ASMFACTORY_RESERVED(21)
  // 22: the occurrence the ids name from the document, down through the documents it places, as a
  // pathed object (an FBxOccurrenceObject on that path). E_INVALIDARG for no ids, E_FAIL when an id
  // names no occurrence or a placed document is not loaded.
  virtual HRESULT STDMETHODCALLTYPE ResolveOccurrencePath(const std::vector<ULONG>& ids,
                                                          FBxPathedObject& occurrence) = 0;
  QZ_ASMFACTORY_RESERVED(23)
  QZ_ASMFACTORY_RESERVED(24)
  // 25: the model object behind an occurrence API object (the object the browser shows for it:
  // its component instance). Null argument E_INVALIDARG; an object that is no occurrence of this
  // document, or one no component instance stands for, E_FAIL.
  virtual HRESULT STDMETHODCALLTYPE GetOccurrenceNativeObject(IUnknown* occurrence, void** native) = 0;
  // 26: the occurrence path of an occurrence API object of this document (path left as it was on
  // failure). Null argument E_INVALIDARG; an object that is no occurrence of this document E_FAIL.
  virtual HRESULT STDMETHODCALLTYPE GetOccurrencePath(IUnknown* occurrence, RDxOccurrencePath& path) = 0;
};

// A kernel body handed to the B-rep factory (made from the body's entity).
class MIxBODY {
 public:
  explicit MIxBODY(const MIxEntity* entity) : m_entity(entity) {}
  const MIxEntity* Entity() const { return m_entity; }

 private:
  const MIxEntity* m_entity;
};

#define QZ_BREP_RESERVED(n) \
  virtual HRESULT STDMETHODCALLTYPE _Reserved##n() { return E_NOTIMPL; }

class _IQzBRepPvtFactory : public IUnknown {
 public:
  // The API object of a kernel body, face, edge or vertex of the document's model, asked for riid.
  // E_INVALIDARG for null or an entity of another document.
  virtual HRESULT STDMETHODCALLTYPE GetEntityObject(const MIxEntity* entity, REFIID riid, void** ppv) = 0;
  QZ_BREP_RESERVED(4)
  QZ_BREP_RESERVED(5)
  QZ_BREP_RESERVED(6)
  QZ_BREP_RESERVED(7)
  QZ_BREP_RESERVED(8)
  QZ_BREP_RESERVED(9)
  QZ_BREP_RESERVED(10)
  QZ_BREP_RESERVED(11)
  QZ_BREP_RESERVED(12)
  QZ_BREP_RESERVED(13)
  QZ_BREP_RESERVED(14)
  QZ_BREP_RESERVED(15)
  QZ_BREP_RESERVED(16)
  QZ_BREP_RESERVED(17)
  QZ_BREP_RESERVED(18)
  QZ_BREP_RESERVED(19)
  QZ_BREP_RESERVED(20)
  QZ_BREP_RESERVED(21)
  QZ_BREP_RESERVED(22)
  QZ_BREP_RESERVED(23)
  QZ_BREP_RESERVED(24)
  QZ_BREP_RESERVED(25)
  QZ_BREP_RESERVED(26)
  QZ_BREP_RESERVED(27)
  QZ_BREP_RESERVED(28)
  QZ_BREP_RESERVED(29)
  QZ_BREP_RESERVED(30)
  QZ_BREP_RESERVED(31)
  QZ_BREP_RESERVED(32)
  QZ_BREP_RESERVED(33)
  QZ_BREP_RESERVED(34)
  QZ_BREP_RESERVED(35)
  QZ_BREP_RESERVED(36)
  QZ_BREP_RESERVED(37)
  QZ_BREP_RESERVED(38)
  QZ_BREP_RESERVED(39)
  QZ_BREP_RESERVED(40)
  QZ_BREP_RESERVED(41)
  QZ_BREP_RESERVED(42)
  QZ_BREP_RESERVED(43)
  QZ_BREP_RESERVED(44)
  QZ_BREP_RESERVED(45)
  QZ_BREP_RESERVED(46)
  QZ_BREP_RESERVED(47)
  QZ_BREP_RESERVED(48)
  // 49: a body the lower layers hand to the document (the cross-layer utility's
  // ForwardBodyToDocument); E_NOTIMPL unless the factory takes bodies.
  virtual HRESULT STDMETHODCALLTYPE AddBody(const MIxBODY& body) {
    (void)body;
    return E_NOTIMPL;
  }
};

#undef QZ_BREP_RESERVED

#pragma GCC diagnostic pop

// {3AB47525-C805-47C2-A5BE-7933DE74A950}
inline constexpr IID IID__IQzAsmPvtFactory = {
    0x3AB47525, 0xC805, 0x47C2, {0xA5, 0xBE, 0x79, 0x33, 0xDE, 0x74, 0xA9, 0x50}};
// {3B29D4C0-3397-4D7E-A2A3-7DF06AD59703}
inline constexpr IID IID__IQzBRepPvtFactory = {
    0x3B29D4C0, 0x3397, 0x4D7E, {0xA2, 0xA3, 0x7D, 0xF0, 0x6A, 0xD5, 0x97, 0x03}};

QZ_DECLARE_IID(_IQzAsmPvtFactory, IID__IQzAsmPvtFactory);
QZ_DECLARE_IID(_IQzBRepPvtFactory, IID__IQzBRepPvtFactory);
