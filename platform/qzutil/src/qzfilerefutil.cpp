/*
 * Holds three process-wide factory pointers, each null until its setter is called, and hands them
 * back through matching getters.
 */
#include "qzfilerefutil.h"

namespace {
// Main-thread only, as every entry of the layer.
_IQzPandeliPvtFactory* g_pandeliPvtFactory = nullptr;
_IQzPandeliUIPvtFactory* g_pandeliUIPvtFactory = nullptr;
_IQzFileRefPvtFactory* g_fileRefPvtFactory = nullptr;
}  // namespace

_IQzPandeliPvtFactory* QzFileRefUtil::PandeliPvtFactory() { return g_pandeliPvtFactory; }

// This and the other setters store the bare pointer without AddRef or Release, so the factory must
// outlive its use here.
void QzFileRefUtil::SetPandeliPvtFactory(_IQzPandeliPvtFactory* factory) { g_pandeliPvtFactory = factory; }

_IQzPandeliUIPvtFactory* QzFileRefUtil::PandeliUIPvtFactory() { return g_pandeliUIPvtFactory; }

void QzFileRefUtil::SetPandeliUIPvtFactory(_IQzPandeliUIPvtFactory* factory) { g_pandeliUIPvtFactory = factory; }

_IQzFileRefPvtFactory* QzFileRefUtil::FileRefPvtFactory() { return g_fileRefPvtFactory; }

void QzFileRefUtil::SetFileRefPvtFactory(_IQzFileRefPvtFactory* factory) { g_fileRefPvtFactory = factory; }
