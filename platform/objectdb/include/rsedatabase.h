// A database of the object database: the model data of one document.
//
// Its content is a set of named values. Every write is a change that the transaction manager
// records in the innermost open transaction (RSeTxnMgr), so aborting, undoing and redoing move
// the values back and forth. Destroying a database makes the transaction manager forget it.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <map>
#include <optional>
#include <string>

#include "utxresult.h"

namespace RSeInternal {
class TxnManager;
}

class RSeDatabase {
 public:
  RSeDatabase();
  virtual ~RSeDatabase();
  RSeDatabase(const RSeDatabase&) = delete;
  RSeDatabase& operator=(const RSeDatabase&) = delete;

  // The controlling IUnknown of the document that owns this database, null when none is attached.
  // No reference is added: the document owns the database, not the other way round.
  virtual IUnknown* GetDocumentIUnknown() const { return m_document; }
  void SetDocumentIUnknown(IUnknown* document) { m_document = document; }

  // Writes a value and records the change. An empty key is refused (E_INVALIDARG); fault point
  // "RSeDatabase.SetValue". Logged to "objectdb".
  UTxResult SetValue(const std::wstring& key, const std::wstring& value);
  // The two application class ids a document file records (the second only when asked for).
  // The file's read failure otherwise, with both left as they were.
  static HRESULT GetApplicationClsId(const std::wstring& path, GUID& first, GUID* second);

  // The value of a key; nullopt when the key has none.
  std::optional<std::wstring> GetValue(const std::wstring& key) const;

 private:
  friend class RSeInternal::TxnManager;
  // Puts a value back without recording it (abort, undo, redo).
  void Restore(const std::wstring& key, const std::optional<std::wstring>& value);

  IUnknown* m_document = nullptr;
  std::map<std::wstring, std::wstring> m_values;
};
