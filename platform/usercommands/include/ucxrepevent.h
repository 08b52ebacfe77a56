// The application events of representations (design views, positional and level-of-detail
// representations, 0x637 to 0x63F): an FWxAppEvent that also carries the representation and the
// pathed object it is about; a section view (0x63F) also its two section planes and its type.
#pragma once

#include "bvgegeometry.h"
#include "fbxpathedobject.h"
#include "fwxappevent.h"

class UFRxRep;

class UCxRepEvent : public FWxAppEvent {
 public:
  UCxRepEvent(SVxApp* application, int eventType, FWxSceneDoc* document, UFRxRep* rep,
              FBxPathedObject object = FBxPathedObject())
      : FWxAppEvent(application, eventType, document), m_rep(rep), m_object(std::move(object)) {}

  UFRxRep* Rep() const { return m_rep; }
  const FBxPathedObject& PathedObject() const { return m_object; }

 private:
  UFRxRep* m_rep;
  FBxPathedObject m_object;
};

class UCxSectionViewEvent : public UCxRepEvent {
 public:
  UCxSectionViewEvent(SVxApp* application, FWxSceneDoc* document, UFRxRep* rep, FBxPathedObject object,
                      BvGePlanarEnt first, BvGePlanarEnt second, int sectionType)
      : UCxRepEvent(application, 0x63F, document, rep, std::move(object)),
        m_first(first),
        m_second(second),
        m_type(sectionType) {}

  const BvGePlanarEnt& FirstPlane() const { return m_first; }
  const BvGePlanarEnt& SecondPlane() const { return m_second; }
  int SectionType() const { return m_type; }

 private:
  BvGePlanarEnt m_first;
  BvGePlanarEnt m_second;
  int m_type;
};
