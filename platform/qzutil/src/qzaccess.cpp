#include "qzaccess.h"

namespace QzAccess {
namespace {
bool g_readPermitted = true;
bool g_writePermitted = true;
bool g_traceOn = false;
}  // namespace

bool QzInvokeSetting::IsReadPermitted() { return g_readPermitted; }
bool QzInvokeSetting::IsWritePermitted() { return g_writePermitted; }
void QzInvokeSetting::SetReadPermitted(bool permitted) { g_readPermitted = permitted; }
void QzInvokeSetting::SetWritePermitted(bool permitted) { g_writePermitted = permitted; }
bool QzInvokeSetting::IsTraceOn() { return g_traceOn; }
void QzInvokeSetting::SetTraceOn(bool on) { g_traceOn = on; }

}  // namespace QzAccess
