#include "fbxpathedobject.h"

RSeDatabase* FBxObject::Database(const FBxPathedObject& object) { return object.Database(); }
