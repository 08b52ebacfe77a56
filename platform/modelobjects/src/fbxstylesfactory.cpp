/*
 * Writes one log entry for the reset call, nothing more.
 */
#include "fbxstylesfactory.h"

#include "qzcontrol.h"

void FBxStylesFactory::ResetVelumLibManagerAllLoaded() { QzControl::Log("modelobjects", "ResetVelumLibManagerAllLoaded"); }
