/*
 * Closes the framework's documents through its document manager, when there is one, after logging
 * whether an application was registered at that moment.
 */
#include <windows.h>
#include <oaidl.h>

#include "fwxdocmanager.h"
#include "qzcontrol.h"
#include "qzutil.h"
#include "svxdocutil.h"
#include "svxutil.h"

void SVxDocUtil::CloseAllDocuments() {
  IDispatch* application = nullptr;
  const bool registered = SUCCEEDED(QzUtil::GetApplication(&application)) && application;
  // The pointer served only as a test, so its reference goes back at once.
  if (application) application->Release();
  QzControl::Log("lifecycle", registered ? "SVxDocUtil::CloseAllDocuments application=set"
                                         : "SVxDocUtil::CloseAllDocuments application=none");
  if (FWxDocManager* manager = SVxUtil::GetDocManager()) manager->CloseAllDocuments();
}
