#include "ucxbrowserentries.h"

const RSeMetaType PMxEntryBase::s_meta("PMxEntryBase", &BRxEntry::s_meta);
const RSeMetaType PMxDeselTableEntry::s_meta("PMxDeselTableEntry", &PMxEntryBase::s_meta);
const RSeMetaType AMxDeselTableEntry::s_meta("AMxDeselTableEntry", &BRxEntry::s_meta);
const RSeMetaType UCxRepresentationFolderEntry::s_meta("UCxRepresentationFolderEntry", &BRxEntry::s_meta);
const RSeMetaType AMxPositionalVariationOverrideEntry::s_meta("AMxPositionalVariationOverrideEntry",
                                                              &BRxEntry::s_meta);
const RSeMetaType UCxUserFolderFixedEntry::s_meta("UCxUserFolderFixedEntry", &BRxEntry::s_meta);
const RSeMetaType PMxUserFolderEntry::s_meta("PMxUserFolderEntry", &PMxEntryBase::s_meta);
