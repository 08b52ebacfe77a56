// Reference keys of objects the API made: the private interface an object answers with its key
// bytes, the routine that turns them into a client's byte array, and the database's key maker.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <vector>

class RSeDatabase;

// Called by position (the type library's hidden entry gives its id).
class IQzReferenceKey : public IUnknown {
 public:
  // The object's primary interface id; null E_FAIL.
  virtual HRESULT STDMETHODCALLTYPE get_ObjectType(GUID* type) = 0;
  // The key bytes in a context: *key stays valid until the object's next call.
  virtual HRESULT STDMETHODCALLTYPE get_Key(LONG context, ULONG* size, BYTE** key) = 0;
  // A key valid while the process runs.
  virtual HRESULT STDMETHODCALLTYPE get_TransientKey(ULONG* key) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RevisionId(ULONG* revision) = 0;
};

class QzRefKey {
 public:
  // The object's get_Key in the context as a new byte array in *key (an array already there is
  // destroyed first); the key's failure is returned. Null object or out E_INVALIDARG.
  static HRESULT GetReferenceKey(IQzReferenceKey* object, SAFEARRAY** key, LONG context);
};

class QzRSe {
 public:
  // The key of the object of that id in the database: a version byte, the database's identity and
  // the id. Answers the key's size; negative for no database or id 0. Fault point "QzRSe::MakeKey"
  // answers its armed code instead (1, or a negative value).
  static LONG MakeKey(const RSeDatabase* database, ULONG objectId, std::vector<BYTE>& key);
};
