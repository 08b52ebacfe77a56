// The sheet-metal library's flat-pattern utility (registered with the static-interface set while
// the framework is loaded): whether a document currently shows its flat pattern, and whether it
// defers updates of it.
#pragma once

#include "rsestaticinterface.h"
#include "utxguid.h"

class FWxChangeRequest;
class FWxSceneDoc;
class RSeDatabase;
template <class T>
class SmartPtr;

inline const UTxGUID UTxGuidForIFxFlatPatternUtil =
    GUID{0x4E7A90C3, 0x1D25, 0x4B8F, {0xA6, 0x3C, 0x92, 0x0E, 0x5B, 0x17, 0xD4, 0x68}};

// The database value that holds a document's deferred-update state: "1" deferred, anything else
// (or none) not. The open loads it; saving a sheet-metal part writes it to the file's
// "sheetMetal" key.
inline constexpr const wchar_t* kFWxDeferFPUpdateDatabaseKey = L"deferFlatPatternUpdate";

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class IFxFlatPatternUtil : public IFxStaticInterface {
 public:
  // 4: shows the flat pattern (true) or the folded model (false); what a sheet-metal part does
  // when its user switches between them.
  virtual void SetFlatPatternActive(const FWxSceneDoc* document, bool active) = 0;
  // 5: whether the document shows its flat pattern (false for null and for documents never set).
  virtual bool IsFlatPatternActive(const FWxSceneDoc* document) const = 0;
  // 6: whether the database's document defers updates of its flat pattern.
  virtual bool QueryDeferFPUpdate(RSeDatabase& database) const = 0;
  // 7: a new document request (its one reference into request) that sets the state of the
  // database it runs in to defer; request is left null when none can be made (fault point
  // "IFxFlatPatternUtil::CreateDeferFPUpdateRequest").
  virtual void CreateDeferFPUpdateRequest(SmartPtr<FWxChangeRequest>& request, bool defer) = 0;

  static IFxFlatPatternUtil* Get() {
    return static_cast<IFxFlatPatternUtil*>(RSeStaticInterface::Find(UTxGuidForIFxFlatPatternUtil));
  }
};

#pragma GCC diagnostic pop
