// The application event of an edit-object change: an FWxAppEvent that also carries the object
// edited (empty: the document itself).
#pragma once

#include "fbxpathedobject.h"
#include "fwxappevent.h"

class UCxChangeEditObjectEvent : public FWxAppEvent {
 public:
  UCxChangeEditObjectEvent(SVxApp* application, int eventType, FWxSceneDoc* document,
                           FBxPathedObject editObject = FBxPathedObject())
      : FWxAppEvent(application, eventType, document), m_editObject(std::move(editObject)) {}

  // Null when the document edits only itself.
  const FBxPathedObject* EditObject() const { return m_editObject.IsEmpty() ? nullptr : &m_editObject; }

 private:
  FBxPathedObject m_editObject;
};
