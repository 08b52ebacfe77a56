// The transcript manager: writes each recorded request as one line of the transcript file and
// replays such a file, request by request (file format: docs/ARCHITECTURE.md, "Transcript").
//
// One per process, reached through SVxUtil::GetTranscriptMgr (a function-local singleton, so
// static initialisers of other libraries may register their requests with it).
//
// A record's text in memory is the line before the file layer's escapes: "D:<document id>" or
// "A:", ";Request=<name>", ";<key>=<value>" per field, and ";" at the end. PutString escapes its
// value ("\" as "\\", ";" as "\s"), so that no ";" is left inside it and GetString gives it back
// whole; PutRawString writes a last field as it is, for a reader that takes the rest of the record.
// The file layer escapes the whole line again, so that a record always stays one line.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "utxresult.h"

class BODY;
class ENTITY;
class FWxSceneDoc;
class RSeDatabase;
class RSeObject;
struct CRuntimeClass;

// The modeling kernel as the transcript names its entities; the model library registers its own
// (FWxTranscriptMgr::SetKernel). Without one the entity calls fail.
class FWxTranscriptKernel {
 public:
  virtual ~FWxTranscriptKernel() = default;
  // The kernel's id of a face, edge or vertex; false for anything else.
  virtual bool EntityId(const ENTITY* entity, LONG& id) const = 0;
  // The faces, edges and vertices of a body, in the kernel's order.
  virtual void EntitiesOf(const BODY* body, std::vector<ENTITY*>& entities) const = 0;
};

class FWxTranscriptMgr {
 public:
  // The first line of every transcript file.
  static constexpr const char* kHeader = "# talmaris transcript 1";

  // Error codes (UTxResult errors with source "FWxTranscriptMgr"; failures of the file layer
  // carry the system's error as parameter text).
  static constexpr uint32_t kErrKeyNotFound = 0xE04F1001;     // GetString: no ";key="
  static constexpr uint32_t kErrBadArgument = 0xE04F1002;     // empty or unusable key, null object
  static constexpr uint32_t kErrCannotWrite = 0xE04F1003;     // the file cannot be opened or written
  static constexpr uint32_t kErrCannotRead = 0xE04F1004;      // the replayed file cannot be read
  static constexpr uint32_t kErrBadHeader = 0xE04F1005;       // the replayed file lacks the header
  static constexpr uint32_t kErrBadRecord = 0xE04F1006;       // unknown escape, bad UTF-8, bad layout
  static constexpr uint32_t kErrUnknownRequest = 0xE04F1007;  // no runtime class for the name
  static constexpr uint32_t kErrNoDocument = 0xE04F1008;      // no open document with the id
  static constexpr uint32_t kErrReplayRunning = 0xE04F1009;   // a replay is already running
  static constexpr uint32_t kErrNotFound = 0xE04F100A;        // reference reader: nothing by the id

  FWxTranscriptMgr(const FWxTranscriptMgr&) = delete;
  FWxTranscriptMgr& operator=(const FWxTranscriptMgr&) = delete;

  // Requests by record name. A name already registered, an empty name or a class without creation
  // function is refused (kErrBadArgument).
  UTxResult RegisterRequest(CRuntimeClass* runtimeClass, const std::wstring& name);
  // Null for an unknown name.
  CRuntimeClass* FindRequestClass(const std::wstring& name) const;

  // Building a record line.
  UTxResult BeginDocRequest(std::wstring& line, FWxSceneDoc* document);  // "D:<id>"; null: error
  UTxResult BeginAppRequest(std::wstring& line);                          // "A:"
  UTxResult PutDocRequestName(std::wstring& line, const std::wstring& name);  // ";Request=<name>"
  UTxResult PutAppRequestName(std::wstring& line, const std::wstring& name);
  // ";<key>=<value>" with "\" and ";" of the value escaped. A key that is empty or holds ";" or
  // "=" is refused.
  UTxResult PutString(std::wstring& line, const std::wstring& key, const std::wstring& value);
  // ";<key>=<value>" with the value as it is: only for the last field of a record, whose reader
  // takes it up to a mark of its own (GetString cannot give back a value that holds ";").
  UTxResult PutRawString(std::wstring& line, const std::wstring& key, const std::wstring& value);
  UTxResult EndDocRequest(std::wstring& line);  // ";"
  UTxResult EndAppRequest(std::wstring& line);
  // Appends the escaped line and LF to the transcript file (the header first when the file is new
  // or empty), with one write and a flush, so nothing written is lost if the process ends next.
  // Fault point "FWxTranscriptMgr.WriteLine". The file stays open between records; it is opened
  // again when the transcript path changes, when the file at the path is no longer the one held
  // (removed, replaced or moved away), and after a failed write. Switching transcripting off
  // closes it.
  UTxResult WriteLine(const std::wstring& line);
  // Closes the transcript file if it is open (the next record opens it again).
  void CloseFile();
  bool IsFileOpen() const { return m_file != nullptr; }

  // The value from the first ";<key>=" to the next ";" (to the end without one), with PutString's
  // escapes undone; any other "\" is kept as written.
  static UTxResult GetString(const std::wstring& record, const std::wstring& key, std::wstring& value);
  static bool ArgumentExists(const std::wstring& record, const std::wstring& key);

  // The transcript file: the framework setting (FWxPreferences' transcript path), else the
  // per-user default.
  static std::wstring TranscriptPath();
  static std::wstring DefaultTranscriptPath();

  // False while a replay runs or a request is under way (SVxApp::RequestDepth).
  bool IsReplayTranscriptOk() const;
  // Replays a file: reads it whole, refuses one without the header, then for each LF-ended line
  // decodes it, makes the request through the runtime class of its name, finds a "D:" record's
  // document among the open ones, calls InitFromTranscript and runs the request through its routine.
  // Stops at the first failing record and answers its result; with continueAfterFailure the rest
  // still run and the first failure is answered. Each failing record raises a transcript error
  // report (logged to "transcript" as "error report 0x<code> <record>") unless the application
  // suppresses transcript error reports. Switches the application's replaying state on
  // while it runs (and back as it was). Empty lines are skipped; a last line without LF is not a
  // record (it was cut off while being written).
  UTxResult ReplayTranscript(const std::wstring& path, bool continueAfterFailure);
  // The path of the last replay started; empty before any.
  const std::wstring& GetLatestReplayedTranscriptFileName() const { return m_latestReplayed; }

  // The file layer: one record line to its file text (no LF) and back.
  static std::string EncodeLine(const std::wstring& line);
  // False for an unknown escape or bad UTF-8.
  static bool DecodeLine(const std::string& text, std::wstring& line);

  // Reference texts.
  // 16 hex digits (upper case) of the FNV-1a 64 hash of the document's normalised full path (its
  // untitled name when never saved). Null document: kErrBadArgument.
  static UTxResult GetDocumentId(FWxSceneDoc* document, std::wstring& id);
  // The open document with the id; never opens a file, whatever openOnly says.
  static UTxResult GetDocumentByName(const std::wstring& id, FWxSceneDoc** document, bool openOnly);
  // The decimal id of an object (RSeObject::RefId); the reader finds it in a database.
  static UTxResult StringFromRef(const RSeObject* object, std::wstring& text);
  static UTxResult RefFromString(const std::wstring& text, RSeDatabase* database, RSeObject** object);
  // Decimal ids joined by ","; an empty list is an empty text.
  static UTxResult StringFromRefVect(const std::vector<const RSeObject*>& objects, std::wstring& text);
  static UTxResult RefVectFromString(const std::wstring& text, RSeDatabase* database,
                                     std::vector<RSeObject*>& objects);
  // "<key>=<decimal id>"; the reader takes the key's value from a record (GetString).
  static UTxResult PutRSeRef(const std::wstring& key, const RSeObject* object, std::wstring& text);
  static UTxResult GetRSeRef(const std::wstring& record, const std::wstring& key, RSeDatabase* database,
                             RSeObject** object);
  // "<key>=<kernel id>"; the reader finds the entity with that id among the candidate bodies.
  static UTxResult PutENTITY(const std::wstring& key, LONG entityId, std::wstring& text);
  static UTxResult GetENTITY(const std::wstring& record, const std::wstring& key,
                             const std::vector<BODY*>& candidates, ENTITY** entity);
  // The kernel's id of a face, edge or vertex.
  static UTxResult GetACISEntityId(const ENTITY* entity, LONG& id);

  // The kernel the entity calls use; null clears it. Not owned.
  static void SetKernel(const FWxTranscriptKernel* kernel);

 private:
  friend class SVxUtil;
  FWxTranscriptMgr() = default;
  ~FWxTranscriptMgr();

  UTxResult ReplayRecord(const std::wstring& record);
  // The transcript path still names the open file; fresh: it is empty (the header goes first).
  bool StillOpen(bool& fresh) const;
  UTxResult OpenFile(const std::wstring& path, bool& fresh);

  std::map<std::wstring, CRuntimeClass*> m_requests;
  bool m_replaying = false;
  std::wstring m_latestReplayed;
  std::FILE* m_file = nullptr;
  std::wstring m_filePath;  // the transcript path m_file was opened for
  std::string m_fileName;   // the same path as the system names it (not Windows)
  uint64_t m_fileDevice = 0;
  uint64_t m_fileInode = 0;
};
