// The tables that turn an edited object's type into the DISPID of a modeling family's event, as
// data shared by the families' before halves and the fine-grained observer's routing. Each map
// answers 0 for a type it does not list.
#pragma once

#include <windows.h>
#include <oaidl.h>

namespace QzModelingEventCodes {

// The 58 object types of modeling features and work geometry.
bool IsModelingListType(LONG type);
// The types the modeling family hears in a part or an assembly: the modeling list and a few more.
bool IsModelingEventType(LONG type);
bool IsSketchEventType(LONG type);

DISPID MapPartEventCode(LONG type);
DISPID MapPartChangeEventCode(LONG type);
DISPID MapAssemblyEventCode(LONG type);
DISPID MapSketchEventCode(LONG type);
DISPID MapRepresentationEventCode(LONG type);

}  // namespace QzModelingEventCodes
