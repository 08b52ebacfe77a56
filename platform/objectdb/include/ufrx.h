// Object-database operations over the open documents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class UFRxRep;

namespace UFRx {

// Closes the documents nothing refers to any more. The framework installs its close-unreferenced
// (one implementation for both); logged to "objectdb" as "CloseUnreferencedDocuments".
void CloseUnreferencedDocuments();
using Closer = void (*)();
void SetUnreferencedCloser(Closer closer);

// The representations of the open documents (the framework's document manager keeps the list).
void AddOpenDocument(UFRxRep* rep);
void RemoveOpenDocument(UFRxRep* rep);

// Open documents whose file was written after they were loaded or saved, one reference each.
// Fault point "UFRx::FindNewerDocuments" (an armed call finds none).
std::vector<UFRxRep*> FindNewerDocuments();
// Reloads each from its file; one whose file now holds another document (its identity differs) only
// when the installed prompt says yes. Logged to "objectdb" as "refresh <path>" / "refresh refused
// <path>". The caller keeps its references.
void RefreshToNewerDocuments(const std::vector<UFRxRep*>& reps);
using IdentityPrompt = bool (*)(const std::wstring& path);
void SetIdentityPrompt(IdentityPrompt prompt);

// A document's level: the length of its longest chain of counted references (a part 0, an
// assembly of parts 1); 0 for null.
int ReferenceLevel(const UFRxRep* rep);
// x is higher than y when its level is greater (a strict weak ordering).
bool HigherLevel(const UFRxRep* x, const UFRxRep* y);

// The database's default representation id (kind 0; 2 or -1 as the framework sets it, 2 at start),
// also written to *id when given. Any other kind has none (0).
int32_t GetDefaultRepID(int kind, int32_t* id = nullptr);
void SetDefaultRepID(int32_t id);

}  // namespace UFRx
