// A database of the object database: the model data of one document.
#pragma once

#include <windows.h>
#include <oaidl.h>

class RSeDatabase {
 public:
  RSeDatabase() = default;
  virtual ~RSeDatabase() = default;
  RSeDatabase(const RSeDatabase&) = delete;
  RSeDatabase& operator=(const RSeDatabase&) = delete;

  // The controlling IUnknown of the document that owns this database, null when none is attached.
  // No reference is added: the document owns the database, not the other way round.
  virtual IUnknown* GetDocumentIUnknown() const { return m_document; }
  void SetDocumentIUnknown(IUnknown* document) { m_document = document; }

 private:
  IUnknown* m_document = nullptr;
};
