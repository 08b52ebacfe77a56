/*
 * Records change requests as lines of text and replays them. A record opens with "D:" and a
 * document id, or with "A:" for an application request, followed by ";key=value" fields and a
 * closing ";". The Begin, Put and End calls build it in that order, and WriteLine escapes it and
 * appends it to the transcript file. ReplayTranscript reads a whole file and hands each decoded
 * line to ReplayRecord, which creates the request registered under the recorded name and runs it.
 * Documents and objects are written as ids, so a replay needs the same ids to be there.
 */
#include "fwxtranscriptmgr.h"

#include <afx.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <sys/stat.h>

#include "fwxchangerequest.h"
#include "fwxdociterator.h"
#include "fwxpreferences.h"
#include "fwxrequestroutines.h"
#include "fwxscenedoc.h"
#include "qzcontrol.h"
#include "qztext.h"
#include "rsedatabase.h"
#include "svxapp.h"
#include "svxutil.h"
#include "ufrxrep.h"
#include "utxfile.h"

namespace {

// Set through SetKernel and not owned. While it is null, GetENTITY and GetACISEntityId fail.
const FWxTranscriptKernel* g_kernel = nullptr;

UTxResult Error(uint32_t code, int line, std::wstring parameter = {}) {
  return UTxResult(UTxError{L"FWxTranscriptMgr", code, line}, std::move(parameter));
}

// ";" and "=" delimit the fields, so a key holding one could not be found again by its ";key="
// marker.
bool ValidKey(const std::wstring& key) {
  return !key.empty() && key.find_first_of(L";=") == std::wstring::npos;
}

// Decimal digits only, as the writers produce them; no sign, no blanks.
bool ParseId(const std::wstring& text, ULONG& id) {
  // The largest id, 4294967295, has ten digits. Ten digits cannot overflow the 64-bit value, so
  // 9999999999 is read correctly and then refused by the range test.
  if (text.empty() || text.size() > 10) return false;
  unsigned long long value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + static_cast<unsigned>(c - L'0');
  }
  // 0 is refused here just as StringFromRef refuses to write it.
  if (value == 0 || value > 0xFFFFFFFFull) return false;
  id = static_cast<ULONG>(value);
  return true;
}

// A variable that is not set and one set to nothing both come back empty, so callers need one test
// for their fallback.
std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::filesystem::path WidePath(const std::wstring& path) {
#if defined(_WIN32)
  return std::filesystem::path(path);
#else
  return std::filesystem::path(QzText::ToUtf8(path));
#endif
}

std::wstring FromPath(const std::filesystem::path& path) {
#if defined(_WIN32)
  return path.generic_wstring();
#else
  return QzText::FromUtf8(path.generic_string());
#endif
}

// The 64-bit FNV-1a hash: each byte is mixed in before the multiplication. Document ids in saved
// transcripts come from it, so a change here would leave old records without their documents.
uint64_t Fnv1a64(const std::string& bytes) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (unsigned char b : bytes) {
    hash ^= b;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// Absolute, "/" as separator, the representation part ("<...>" at the end) dropped, letter case
// folded on Windows, where file names ignore it.
std::wstring NormalisedPath(std::wstring path) {
  if (!path.empty() && path.back() == L'>') {
    const size_t open = path.rfind(L'<');
    if (open != std::wstring::npos) path.erase(open);
  }
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(WidePath(path), error);
  // If no absolute path can be made, the path is normalised as it was given.
  if (error) absolute = WidePath(path);
  // This works on the text alone and follows no links, so a file reached by two routes has two
  // normal paths, and with them two document ids.
  std::wstring normal = FromPath(absolute.lexically_normal());
#if defined(_WIN32)
  for (wchar_t& c : normal) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
#endif
  return normal;
}

}  // namespace

// Made on the first call and shared from then on; its destructor closes the transcript file.
FWxTranscriptMgr* SVxUtil::GetTranscriptMgr() {
  static FWxTranscriptMgr manager;
  return &manager;
}

// A class without a creation function is refused, because a replay has to create the request from
// it. A name already in use is refused too, not replaced.
UTxResult FWxTranscriptMgr::RegisterRequest(CRuntimeClass* runtimeClass, const std::wstring& name) {
  if (!runtimeClass || !runtimeClass->m_pfnCreateObject || name.empty() || m_requests.count(name))
    return Error(kErrBadArgument, __LINE__, name);
  m_requests[name] = runtimeClass;
  return UTxResult::Success();
}

CRuntimeClass* FWxTranscriptMgr::FindRequestClass(const std::wstring& name) const {
  auto it = m_requests.find(name);
  return it == m_requests.end() ? nullptr : it->second;
}

// Starts the line afresh, dropping what it held. When the document has no id the line stays as it
// was.
UTxResult FWxTranscriptMgr::BeginDocRequest(std::wstring& line, FWxSceneDoc* document) {
  std::wstring id;
  UTxResult result = GetDocumentId(document, id);
  if (result.IsFailure()) return result;
  line = L"D:" + id;
  return UTxResult::Success();
}

UTxResult FWxTranscriptMgr::BeginAppRequest(std::wstring& line) {
  // The ";" of the first field completes the "A:;" that ReplayRecord looks for, as in
  // "A:;Request=Name;".
  line = L"A:";
  return UTxResult::Success();
}

// The name is an ordinary field with the key Request, which ReplayRecord reads to find the class.
UTxResult FWxTranscriptMgr::PutDocRequestName(std::wstring& line, const std::wstring& name) {
  return PutString(line, L"Request", name);
}

UTxResult FWxTranscriptMgr::PutAppRequestName(std::wstring& line, const std::wstring& name) {
  return PutString(line, L"Request", name);
}

// Appends one escaped field, so the value a;b\c is stored as a\sb\\c and GetString turns it back.
UTxResult FWxTranscriptMgr::PutString(std::wstring& line, const std::wstring& key, const std::wstring& value) {
  if (!ValidKey(key)) return Error(kErrBadArgument, __LINE__, key);
  line += L';';
  line += key;
  line += L'=';
  // No ";" may stay in the value: GetString ends it at the next one, and a reader that searches
  // the record for ";<key>=" or "];" must never find them inside another field.
  for (wchar_t c : value) {
    if (c == L'\\')
      line += L"\\\\";
    else if (c == L';')
      line += L"\\s";
    else
      line += c;
  }
  return UTxResult::Success();
}

// The value goes in unescaped, yet GetString reads it like any other field: it would end at a ";"
// in the value and turn \s into ";". The caller has to supply text that allows for this.
UTxResult FWxTranscriptMgr::PutRawString(std::wstring& line, const std::wstring& key, const std::wstring& value) {
  if (!ValidKey(key)) return Error(kErrBadArgument, __LINE__, key);
  line += L';';
  line += key;
  line += L'=';
  line += value;
  return UTxResult::Success();
}

// Closes the last field, so every field in the record ends with ";".
UTxResult FWxTranscriptMgr::EndDocRequest(std::wstring& line) {
  line += L';';
  return UTxResult::Success();
}

UTxResult FWxTranscriptMgr::EndAppRequest(std::wstring& line) { return EndDocRequest(line); }

// A second layer of escaping, over the one in PutString, that keeps a record on one line of the
// file. The value a;b is a\sb in the record and a\\sb in the file, so the two layers are undone
// separately.
std::string FWxTranscriptMgr::EncodeLine(const std::wstring& line) {
  std::wstring escaped;
  escaped.reserve(line.size());
  for (wchar_t c : line) {
    switch (c) {
      case L'\\': escaped += L"\\\\"; break;
      case L'\n': escaped += L"\\n"; break;
      case L'\r': escaped += L"\\r"; break;
      case L'\0': escaped += L"\\0"; break;
      default: escaped += c;
    }
  }
  return QzText::ToUtf8(escaped);
}

// Undoes EncodeLine. On false the output line is left untouched.
bool FWxTranscriptMgr::DecodeLine(const std::string& text, std::wstring& line) {
  std::wstring wide = QzText::FromUtf8(text);
  // The converter replaces what it cannot read; a text that does not come back the same was not
  // valid UTF-8.
  if (QzText::ToUtf8(wide) != text) return false;
  std::wstring out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] != L'\\') {
      out += wide[i];
      continue;
    }
    // A backslash at the very end has nothing to escape, so the line is refused.
    if (++i == wide.size()) return false;
    switch (wide[i]) {
      case L'\\': out += L'\\'; break;
      case L'n': out += L'\n'; break;
      case L'r': out += L'\r'; break;
      case L'0': out += L'\0'; break;
      // Only the escapes EncodeLine writes are known. A field's \s arrives here as \\s, so a
      // single \s is an error at this level.
      default: return false;
    }
  }
  line = std::move(out);
  return true;
}

std::wstring FWxTranscriptMgr::DefaultTranscriptPath() {
#if defined(_WIN32)
  // The per-user data folder is preferred, then the temporary one.
  std::string base = EnvironmentValue("LOCALAPPDATA");
  if (base.empty()) base = EnvironmentValue("TEMP");
  return QzText::FromUtf8(base) + L"\\Talmaris\\transcript.txt";
#else
  // XDG_STATE_HOME comes first, then .local/state in the home folder, or under /tmp when HOME is
  // not set or empty.
  std::string base = EnvironmentValue("XDG_STATE_HOME");
  if (base.empty()) {
    const std::string home = EnvironmentValue("HOME");
    base = (home.empty() ? std::string("/tmp") : home) + "/.local/state";
  }
  return QzText::FromUtf8(base) + L"/talmaris/transcript.txt";
#endif
}

// WriteLine asks for this with every record, so a changed preference takes effect at the next one.
std::wstring FWxTranscriptMgr::TranscriptPath() {
  FWxPreferences* preferences = SVxUtil::GetPreferences();
  if (preferences && !preferences->transcript.path.empty()) return preferences->transcript.path;
  return DefaultTranscriptPath();
}

FWxTranscriptMgr::~FWxTranscriptMgr() { CloseFile(); }

// Does no harm without an open file, so the failure paths can call it at any stage.
void FWxTranscriptMgr::CloseFile() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  m_filePath.clear();
  m_fileName.clear();
}

// Needs an open file; WriteLine tests that first. The argument is set only when the answer is
// true.
bool FWxTranscriptMgr::StillOpen(bool& fresh) const {
  // Records belong at the path: a file removed, replaced or moved away (itself or with its
  // folder) is no longer the one there. On Windows an open file cannot be removed.
#if defined(_WIN32)
  struct _stat64 status;
  if (_fstat64(_fileno(m_file), &status) != 0) return false;
#else
  struct stat status;
  // Looks the name up again and compares device and inode, because another file may have taken the
  // same name since it was opened.
  if (::stat(m_fileName.c_str(), &status) != 0 || static_cast<uint64_t>(status.st_dev) != m_fileDevice ||
      static_cast<uint64_t>(status.st_ino) != m_fileInode)
    return false;
#endif
  // A file emptied while it was open counts as fresh, so it gets its header again before the next
  // record.
  fresh = status.st_size == 0;
  return true;
}

// Opens for appending, so existing records stay, and tells through fresh whether the header is
// still to be written.
UTxResult FWxTranscriptMgr::OpenFile(const std::wstring& path, bool& fresh) {
  const std::filesystem::path file = WidePath(path);
  std::error_code error;
  // An error here is not examined; if the folder is really missing, the open below fails and is
  // reported.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
#if defined(_WIN32)
  m_file = _wfopen(file.c_str(), L"ab");
  struct _stat64 status;
  const bool known = m_file && _fstat64(_fileno(m_file), &status) == 0;
#else
  m_file = std::fopen(file.c_str(), "ab");
  struct stat status;
  const bool known = m_file && ::fstat(fileno(m_file), &status) == 0;
#endif
  // Also covers a file that opened but whose status could not be read: without its size there is
  // no telling whether it needs a header. CloseFile then closes it.
  if (!known) {
    CloseFile();
    return Error(kErrCannotWrite, __LINE__, FromPath(file));
  }
  m_filePath = path;
#if !defined(_WIN32)
  // The name and identity that StillOpen compares with before each later record.
  m_fileName = file.string();
  m_fileDevice = static_cast<uint64_t>(status.st_dev);
  m_fileInode = static_cast<uint64_t>(status.st_ino);
#endif
  fresh = status.st_size == 0;
  return UTxResult::Success();
}

// Appends one record and flushes it, keeping the file open between calls. The header is written
// together with the first record, so an empty transcript has neither.
UTxResult FWxTranscriptMgr::WriteLine(const std::wstring& line) {
  int32_t code = 0;
  if (QzControl::ShouldFail("FWxTranscriptMgr.WriteLine", &code)) return Error(kErrCannotWrite, __LINE__, L"injected");
  const std::wstring path = TranscriptPath();
  bool fresh = false;
  // Either this check or OpenFile sets fresh, depending on whether the open file is kept.
  if (m_file && (path != m_filePath || !StillOpen(fresh))) CloseFile();
  if (!m_file) {
    const UTxResult opened = OpenFile(path, fresh);
    if (opened.IsFailure()) return opened;
  }
  std::string text;
  if (fresh) text = std::string(kHeader) + "\n";
  text += EncodeLine(line);
  text += '\n';
  // Flushing each record hands it to the system at once and lets a failed write show up in this
  // call and not in a later one.
  if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size() || std::fflush(m_file) != 0) {
    // What a failed write left in the stream's buffer goes with it; the next record opens afresh.
    CloseFile();
    return Error(kErrCannotWrite, __LINE__, FromPath(WidePath(path)));
  }
  if (QzControl::Logging()) QzControl::Log("transcript", "write " + QzText::ToUtf8(line));
  return UTxResult::Success();
}

// Reads the first field with the key and undoes PutString's escaping. From
// "D:1;Request=Move;Name=a\sb;" the key Name gives a;b. On failure the value is left untouched.
UTxResult FWxTranscriptMgr::GetString(const std::wstring& record, const std::wstring& key, std::wstring& value) {
  if (!ValidKey(key)) return Error(kErrBadArgument, __LINE__, key);
  // The leading ";" ties the marker to the start of a field, so Name does not match inside
  // FileName=.
  const std::wstring marker = L";" + key + L"=";
  const size_t at = record.find(marker);
  if (at == std::wstring::npos) return Error(kErrKeyNotFound, __LINE__, key);
  const size_t from = at + marker.size();
  // Without a closing ";" the search gives npos, and the value runs to the end of the record.
  const size_t end = std::min(record.find(L';', from), record.size());
  std::wstring out;
  out.reserve(end - from);
  for (size_t i = from; i < end; ++i) {
    // Records written before values were escaped may hold a lone "\": it is kept as written.
    if (record[i] == L'\\' && i + 1 < end && (record[i + 1] == L'\\' || record[i + 1] == L's')) {
      // Steps over both characters of the pair, so \\s gives a backslash and an s, not a ";".
      out += record[++i] == L's' ? L';' : L'\\';
      continue;
    }
    out += record[i];
  }
  value = std::move(out);
  return UTxResult::Success();
}

// Tells an absent field from an empty one: a field without a value exists too.
bool FWxTranscriptMgr::ArgumentExists(const std::wstring& record, const std::wstring& key) {
  return ValidKey(key) && record.find(L";" + key + L"=") != std::wstring::npos;
}

// Yes only when neither a replay nor a request is in progress. ReplayTranscript itself tests only
// for a running replay.
bool FWxTranscriptMgr::IsReplayTranscriptOk() const { return !m_replaying && SVxApp::RequestDepth() == 0; }

namespace {

// The framework's transcript error report: headless, it is the log entry.
void ReportError(const UTxResult& result, const std::wstring& what) {
  const SVxApp* app = SVxApp::Get();
  if (app && app->SuppressTranscriptErrors()) return;
  // Room for "0x", eight hex digits and the closing null.
  char code[11];
  std::snprintf(code, sizeof code, "0x%08X", result.Code());
  QzControl::Log("transcript", std::string("error report ") + code + " " + QzText::ToUtf8(what));
}

}  // namespace

// Runs the records in file order and returns the first failure, even when told to continue: if the
// second and fifth records fail, the result is the second's. A replay started from within a replay
// is refused.
UTxResult FWxTranscriptMgr::ReplayTranscript(const std::wstring& path, bool continueAfterFailure) {
  if (m_replaying) return Error(kErrReplayRunning, __LINE__, path);
  // Noted before the file is read, so it names the latest attempt, even one that could not be
  // opened.
  m_latestReplayed = path;
  // The whole file first: records this replay writes (even into the same file) never feed it.
  // What is wrong with the file also becomes the thread's error information, naming the file.
  auto fault = [&](const UTxResult& result, const std::wstring& what) {
    UTxFile::ReportFault(E_FAIL, path, what);
    return result;
  };
  std::string content;
  const HRESULT readHr = UTxFile::ReadAll(WidePath(path), content);
  if (FAILED(readHr)) return fault(Error(kErrCannotRead, __LINE__, path), UTxFile::ReadFault(readHr));
  const std::string header = std::string(kHeader) + "\n";
  // The header is compared together with its LF, so it has to be the whole first line.
  if (content.compare(0, header.size(), header) != 0) {
    // One character longer than the header text, for the CR, so the fault can name the wrong line
    // ends.
    const bool crlf = content.compare(0, header.size() + 1, std::string(kHeader) + "\r\n") == 0;
    return fault(Error(kErrBadHeader, __LINE__, path),
                 crlf ? L"line 1: the lines end with CR LF; a transcript's lines end with LF"
                      : L"line 1: the first line is not \"" + QzText::FromUtf8(kHeader) + L"\"");
  }

  SVxApp* app = SVxApp::Get();
  // Remembered so that the end of the replay restores the flag as it was and does not simply
  // switch it off.
  const bool wasReplaying = app && app->IsReplayingTranscript();
  if (app) app->SetReplayingTranscriptOn(true);
  m_replaying = true;
  QzControl::Log("transcript", "replay " + QzText::ToUtf8(path));

  UTxResult first;
  size_t at = header.size();
  size_t line = 1;
  // A last line without LF was cut off while being written: it is not a record.
  for (size_t end; (end = content.find('\n', at)) != std::string::npos; at = end + 1) {
    ++line;
    const std::string text = content.substr(at, end - at);
    if (text.empty()) continue;
    std::wstring record;
    const bool decoded = DecodeLine(text, record);
    UTxResult result = decoded ? ReplayRecord(record) : Error(kErrBadRecord, __LINE__, path);
    // A line that could not be decoded has no record text, so the report names the file.
    if (result.IsFailure()) ReportError(result, record.empty() ? path : record);
    // Later failures are still reported, but only the first sets the error information and the
    // return value.
    if (result.IsFailure() && first.IsSuccess()) {
      first = result;
      std::wstring what = L"line " + std::to_wstring(line) + L": ";
      if (!decoded) {
        what += L"an unknown escape or text that is not UTF-8";
      } else if (result.Code() == kErrUnknownRequest) {
        what += L"no request is registered as \"" + result.Parameter() + L"\"";
      } else if (result.Code() == kErrNoDocument) {
        what += L"no open document has the id " + result.Parameter();
      } else if (result.Code() == kErrBadRecord) {
        what += L"not a record (\"D:<document id>;\" or \"A:;\" first)";
      } else {
        wchar_t code[11];
        std::swprintf(code, 11, L"0x%08X", result.Code());
        what += L"the request failed with " + std::wstring(code);
        if (!result.Parameter().empty()) what += L" (" + result.Parameter() + L")";
      }
      fault(first, what);
    }
    if (result.IsFailure() && !continueAfterFailure) break;
  }

  m_replaying = false;
  // Looked up again and not taken from before the loop, because the replayed requests ran in
  // between.
  if (SVxApp* now = SVxApp::Get()) now->SetReplayingTranscriptOn(wasReplaying);
  return first;
}

// Runs one decoded record: it finds the class, then the document, creates the request, lets it
// read its arguments and passes it to the routine for its kind. Nothing is created until the name
// and the document are known to be good.
UTxResult FWxTranscriptMgr::ReplayRecord(const std::wstring& record) {
  QzControl::Log("transcript", "record " + QzText::ToUtf8(record));
  const bool documentRecord = record.compare(0, 2, L"D:") == 0;
  // An application record has nothing between "A:" and the first ";", while a document record has
  // its id there.
  if (!documentRecord && record.compare(0, 3, L"A:;") != 0) return Error(kErrBadRecord, __LINE__, record);
  std::wstring name;
  UTxResult result = GetString(record, L"Request", name);
  if (result.IsFailure()) return result;
  CRuntimeClass* runtimeClass = FindRequestClass(name);
  if (!runtimeClass) return Error(kErrUnknownRequest, __LINE__, name);

  FWxSceneDoc* document = nullptr;
  if (documentRecord) {
    const size_t end = record.find(L';');
    // For "D:00AB;" the first ";" is at 6, so four characters from position 2 give 00AB. There is
    // a ";" to find, because GetString has already matched a field in this record.
    result = GetDocumentByName(record.substr(2, end - 2), &document, true);
    if (result.IsFailure()) return result;
  }

  CObject* object = runtimeClass->CreateObject();
  auto* request = dynamic_cast<FWxChangeRequest*>(object);
  if (!request) {
    // Not a change request, so it is deleted directly; from here on the object is given up with
    // Release.
    delete object;
    return Error(kErrUnknownRequest, __LINE__, name);
  }
  auto* application = dynamic_cast<FWxNoTxnRequest*>(request);
  // An application record has no document, so a request that needs a transaction cannot run from
  // it. The reverse is allowed: an application request in a document record is given that
  // document.
  if (!documentRecord && !application) {
    request->Release();
    return Error(kErrBadRecord, __LINE__, name);
  }
  result = request->InitFromTranscript(document, record);
  if (result.IsSuccess()) {
    if (application)
      result = SVxApp::ProcessNoTxnRequest(*application, document);
    else
      result = FWxRequestRoutines::RunDocumentRequest(*document, *request, nullptr);
  }
  // Gives up the creator's reference; the one RunScope took for the run has already been released.
  request->Release();
  return result;
}

// The id is a hash of the normalised path, or of the untitled name while there is no path, written
// as 16 hex digits. Saving a document under another path therefore changes its id.
UTxResult FWxTranscriptMgr::GetDocumentId(FWxSceneDoc* document, std::wstring& id) {
  if (!document) return Error(kErrBadArgument, __LINE__);
  const std::wstring path = document->GetPathName();
  // The prefixes keep an untitled document apart from one whose path happens to be the same text.
  const std::string key = path.empty() ? "untitled:" + QzText::ToUtf8(document->UntitledIdName())
                                       : "path:" + QzText::ToUtf8(NormalisedPath(path));
  char text[17];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(Fnv1a64(key)));
  id = QzText::FromUtf8(text);
  return UTxResult::Success();
}

// Works the id out anew for each open document and takes the first that matches. A document that
// is not open is not found, and the output stays null.
UTxResult FWxTranscriptMgr::GetDocumentByName(const std::wstring& id, FWxSceneDoc** document, bool) {
  if (!document) return Error(kErrBadArgument, __LINE__);
  *document = nullptr;
  FWxDocTemplateIterator templates;
  FWxDocIterator documents(templates);
  while (FWxSceneDoc* open = documents.Next()) {
    std::wstring openId;
    if (GetDocumentId(open, openId).IsSuccess() && openId == id) {
      *document = open;
      return UTxResult::Success();
    }
  }
  return Error(kErrNoDocument, __LINE__, id);
}

// An object with id 0 cannot be written, as ParseId would refuse it on the way back.
UTxResult FWxTranscriptMgr::StringFromRef(const RSeObject* object, std::wstring& text) {
  if (!object || object->RefId() == 0) return Error(kErrBadArgument, __LINE__);
  text = std::to_wstring(object->RefId());
  return UTxResult::Success();
}

// The output is null on every failure after the argument check, whether the text is malformed
// (kErrBadRecord) or no object has the id (kErrNotFound).
UTxResult FWxTranscriptMgr::RefFromString(const std::wstring& text, RSeDatabase* database, RSeObject** object) {
  if (!object || !database) return Error(kErrBadArgument, __LINE__, text);
  *object = nullptr;
  ULONG id = 0;
  if (!ParseId(text, id)) return Error(kErrBadRecord, __LINE__, text);
  *object = database->ObjectById(id);
  return *object ? UTxResult::Success() : Error(kErrNotFound, __LINE__, text);
}

// Writes the ids separated by commas, as in 12,7. One object that cannot be written fails the
// whole list and leaves the text unchanged; an empty list gives an empty text.
UTxResult FWxTranscriptMgr::StringFromRefVect(const std::vector<const RSeObject*>& objects, std::wstring& text) {
  std::wstring out;
  for (const RSeObject* object : objects) {
    std::wstring one;
    UTxResult result = StringFromRef(object, one);
    if (result.IsFailure()) return result;
    if (!out.empty()) out += L',';
    out += one;
  }
  text = std::move(out);
  return UTxResult::Success();
}

UTxResult FWxTranscriptMgr::RefVectFromString(const std::wstring& text, RSeDatabase* database,
                                              std::vector<RSeObject*>& objects) {
  std::vector<RSeObject*> found;
  // Every piece must name an object: "1,,2" and a trailing "," are malformed.
  for (size_t at = 0; !text.empty();) {
    const size_t end = text.find(L',', at);
    RSeObject* object = nullptr;
    // For "12,7" the first round takes two characters from 0 and moves on to 3; the second finds
    // no comma and takes the rest. An empty piece is refused by ParseId.
    UTxResult result = RefFromString(text.substr(at, end == std::wstring::npos ? end : end - at), database, &object);
    if (result.IsFailure()) return result;
    found.push_back(object);
    if (end == std::wstring::npos) break;
    at = end + 1;
  }
  // Handed over only when every piece was found, so a failure leaves the caller's list unchanged.
  objects = std::move(found);
  return UTxResult::Success();
}

// Replaces the text with "key=id", without the ";" that PutString puts in front. GetRSeRef finds
// the field only once it stands after a ";" in the record.
UTxResult FWxTranscriptMgr::PutRSeRef(const std::wstring& key, const RSeObject* object, std::wstring& text) {
  if (!ValidKey(key)) return Error(kErrBadArgument, __LINE__, key);
  std::wstring id;
  UTxResult result = StringFromRef(object, id);
  if (result.IsFailure()) return result;
  text = key + L"=" + id;
  return UTxResult::Success();
}

UTxResult FWxTranscriptMgr::GetRSeRef(const std::wstring& record, const std::wstring& key, RSeDatabase* database,
                                      RSeObject** object) {
  // Cleared before the field is read, so a missing key leaves null too. A null output pointer is
  // refused by RefFromString.
  if (object) *object = nullptr;
  std::wstring value;
  UTxResult result = GetString(record, key, value);
  if (result.IsFailure()) return result;
  return RefFromString(value, database, object);
}

// Gives the same "key=value" form as PutRSeRef, but the id may be 0 or negative.
UTxResult FWxTranscriptMgr::PutENTITY(const std::wstring& key, LONG entityId, std::wstring& text) {
  if (!ValidKey(key)) return Error(kErrBadArgument, __LINE__, key);
  text = key + L"=" + std::to_wstring(entityId);
  return UTxResult::Success();
}

// Looks through the candidate bodies in order and returns the first entity with the recorded id.
// Only entities of these bodies can be found, so the caller decides where to search.
UTxResult FWxTranscriptMgr::GetENTITY(const std::wstring& record, const std::wstring& key,
                                      const std::vector<BODY*>& candidates, ENTITY** entity) {
  if (!entity) return Error(kErrBadArgument, __LINE__, key);
  *entity = nullptr;
  if (!g_kernel) return Error(kErrBadArgument, __LINE__, L"kernel");
  std::wstring value;
  UTxResult result = GetString(record, key, value);
  if (result.IsFailure()) return result;
  // A signed decimal, as PutENTITY writes it.
  const bool negative = !value.empty() && value[0] == L'-';
  ULONG magnitude = 0;
  // ParseId refuses 0, so a plain "0" is let through here with the magnitude still 0. "-0" and a
  // lone "-" are refused.
  if (!ParseId(negative ? value.substr(1) : value, magnitude) && value != L"0")
    return Error(kErrBadRecord, __LINE__, value);
  // The magnitude can reach 4294967295, so the sign is applied in 64 bits before the range test:
  // -2147483648 passes, 2147483648 does not.
  const long long wanted = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  if (wanted < INT32_MIN || wanted > INT32_MAX) return Error(kErrBadRecord, __LINE__, value);
  for (BODY* body : candidates) {
    if (!body) continue;
    std::vector<ENTITY*> entities;
    g_kernel->EntitiesOf(body, entities);
    for (ENTITY* candidate : entities) {
      LONG id = 0;
      if (g_kernel->EntityId(candidate, id) && id == wanted) {
        *entity = candidate;
        return UTxResult::Success();
      }
    }
  }
  return Error(kErrNotFound, __LINE__, value);
}

// Fails with kErrBadArgument when there is no entity or no kernel, and with kErrNotFound when the
// kernel has no id for the entity.
UTxResult FWxTranscriptMgr::GetACISEntityId(const ENTITY* entity, LONG& id) {
  if (!entity || !g_kernel) return Error(kErrBadArgument, __LINE__);
  return g_kernel->EntityId(entity, id) ? UTxResult::Success() : Error(kErrNotFound, __LINE__);
}

// Keeps the bare pointer, so the kernel object has to live until another one or null is set.
void FWxTranscriptMgr::SetKernel(const FWxTranscriptKernel* kernel) { g_kernel = kernel; }
