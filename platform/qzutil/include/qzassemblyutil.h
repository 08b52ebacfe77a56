// Assembly representation names: the system level-of-detail names of older files, which open as
// design views now.
#pragma once

#include <string>

class QzAssemblyUtil {
 public:
  // True with the design-view name when lod is one of the system level-of-detail names (letter
  // case ignored); false with designView untouched otherwise.
  static bool ConvertSystemLODToDV(const std::wstring& lod, std::wstring& designView);
  // True for a design-view name that ConvertSystemLODToDV gives (exact).
  static bool IsDVConvertedFromSystemLOD(const std::wstring& designView);
  // A design view that stands for a system level of detail replaces the model state, so it goes
  // only with the master (or no) model state.
  static bool IsValidRepresentationSetting(const std::wstring& fullName, const std::wstring& modelState,
                                           const std::wstring& designView, const std::wstring& positional);
};

class QzPartUtil {
 public:
  // True when the part file is sheet metal, with its stored defer-flat-pattern-update flag; false
  // (flag false) for any other part or a file that cannot be read.
  static bool IsSheetMetalDoc(const std::wstring& path, bool& deferFlatPatternUpdate);
};
