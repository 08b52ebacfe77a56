// The publication events of the assembly document library: an object the Application keeps with a
// pointer back to it, which the Application clears before it lets the object go.
#pragma once

#include <windows.h>

#include <QzTalmaris.h>

#include "qzplainobject.h"

class CQzApplicationBase;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzPublicationEvents : public QzPlainObject<PublicationEvents> {
 public:
  explicit CQzPublicationEvents(CQzApplicationBase* application)
      : QzPlainObject("components.objects", "PublicationEvents"), m_application(application) {}
  CQzApplicationBase* Application() const { return m_application; }
  // Where the object keeps its Application.
  CQzApplicationBase** ApplicationLink() { return &m_application; }

 private:
  CQzApplicationBase* m_application;
};

#pragma GCC diagnostic pop
