// The attribute manager's live references: attribute values that refer to objects of open
// documents. A closing document's go before it closes.
#pragma once

class RSeDatabase;

class ATxAttribMgr {
 public:
  // Logged to "framework" as "RemoveLiveReferencesToDocument <set|none> <flags> <true|false>".
  static void RemoveLiveReferencesToDocument(RSeDatabase* database, int flags, bool all);
};
