// The print component (CLSID_QzPrintComponent, qzprintcomponent.h) of the headless server.
//
// It keeps plain values (printer name, copies, orientation, paper size, height, width and source,
// colour mode), starting from those of the spooler's default printer when there is one; a printer
// name is accepted only when the spooler knows it. DocumentValue is kept for the document given to
// Initialize (each document's print manager has a component of its own). Each run spools one job to the printer: a text of
// "key=value" lines (document, the settings, and the client's text for the run with a text).
// Null out pointers give E_INVALIDARG. Logged to "printing"; live components count in
// "printing.objects".
#pragma once

#include <windows.h>

namespace QzPrinting {

// While a scope lives, the component's class object is registered (CoRegisterClassObject,
// in-process, multiple use), so QzUtil::CoCreateInstance makes it; on Linux it is also served
// without a scope in every process that loads this library. COM must be initialised.
class ClassObject {
 public:
  ClassObject();
  ~ClassObject();
  ClassObject(const ClassObject&) = delete;
  ClassObject& operator=(const ClassObject&) = delete;
  HRESULT Result() const { return m_result; }

 private:
  HRESULT m_result;
  DWORD m_cookie = 0;
};

}  // namespace QzPrinting
