/*
 * Maps "Suppressed" representation names to "Hidden" design view names, judges whether a model
 * state may go with such a view, and reads sheet metal facts from a document file. One table
 * serves both name tests: conversion searches its first column, the later check its second.
 */
#include "qzassemblyutil.h"

#include <cwctype>

#include "rsedocumentfile.h"
#include "utxutil.h"

namespace {

struct SystemLod {
  const wchar_t* lod;
  const wchar_t* designView;
};

constexpr SystemLod kSystemLods[] = {
    {L"All Components Suppressed", L"All Components Hidden"},
    {L"All Parts Suppressed", L"All Parts Hidden"},
    {L"All Content Center Suppressed", L"All Content Center Hidden"},
};

// The loop stops at the shorter string's end, so both ends are tested: "All" against "All Parts
// Hidden" agrees for three characters and is still unequal.
bool EqualNoCase(const std::wstring& a, const wchar_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  return i == a.size() && !b[i];
}

}  // namespace

bool QzAssemblyUtil::ConvertSystemLODToDV(const std::wstring& lod, std::wstring& designView) {
  for (const SystemLod& row : kSystemLods)
    if (EqualNoCase(lod, row.lod)) {
      designView = row.designView;
      return true;
    }
  return false;
}

// Compares case exactly, unlike the conversion, whose output has the table's own spelling.
bool QzAssemblyUtil::IsDVConvertedFromSystemLOD(const std::wstring& designView) {
  for (const SystemLod& row : kSystemLods)
    if (designView == row.designView) return true;
  return false;
}

bool QzAssemblyUtil::IsValidRepresentationSetting(const std::wstring& /*fullName*/, const std::wstring& modelState,
                                                  const std::wstring& designView,
                                                  const std::wstring& /*positional*/) {
  if (!IsDVConvertedFromSystemLOD(designView)) return true;
  return modelState.empty() || modelState == UTxUtil::LoadUTxMessage(UTxMessages::kMasterRepresentation);
}

// The flag is false on every failure; it is taken from the record once all tests have passed.
bool QzPartUtil::IsSheetMetalDoc(const std::wstring& path, bool& deferFlatPatternUpdate) {
  deferFlatPatternUpdate = false;
  RSeDocumentRecord record;
  if (FAILED(RSeDocumentFile::Read(path, record)) || record.documentType != 1 || !record.sheetMetal) return false;
  deferFlatPatternUpdate = record.deferFlatPatternUpdate;
  return true;
}
