// The part document's service, asked for through the document support (GetPartService, position
// 51). Only position 67 is the automation layer's; the positions before it belong to the part
// library's other callers.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <qziid.h>
#include <qzprivateinterfaces.h>

class RDxPart;
class RDxUserFolder;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

#define QZ_PART_RESERVED(n) \
  virtual HRESULT STDMETHODCALLTYPE _Reserved##n() { return E_NOTIMPL; }

class _IQzPartService : public IUnknown {
 public:
  QZ_PART_RESERVED(3)
  QZ_PART_RESERVED(4)
  QZ_PART_RESERVED(5)
  QZ_PART_RESERVED(6)
  QZ_PART_RESERVED(7)
  QZ_PART_RESERVED(8)
  QZ_PART_RESERVED(9)
  QZ_PART_RESERVED(10)
  QZ_PART_RESERVED(11)
  QZ_PART_RESERVED(12)
  QZ_PART_RESERVED(13)
  QZ_PART_RESERVED(14)
  QZ_PART_RESERVED(15)
  QZ_PART_RESERVED(16)
  QZ_PART_RESERVED(17)
  QZ_PART_RESERVED(18)
  QZ_PART_RESERVED(19)
  QZ_PART_RESERVED(20)
  QZ_PART_RESERVED(21)
  QZ_PART_RESERVED(22)
  QZ_PART_RESERVED(23)
  QZ_PART_RESERVED(24)
  QZ_PART_RESERVED(25)
  QZ_PART_RESERVED(26)
  QZ_PART_RESERVED(27)
  QZ_PART_RESERVED(28)
  QZ_PART_RESERVED(29)
  QZ_PART_RESERVED(30)
  QZ_PART_RESERVED(31)
  QZ_PART_RESERVED(32)
  QZ_PART_RESERVED(33)
  QZ_PART_RESERVED(34)
  QZ_PART_RESERVED(35)
  QZ_PART_RESERVED(36)
  QZ_PART_RESERVED(37)
  QZ_PART_RESERVED(38)
  QZ_PART_RESERVED(39)
  QZ_PART_RESERVED(40)
  QZ_PART_RESERVED(41)
  QZ_PART_RESERVED(42)
  QZ_PART_RESERVED(43)
  QZ_PART_RESERVED(44)
  QZ_PART_RESERVED(45)
  QZ_PART_RESERVED(46)
  QZ_PART_RESERVED(47)
  QZ_PART_RESERVED(48)
  QZ_PART_RESERVED(49)
  QZ_PART_RESERVED(50)
  QZ_PART_RESERVED(51)
  QZ_PART_RESERVED(52)
  QZ_PART_RESERVED(53)
  QZ_PART_RESERVED(54)
  QZ_PART_RESERVED(55)
  QZ_PART_RESERVED(56)
  QZ_PART_RESERVED(57)
  QZ_PART_RESERVED(58)
  QZ_PART_RESERVED(59)
  QZ_PART_RESERVED(60)
  QZ_PART_RESERVED(61)
  QZ_PART_RESERVED(62)
  QZ_PART_RESERVED(63)
  QZ_PART_RESERVED(64)
  QZ_PART_RESERVED(65)
  QZ_PART_RESERVED(66)
  // 67: sets the part's flag of one of its feature user folders (kept by the document, logged to
  // "documents" as "SetUserFolderFlag <folder> <0|1>"). E_INVALIDARG for a null part or folder and
  // for a folder of another document; fault point "CQzApiDocument.SetUserFolderFlag".
  virtual HRESULT STDMETHODCALLTYPE SetUserFolderFlag(const RDxPart* part, const RDxUserFolder* folder, bool flag) = 0;
};

#undef QZ_PART_RESERVED
#pragma GCC diagnostic pop

inline constexpr IID IID__IQzPartService = {
    0x6B1C2E7A, 0x3F90, 0x4D5B, {0x8E, 0x21, 0xC4, 0x7D, 0x93, 0x0A, 0x5F, 0x16}};
QZ_DECLARE_IID(_IQzPartService, IID__IQzPartService);
