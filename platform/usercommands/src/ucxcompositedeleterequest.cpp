/*
 * Sets up a composite change request that is classed as a model change and linked by its runtime
 * class to FWxCompositChangeRequest, whose constructor receives that classification.
 */
#include "ucxcompositedeleterequest.h"

namespace {
// A model change: it dirties the document.
constexpr RSeDBCommandClassificationStates kModelChange = 0x1;
CRuntimeClass g_classUCxCompositeDeleteRequest = {"UCxCompositeDeleteRequest", sizeof(UCxCompositeDeleteRequest),
                                                  0xFFFF, nullptr, &FWxCompositChangeRequest::GetThisClass, nullptr};
}  // namespace

UCxCompositeDeleteRequest::UCxCompositeDeleteRequest() : FWxCompositChangeRequest(kModelChange) {}

CRuntimeClass* UCxCompositeDeleteRequest::GetThisClass() { return &g_classUCxCompositeDeleteRequest; }
CRuntimeClass* UCxCompositeDeleteRequest::GetRuntimeClass() const { return GetThisClass(); }
