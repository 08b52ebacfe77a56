// The Windows subset this project uses (Linux build only; Windows uses the SDK).
#pragma once

#include <wtypes.h>
#include <winerror.h>
#include <unknwn.h>
#include <oaidl.h>
#include <oleauto.h>
#include <objbase.h>
#include <winbase.h>
#include <winreg.h>
#include <wingdi.h>
#include <winuser.h>
