/*
 * Writes one entry to the "framework" log for each call, saying whether a database was given, and
 * leaves the database itself untouched.
 */
#include "atxattribmgr.h"

#include <string>

#include "qzcontrol.h"

void ATxAttribMgr::RemoveLiveReferencesToDocument(RSeDatabase* database, int flags, bool all) {
  QzControl::Log("framework", std::string("RemoveLiveReferencesToDocument ") + (database ? "set " : "none ") +
                                  std::to_string(flags) + (all ? " true" : " false"));
}
