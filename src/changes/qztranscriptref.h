// Transcript object references: the text form of a model object, kernel entity or occurrence that
// add-ins put into their recorded inputs, and the way back. The change manager's
// ObjectToTranscriptReference and TranscriptReferenceToObject are these two functions.
//
// The forms are a stored format, byte for byte:
//   model-data object   DocumentName=<doc id>;RDXENTITY=<ref>[;SketchOccPath=<ref>,<ref>...]
//   kernel body         DocumentName=<doc id>;Body=<ref>;
//   face, edge, vertex  DocumentName=<doc id>;Body=<ref>;TVKENTITY=<kernel id>;
//   occurrence          RootDocName=<root doc id>;PassivePath=|<id>|<id>|;
//   through occurrence  the object's own form directly followed by its occurrence's form
// so "RDXENTITY=5RootDocName=..." carries no separator: entity values end at "RootDocName".
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>
#include <vector>

namespace QzTranscriptRef {

// The change manager's conversions.
HRESULT ObjectToTranscriptReference(IDispatch* object, BSTR* reference);
HRESULT TranscriptReferenceToObject(BSTR reference, IDispatch** object);

// The pieces, for their own tests.

// The value after the first occurrence of key anywhere in reference, skipping one character after
// the key, up to the next terminator (or the end); empty when the key is missing, the value is
// empty or would start beyond the end.
std::wstring ExtractReferenceValue(const std::wstring& reference, const std::wstring& key,
                                   const std::wstring& terminator);
// The ids of the "PassivePath" value: each piece between two consecutive "|" up to the next ";",
// read as ParseLong32 reads it.
std::vector<ULONG> ParsePassivePath(const std::wstring& reference);
// "|<id>|<id>|;" ("|;" for none).
std::wstring FormatPassivePath(const std::vector<ULONG>& ids);
// A decimal read as the C library's atol reads one, with 32-bit results: leading blanks and one
// sign allowed, reading stops at the first other character, no digits give 0, and values beyond
// the signed 32-bit range saturate at its ends. Characters outside ASCII stop the reading.
LONG ParseLong32(const std::wstring& text);

}  // namespace QzTranscriptRef
