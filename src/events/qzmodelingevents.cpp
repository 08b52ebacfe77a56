#include "qzmodelingevents.h"

void CQzModelingEventsSubscription::StartObserving() {
  // A family whose Application is gone takes nothing: the observer would read its members.
  if (m_observing || !m_application) return;
  m_observing = AcquireFineGrainedEventsObserver(m_application);
}

void CQzModelingEventsSubscription::StopObserving() {
  if (!m_observing) return;
  m_observing = false;
  ReleaseFineGrainedEventsObserver();
}

void CQzModelingEventsSubscription::ApplicationUnlinked() {
  CQzApplicationBase* application = m_application;
  m_application = nullptr;
  StopObserving();
  // Another Application's family may still hold the observer: it reads this one no more.
  ForgetFineGrainedEventsApplication(application);
}
