// The document file's "styles" key and the database value of the same form (ifxstyles.h):
//
//   "styles": {
//     "RenderingStyles": [{"internalName": "{...}", "name": "Red", "uses": [0, 0], "asset": <asset>}],
//     "MaterialStyles": [{"internalName": "{...}", "name": "Steel", "uses": [2, 1],
//                         "renderingStyle": "{...}", "asset": <asset>}]
//   }
//
// <asset> is an asset of the library file's form (fbxvelumlibraryfile.h): an appearance in the
// rendering styles, a material in the material styles; a style without "asset" carries none.
// "uses" (optional, [0, 0]) are the style's two use counts (32 and 16 bits). Internal names are
// unique over both collections; every key is optional but those of a style, and no other key is
// read. Styles are listed in creation order.
#pragma once

#include <windows.h>

#include <string>

class FWxSceneDoc;
class RSeDatabase;

namespace FWxStylesFile {

// Checks the "styles" key of a document file's text: S_OK without the key or with one of the form
// above, else ERROR_BAD_FORMAT as an HRESULT (the document reader's check).
HRESULT CheckText(const std::string& fileText, const std::wstring& path);
// Whether the text (the key's value) has the form above; the reason when not.
bool CheckValue(const std::string& valueText, std::string& reason);
// Puts the file's styles (the key's value as the document record holds it) into the document's
// database as stored content, not a change: no transaction, the document stays unmodified. Only
// into a database without styles yet (S_FALSE otherwise); E_INVALIDARG for a value of another form.
HRESULT Load(RSeDatabase* database, const std::string& valueText);

}  // namespace FWxStylesFile
