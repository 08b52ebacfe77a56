/*
 * Turns a numbered framework notification into a call of one member function, keeping the owning
 * events object alive and exceptions contained while that call runs. A constant table pairs event
 * numbers with handlers, and a map object chains that table to the base observer's map. A
 * notification enters at OnEvent, passes through the base class's dispatch and reaches the handler
 * with the event as its only argument. The handler's answer travels back the same way. The table
 * and map are constant and shared by all observers, so state that differs between observers stays
 * in the members.
 */
#include "qzapplicationeventsobserver.h"

#include <atlcomcli.h>

#include "apiresult.h"
#include "qzapplicationevents.h"

// Some handlers serve several numbers: 0x630, 0x631, 0x632 and 0x636 all reach OnAppEvent0630, and
// 0x1012 to 0x1014 reach OnAppEvent1012. Such a handler gets no separate argument for the number,
// so any distinction has to come from the event itself. The rows are not in strict numeric order
// (0x636 stands before 0x633, 0x639 before 0x638), so a search that relies on sorted numbers would
// miss entries. Some numbers, such as 0x61A and 0x62D, have no row here. No length is stored with
// the table, so new rows must go before the closing row with the null handler.
const RSeEventMapEntry CQzApplicationEventsObserver::kEntries[] = {
    {0x602, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0602>},
    {0x603, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0603>},
    {0x604, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0604>},
    {0x605, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0605>},
    {0x606, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0606>},
    {0x607, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0607>},
    {0x608, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0608>},
    {0x609, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0609>},
    {0x60A, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent060A>},
    {0x60B, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent060B>},
    {0x60C, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent060C>},
    {0x60D, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent060D>},
    {0x60E, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent060E>},
    {0x60F, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent060F>},
    {0x610, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0610>},
    {0x611, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0611>},
    {0x612, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0612>},
    {0x613, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0613>},
    {0x614, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0614>},
    {0x615, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0615>},
    {0x616, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0616>},
    {0x617, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0617>},
    {0x618, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0618>},
    {0x619, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0619>},
    {0x61B, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent061B>},
    {0x61C, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent061C>},
    {0x61D, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent061D>},
    {0x61F, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent061F>},
    {0x620, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0620>},
    {0x622, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0622>},
    {0x623, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0623>},
    {0x624, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0624>},
    {0x625, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0625>},
    {0x627, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0627>},
    {0x628, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0628>},
    {0x62B, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent062B>},
    {0x62E, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent062E>},
    {0x62F, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent062E>},
    {0x630, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0630>},
    {0x631, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0630>},
    {0x632, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0630>},
    {0x636, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0630>},
    {0x633, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0633>},
    {0x634, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0634>},
    {0x635, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0635>},
    {0x637, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0637>},
    {0x639, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0637>},
    {0x638, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0638>},
    {0x63A, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent0638>},
    {0x63B, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent063B>},
    {0x63C, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent063C>},
    {0x63D, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent063D>},
    {0x63E, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent063D>},
    {0x63F, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent063F>},
    {0x1002, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent1002>},
    {0x1004, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent1002>},
    {0x1012, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent1012>},
    {0x1013, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent1012>},
    {0x1014, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent1012>},
    {0x1111, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent1111>},
    {0x1112, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent1112>},
    {0x1113, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent1113>},
    {0x1117, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent1117>},
    {0x1118, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent1118>},
    {0x2001, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent2001>},
    {0x2002, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent2001>},
    {0x2003, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent2003>},
    {0x2004, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent2004>},
    {0x2005, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent2005>},
    {0x2008, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent2008>},
    {0x6001104, &RSeMemberHandler<CQzApplicationEventsObserver, &CQzApplicationEventsObserver::OnAppEvent6001104>},
    {0, nullptr},
};

// Ties the rows above to the base observer's map, so the base's own entries stay part of the
// chain. Only the addresses of the two are taken here; the contents of the base map are not read,
// so this definition does not depend on the base map being initialised first.
const RSeEventMap CQzApplicationEventsObserver::eventMap = {&RSeObjectObserverM::BaseMap, kEntries};

// The order of the locals matters: the reference is taken before the guarded body and lives
// outside it, so it outlasts a handler that throws as well as one that returns normally.
bool CQzApplicationEventsObserver::OnEvent(const RSeEvent& event) {
  // A sink may let the last reference to the events object go while a handler still works through
  // it (and this observer is part of it): held until the handler is done, unless it is already
  // being destroyed.
  ATL::CComPtr<IUnknown> keep;
  // Assigning the raw pointer makes the smart pointer add its own reference. With a count of 1,
  // the hold makes it 2; if a sink then drops the other reference, 1 remains and the object lives
  // until this function ends. At a count of 0 a hold would do harm: going to 1 and back to 0 would
  // start the destruction a second time. The count is also 0 before the creator takes its first
  // reference, and then nothing is held either. Without an owner the pointer stays empty and the
  // event is still dispatched.
  if (m_owner && m_owner->PrivateRefCount() > 0) keep = m_owner->ControllingUnknown();
  // Starts as false because a throw skips the assignment below; the caller then gets the same
  // answer that the handlers give.
  bool handled = false;
  // The handler's answer leaves the lambda through the captured variable, since the lambda's own
  // result is an HRESULT. That result is S_OK whatever the handler answered, so an answer of false
  // is not mistaken for a failure. The call must keep its class qualifier: without it the virtual
  // call would come back to this override and recurse without end.
  ApiBody("CQzApplicationEventsObserver::OnEvent", [&] {
    handled = RSeObjectObserverM::OnEvent(event);
    return S_OK;
  });
  // The answer is copied out before the held reference is released. That release may destroy the
  // owner and this observer with it, so no member may be touched after this point.
  return handled;
}

