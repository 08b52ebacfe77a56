// Model states of an open document: a model-state member opens through its factory, and the
// factory records which member it stands for.
#pragma once

#include <string>

class UFRxRep;
class UTxPath;

class QzModelStateUtil {
 public:
  // The factory of a model-state member whose state the path names (or that names none), with one
  // reference for the caller; null for a representation that is no member, or one of another
  // model state than the path's.
  static UFRxRep* GetOpenFromFactory(UFRxRep* rep, const UTxPath& path);
  // The factory records the member as the model state it stands for; a representation that is
  // not its member (null included) clears the record.
  static void SetFactoryModelState(UFRxRep* factory, UFRxRep* member);
  // The same from a full name: the member of the representation's factory whose model state the
  // name's representation part names (letter case ignored); the master, no part or no such member
  // clears the record.
  static void SetFactoryModelState(UFRxRep* rep, const std::wstring& fullName);
};
