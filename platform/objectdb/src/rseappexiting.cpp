#include "qzcontrol.h"
#include "rseexception.h"

void RSe::AppExiting(bool exiting) {
  QzControl::Log("lifecycle", exiting ? "RSe::AppExiting(true)" : "RSe::AppExiting(false)");
}
