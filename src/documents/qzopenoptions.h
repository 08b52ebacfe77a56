// The open options of OpenWithOptions: a client's name-value map read into the framework's open
// options for the file type being opened.
#pragma once

#include <windows.h>

#include <QzTalmaris.h>

#include <memory>
#include <string>

#include "fwxopenfileoptions.h"
#include "ufrxrepinfo.h"

struct OpenOptionsContext {
  std::wstring filePath;  // lower-cased; decides the parser
  // The file as named: what defaults are read from and the password is checked against (letter
  // case matters to Linux file systems, so the lower-cased path is for the type tests only).
  std::wstring readPath;
  BSTR fullName = nullptr;  // the client's name (representation part kept); not owned
  NameValueMap* options = nullptr;  // not owned
  std::shared_ptr<FWxOpenFileOptions> parsed;  // empty until a parser succeeds
  bool loadAllReferences = false;
};

// Chooses the parser by file type (drawing or 2D format, assembly, part, anything else); on
// success the options are in the context, on failure it stays empty. For part, assembly, drawing
// and 2D-format files every key of the map must be read, else E_INVALIDARG.
HRESULT ParseOpenOptionsForFile(OpenOptionsContext& context);

// Whether the file of fullName lists a design view or positional state of exactly that name.
bool FileHasRepresentationState(const std::wstring& fullName, const std::wstring& name, UFRx::RepInfoKind kind);
// Whether the file of fullName lists a model state of that name, letter case ignored.
bool FileHasModelState(const std::wstring& fullName, const std::wstring& name);
