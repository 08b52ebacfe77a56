// The cached graphics of the user-commands library: whether a document's refresh is suspended.
#pragma once

class FWxSceneDoc;

class UCxCachedGraphicsUtil {
 public:
  // Suspends (true) or resumes (false) the refresh of a document's cached graphics; a null
  // document is ignored. Logged to "usercommands" as "SetSuspendRefresh true|false".
  static void SetSuspendRefresh(bool suspend, FWxSceneDoc* document);
  // False for a document never suspended, and once it is destroyed.
  static bool IsRefreshSuspended(const FWxSceneDoc* document);
};
