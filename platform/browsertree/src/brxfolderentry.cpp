/*
 * Maps folder property numbers 1 to 4 to their separate accessors, so callers can choose one at
 * run time. Any other number reads as false and is ignored when set.
 */
#include "brxfolderentry.h"

const RSeMetaType BRxFixedEntry::s_meta("BRxFixedEntry", &BRxEntry::s_meta);

bool IBRxFolderEntry::GetFolderProperty(int n) const {
  switch (n) {
    case 1: return GetFolderProperty1();
    case 2: return GetFolderProperty2();
    case 3: return GetFolderProperty3();
    case 4: return GetFolderProperty4();
    default: return false;
  }
}

void IBRxFolderEntry::SetFolderProperty(int n, bool value) {
  switch (n) {
    case 1: SetFolderProperty1(value); break;
    case 2: SetFolderProperty2(value); break;
    case 3: SetFolderProperty3(value); break;
    case 4: SetFolderProperty4(value); break;
    default: break;
  }
}
