// The registry of the Linux build: a tree of keys in memory, persisted to one text file.
//
// Location: $TALMARIS_REGISTRY_FILE, else $XDG_CONFIG_HOME/talmaris/registry.reg, else
// ~/.config/talmaris/registry.reg, looked up again at every call (tests move it between cases).
//
// File format, REGEDIT4 style, UTF-8:
//   REGEDIT4
//   [HKEY_CURRENT_USER\Software\Example]
//   @="default value"
//   "Text"="with \"escapes\"\\ and \n"      REG_SZ (\\ \" \n \r \t \0 are the escapes)
//   "Path"=expand:"%HOME%\\bin"              REG_EXPAND_SZ
//   "List"=multi:"one","two"                 REG_MULTI_SZ
//   "Count"=dword:0000002a                   REG_DWORD
//   "Big"=qword:000000000000002a             REG_QWORD
//   "Blob"=hex:01,02,ff                      REG_BINARY
//   "Other"=hex(0):                          any other type or a value the forms above can't hold
// Every key has its own [header], so empty keys survive. Only HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE are stored; HKEY_CLASSES_ROOT is a view of their Software\Classes keys.
//
// Writers never lose each other's values: every change takes an exclusive flock on
// "<file>.lock", re-reads the file, applies the change to what it read, writes "<file>.tmp" and
// renames it over the file. Readers need no lock (the rename is atomic) and reload whenever the
// file's identity changed. A file that does not parse is reported and never written over.
// A batch (QzRegistryBatch) holds the lock from its start to its end and writes the file once.
#include <windows.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qzcontrol.h"
#include "qzregistrybatch.h"
#include "qztext.h"
#include "winsys_internal.h"

namespace {

// Implements the Win32 registry calls over one process-wide Store. An entry point takes the
// store's mutex and hands over to an operation, which turns the handle into a root and path and
// resolves that against the tree anew. Reads go through Refresh, which reloads the tree if the
// file differs; changes go through Mutate, which applies a callback and saves the result, or marks
// the batch dirty. Serialize and Parser are a pair: what one writes the other must read back to
// the same bytes. The tree is a cache, dropped whenever it can't be matched to the file.
enum class Root { User, Machine, Classes };

// The data is kept as raw bytes, string terminators included, so a type and its contents need not
// agree. The folded name must match the name, which is why AddValue computes it itself.
struct Value {
  std::wstring name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  std::wstring folded;  // of the name, for lookups
};

// A key owns its whole subtree, so erasing a map entry or calling Clear frees everything below it.
// Pointers to keys and values therefore hold only while the mutex is held and the tree isn't
// reloaded.
struct Key {
  std::wstring name;
  std::map<std::wstring, std::unique_ptr<Key>> subkeys;  // by folded name, which is also the enumeration order
  std::vector<Value> values;                             // in the order they were first set

  Key* Sub(std::wstring_view n) const {
    auto it = subkeys.find(QzWin::FoldUpper(n));
    return it == subkeys.end() ? nullptr : it->second.get();
  }
  Key* AddSub(const std::wstring& n) {
    // The first spelling stays: after "Software", adding "SOFTWARE" returns the same key, still
    // named "Software".
    auto& slot = subkeys[QzWin::FoldUpper(n)];
    if (!slot) {
      slot = std::make_unique<Key>();
      slot->name = n;
    }
    return slot.get();
  }
  // The empty name stands for the key's default value. The pointer goes into a vector, so adding
  // or removing a value may invalidate it.
  const Value* FindValue(std::wstring_view n) const {
    std::wstring f = QzWin::FoldUpper(n);
    for (const Value& v : values)
      if (v.folded == f) return &v;
    return nullptr;
  }
  Value* FindValue(std::wstring_view n) { return const_cast<Value*>(static_cast<const Key*>(this)->FindValue(n)); }
  // Doesn't look for duplicates. Callers use FindValue first, because a second entry with the same
  // folded name would be hidden behind the first.
  void AddValue(Value v) {
    v.folded = QzWin::FoldUpper(v.name);
    values.push_back(std::move(v));
  }
  bool RemoveValue(std::wstring_view n) {
    std::wstring f = QzWin::FoldUpper(n);
    for (auto it = values.begin(); it != values.end(); ++it)
      if (it->folded == f) {
        values.erase(it);
        return true;
      }
    return false;
  }
  void Clear() {
    subkeys.clear();
    values.clear();
  }
};

// What identifies one version of the file; a rename by another writer changes it.
struct FileId {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  mode_t mode = 0;
  timespec mtime{};
  timespec ctime{};
  // Two absent files are equal, so an empty registry is cached too. The mode is left out because
  // it is only kept for WriteAtomically to restore; a chmod shows up through ctime anyway.
  bool operator==(const FileId& o) const {
    if (exists != o.exists) return false;
    if (!exists) return true;
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

FileId IdOf(const struct stat& st) {
  FileId id;
  id.exists = true;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mode = st.st_mode;
  id.mtime = st.st_mtim;
  id.ctime = st.st_ctim;
  return id;
}

// Holds a path instead of a Key pointer, because a reload destroys all keys. Each operation walks
// the path again, which is also how a handle whose key has been deleted is noticed. The access
// mask is the normalized one from NewHandle.
struct OpenKey {
  Root root;
  std::vector<std::wstring> path;
  REGSAM access;
};

class FileLock;

// A batch in progress: the file's lock held since it began, the file as read then.
struct Batch {
  // Counts open batches in the whole process, not per thread; the file is written when it falls
  // back to zero.
  int depth = 0;
  FileLock* lock = nullptr;  // none: the batch could not take the file, changes go one by one
  std::string path;
  bool dirty = false;
};

// The mutex guards everything here. Operations expect the caller to hold it, and since it isn't
// recursive, they must not call the exported functions that lock it.
struct Store {
  std::mutex mutex;
  std::string path;  // file the tree was read from
  // False means the tree may not match any file, after a failed read or write. The next access
  // then reads the file again whatever its identity says.
  bool valid = false;
  FileId id;
  std::string text;  // the file's bytes as last read or written
  // Outcome of the last parse. It is remembered with the tree so that an unchanged damaged file
  // keeps failing without being parsed and reported again.
  LSTATUS damaged = ERROR_SUCCESS;
  Key user, machine;
  std::map<uintptr_t, OpenKey> handles;
  Batch batch;
  uintptr_t nextHandle = 0x1000;
};

// Never destroyed: handles may be closed by static destructors of other modules.
Store& TheStore() {
  static Store* s = new Store;
  return *s;
}

// ---------------------------------------------------------------------------------------------
// Location and file access.

std::string Location() {
  const char* file = std::getenv("TALMARIS_REGISTRY_FILE");
  if (file && *file) return file;
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    // Without HOME the password database supplies the folder, and /tmp is used when that has no
    // entry for the user.
    if (!home || !*home) {
      const passwd* pw = getpwuid(getuid());
      home = pw ? pw->pw_dir : "/tmp";
    }
    base = std::string(home) + "/.config";
  }
  return base + "/talmaris/registry.reg";
}

LSTATUS FromErrno(int e) {
  switch (e) {
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
      return ERROR_OUTOFMEMORY;
    default:
      return ERROR_REGISTRY_IO_FAILED;
  }
}

// The whole file; an absent file is an empty registry.
LSTATUS ReadWhole(const std::string& path, std::string* text, FileId* id) {
  text->clear();
  *id = FileId{};
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Only ENOENT counts as an empty registry. Treating another failure as empty would let the next
  // change write a nearly empty file over existing data.
  if (fd < 0) return errno == ENOENT ? ERROR_SUCCESS : FromErrno(errno);
  struct stat st;
  // The identity is taken from the open descriptor, before reading. If another writer renames a
  // new file into place meanwhile, this descriptor still reads the old one, and the old identity
  // makes the next Refresh reload.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return ERROR_REGISTRY_IO_FAILED;
  }
  *id = IdOf(st);
  char buf[16384];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      close(fd);
      return FromErrno(e);
    }
    if (n == 0) break;
    text->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return ERROR_SUCCESS;
}

FileId StatId(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return FileId{};
  return IdOf(st);
}

LSTATUS MakeParents(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return ERROR_SUCCESS;
  std::string dir = path.substr(0, slash);
  // Creates each prefix that ends at a slash or at the end. For "/a/b/registry.reg" the folder is
  // "/a/b", and the loop makes "/a" at i = 2 and "/a/b" at i = 4. Starting at 1 skips the empty
  // prefix before a leading slash.
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') continue;
    std::string part = dir.substr(0, i);
    // An existing folder is fine, also one that another process created a moment ago. New ones are
    // open to the owner only.
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return FromErrno(errno);
  }
  return ERROR_SUCCESS;
}

class FileLock {
 public:
  LSTATUS Acquire(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return FromErrno(errno);
    // Waits without a time limit for another holder, and a signal just restarts the wait. The lock
    // belongs to this open descriptor, so a second FileLock on the same file conflicts even within
    // one process.
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) return FromErrno(errno);
    }
    return ERROR_SUCCESS;
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
  }

 private:
  int fd_ = -1;
};

// A step of the file write that a fault sweep fails, "registry.File.<step>": an I/O error there.
bool StepFails(const char* step, int* e) {
  // Outside a fault sweep the first test is false, so the point's name isn't even built.
  if (!QzControl::FaultsWatched() || !QzControl::ShouldFail(std::string("registry.File.") + step)) return false;
  *e = EIO;
  return true;
}

LSTATUS WriteAtomically(const std::string& path, const std::string& text, const FileId& previous, FileId* id) {
  // The temporary file sits beside the target because rename is atomic only within one file
  // system. Its name is fixed, so callers must hold the file lock or two writers would share it.
  std::string tmp = path + ".tmp";
  int e = 0;
  if (StepFails("Create", &e)) return FromErrno(e);
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return FromErrno(errno);
  bool ok = true;
  if (previous.exists) fchmod(fd, previous.mode & 07777);  // keep the permissions someone gave the file
  size_t done = 0;
  if (StepFails("Write", &e)) ok = false;
  while (ok && done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false, e = errno;
    else done += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the new name on
  // an incomplete file. The assignment inside the condition saves errno and is true, since errno
  // is nonzero after a failure.
  if (ok && (StepFails("Flush", &e) || (fdatasync(fd) != 0 && (e = errno)))) ok = false;
  if (close(fd) != 0 && ok) ok = false, e = errno;
  if (ok && (StepFails("Rename", &e) || (rename(tmp.c_str(), path.c_str()) != 0 && (e = errno)))) ok = false;
  if (!ok) {
    // Up to the rename the real file is untouched, so removing the temporary one leaves the
    // previous contents in force.
    unlink(tmp.c_str());
    return FromErrno(e);
  }
  *id = StatId(path);
  return ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Text form.

bool ValidScalar(wchar_t c) {
  uint32_t u = static_cast<uint32_t>(c);
  // Surrogates and numbers above 0x10FFFF have no UTF-8 form. Written as text they couldn't be
  // read back, so names with them are refused and data with them falls back to hex.
  return u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF);
}

bool ValidName(std::wstring_view n) {
  for (wchar_t c : n)
    if (!ValidScalar(c)) return false;
  return true;
}

// Line breaks must be escaped because the parser splits the file into lines before it looks at
// quotes. A tab is written as it is, which Unquote accepts just like its escape. Unquote must
// understand each escape produced here.
std::string Quote(std::wstring_view s) {
  std::wstring out = L"\"";
  for (wchar_t c : s) {
    switch (c) {
      case L'\\': out += L"\\\\"; break;
      case L'"': out += L"\\\""; break;
      case L'\n': out += L"\\n"; break;
      case L'\r': out += L"\\r"; break;
      case L'\0': out += L"\\0"; break;
      default: out += c;
    }
  }
  out += L'"';
  return QzText::ToUtf8(out);
}

std::vector<wchar_t> Units(const std::vector<BYTE>& data) {
  // Bytes beyond the last whole character are dropped: 9 bytes give two 4-byte characters. Copying
  // avoids reading a byte buffer through a wchar_t pointer.
  std::vector<wchar_t> u(data.size() / sizeof(wchar_t));
  if (!u.empty()) std::memcpy(u.data(), data.data(), u.size() * sizeof(wchar_t));
  return u;
}

// A string value that the quoted form holds exactly: whole characters, one terminator.
std::optional<std::wstring> AsText(const std::vector<BYTE>& data) {
  if (data.empty() || data.size() % sizeof(wchar_t) != 0) return std::nullopt;
  std::vector<wchar_t> u = Units(data);
  // The quoted form leaves the final terminator out and the parser adds it back, so data without
  // one can't use that form. Earlier NULs are kept and written as \0.
  if (u.back() != L'\0') return std::nullopt;
  for (wchar_t c : u)
    if (!ValidScalar(c)) return std::nullopt;
  return std::wstring(u.data(), u.size() - 1);
}

// A multi-string that the list form holds exactly: non-empty items, each terminated, then one
// more terminator; or the empty list, a lone terminator.
std::optional<std::vector<std::wstring>> AsList(const std::vector<BYTE>& data) {
  std::optional<std::wstring> all = AsText(data);
  if (!all) return std::nullopt;
  std::vector<std::wstring> items;
  // A lone terminator is the empty list. For "one\0two\0\0", AsText has already removed the last
  // NUL; the one that ends "two" is cut next, and the rest splits into "one" and "two".
  if (all->empty()) return items;
  if (all->back() != L'\0') return std::nullopt;
  std::wstring_view rest(*all);
  rest.remove_suffix(1);
  size_t start = 0;
  for (;;) {
    size_t nul = rest.find(L'\0', start);
    std::wstring_view item = rest.substr(start, nul == std::wstring_view::npos ? std::wstring_view::npos : nul - start);
    // The parser builds lists from terminated items, and two NULs in a row would end the list
    // early for readers. Such data is stored as hex instead.
    if (item.empty()) return std::nullopt;
    items.emplace_back(item);
    if (nul == std::wstring_view::npos) break;
    start = nul + 1;
  }
  return items;
}

std::string HexList(const std::vector<BYTE>& data) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < data.size(); ++i) {
    if (i) out += ',';
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

uint64_t LittleEndian(const std::vector<BYTE>& data) {
  uint64_t v = 0;
  // Goes from the last byte to the first, so the bytes 2a 00 00 00 give 0x2a whatever the byte
  // order of the machine.
  for (size_t i = data.size(); i-- > 0;) v = (v << 8) | data[i];
  return v;
}

// Picks the readable form only when it reproduces the bytes exactly. A mismatch breaks out of the
// switch to the general form, which records the type number as well: a REG_DWORD of three bytes 01
// 02 03 becomes "hex(4):01,02,03".
std::string DataText(const Value& v) {
  char buf[32];
  switch (v.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      if (auto s = AsText(v.data)) return (v.type == REG_EXPAND_SZ ? "expand:" : "") + Quote(*s);
      break;
    case REG_MULTI_SZ:
      if (auto items = AsList(v.data)) {
        std::string out = "multi:";
        for (size_t i = 0; i < items->size(); ++i) out += (i ? "," : "") + Quote((*items)[i]);
        return out;
      }
      break;
    case REG_DWORD:
      if (v.data.size() == 4) {
        std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(LittleEndian(v.data)));
        return buf;
      }
      break;
    case REG_QWORD:
      if (v.data.size() == 8) {
        std::snprintf(buf, sizeof buf, "qword:%016llx", static_cast<unsigned long long>(LittleEndian(v.data)));
        return buf;
      }
      break;
    case REG_BINARY:
      return "hex:" + HexList(v.data);
  }
  std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
  return buf + HexList(v.data);
}

// Writes a key before its subkeys, which follow in folded-name order. A root gets a header only
// when it has values itself, since the parser knows both roots without one.
void WriteKey(std::string& out, const std::string& path, const Key& k, bool isRoot) {
  if (!isRoot || !k.values.empty()) {
    out += "\n[" + path + "]\n";
    for (const Value& v : k.values) out += (v.name.empty() ? std::string("@") : Quote(v.name)) + "=" + DataText(v) + "\n";
  }
  for (const auto& [folded, sub] : k.subkeys) WriteKey(out, path + "\\" + QzText::ToUtf8(sub->name), *sub, false);
}

std::string Serialize(const Store& s) {
  std::string out =
      "REGEDIT4\n"
      "; Talmaris registry. Programs rewrite this file as a whole; edit it only while none of them runs.\n";
  WriteKey(out, "HKEY_CURRENT_USER", s.user, true);
  WriteKey(out, "HKEY_LOCAL_MACHINE", s.machine, true);
  return out;
}

// Fills the two given trees while it reads. A failure can leave them half filled, so the caller
// must clear them when Parse returns false. An empty text, or one with only blank lines and
// comments, is accepted and adds nothing.
class Parser {
 public:
  Parser(Key* user, Key* machine) : user_(user), machine_(machine) {}

  // False with a reason and a line number when the text is not a registry file.
  bool Parse(const std::string& text) {
    if (text.find('\0') != std::string::npos) return Fail(0, "contains NUL bytes");
    // Decoding and encoding again must give the same bytes. Otherwise a later save would silently
    // change the parts that couldn't be decoded.
    if (QzText::ToUtf8(QzText::FromUtf8(text)) != text) return Fail(0, "is not UTF-8");
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
      size_t nl = text.find('\n', start);
      std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      // Accepts files saved with CRLF line ends.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    if (!lines.empty() && lines[0].rfind("\xEF\xBB\xBF", 0) == 0) lines[0].erase(0, 3);
    bool header = false;
    Key* current = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
      int number = static_cast<int>(i + 1);
      std::string line = Trim(lines[i]);
      if (line.empty() || line[0] == ';') continue;
      if (!header) {
        // The marker must be the first line that isn't blank or a comment, so another kind of text
        // file is rejected before anything in it is taken for keys.
        if (line != "REGEDIT4") return Fail(number, "does not start with REGEDIT4");
        header = true;
        continue;
      }
      if (line[0] == '[') {
        // Only the final bracket matters, so a key name may itself contain ']':
        // "[HKEY_CURRENT_USER\a]b]" gives the key "a]b".
        if (line.back() != ']') return Fail(number, "key header without ]");
        current = KeyFor(QzText::FromUtf8(line.substr(1, line.size() - 2)));
        if (!current) return Fail(number, "bad key path");
        continue;
      }
      if (!current) return Fail(number, "value outside a key");
      // Hex lists may continue on the next lines after a trailing backslash.
      while (line.back() == '\\' && line.find("=hex") != std::string::npos && i + 1 < lines.size()) {
        // Joining advances the outer loop's index too, so continuation lines aren't parsed again
        // as values. An error in the joined text is reported with the number of its first line.
        line.pop_back();
        line += Trim(lines[++i]);
      }
      if (!ParseValue(QzText::FromUtf8(line), current)) return Fail(number, "bad value line");
    }
    return true;
  }

  int line() const { return line_; }
  const std::string& reason() const { return reason_; }

 private:
  static std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
  }

  bool Fail(int line, const char* why) {
    line_ = line;
    reason_ = why;
    return false;
  }

  // Creates the keys along the path, so a header may come without its parents' headers, and a
  // repeated header adds to the same key. Only the two stored roots are accepted, and an empty
  // name, as from a doubled or trailing backslash, makes the path invalid.
  Key* KeyFor(const std::wstring& path) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
      size_t bs = path.find(L'\\', start);
      parts.push_back(path.substr(start, bs == std::wstring::npos ? std::wstring::npos : bs - start));
      if (bs == std::wstring::npos) break;
      start = bs + 1;
    }
    Key* k = nullptr;
    std::wstring root = QzWin::FoldUpper(parts[0]);
    if (root == L"HKEY_CURRENT_USER") k = user_;
    else if (root == L"HKEY_LOCAL_MACHINE") k = machine_;
    else return nullptr;
    for (size_t i = 1; i < parts.size(); ++i) {
      if (parts[i].empty()) return nullptr;
      k = k->AddSub(parts[i]);
    }
    return k;
  }

  // A quoted string at text[pos]; pos moves past the closing quote.
  static bool Unquote(const std::wstring& text, size_t& pos, std::wstring* out) {
    if (pos >= text.size() || text[pos] != L'"') return false;
    out->clear();
    for (++pos; pos < text.size(); ++pos) {
      wchar_t c = text[pos];
      if (c == L'"') {
        ++pos;
        return true;
      }
      if (c != L'\\') {
        *out += c;
        continue;
      }
      if (++pos >= text.size()) return false;
      switch (text[pos]) {
        case L'\\': *out += L'\\'; break;
        case L'"': *out += L'"'; break;
        case L'n': *out += L'\n'; break;
        case L'r': *out += L'\r'; break;
        case L't': *out += L'\t'; break;
        case L'0': *out += L'\0'; break;
        // An unknown escape fails the whole file. Keeping it as plain text would change its
        // meaning at the next save.
        default: return false;
      }
    }
    return false;
  }

  static bool HexNumber(std::wstring_view digits, size_t maxDigits, uint64_t* v) {
    // The digit limit is also the overflow check: 8 digits fill 32 bits, 16 fill 64, and 2 fill a
    // byte. Shorter numbers are accepted.
    if (digits.empty() || digits.size() > maxDigits) return false;
    *v = 0;
    for (wchar_t c : digits) {
      int d = (c >= L'0' && c <= L'9') ? c - L'0' : (c >= L'a' && c <= L'f') ? c - L'a' + 10
                                                  : (c >= L'A' && c <= L'F') ? c - L'A' + 10 : -1;
      if (d < 0) return false;
      *v = (*v << 4) | static_cast<uint64_t>(d);
    }
    return true;
  }

  // An empty list is zero bytes. Blanks around items and one trailing comma are allowed, so a list
  // can be joined from continuation lines, but an empty item in the middle is an error: "01,,02"
  // fails.
  static bool HexBytes(std::wstring_view list, std::vector<BYTE>* out) {
    out->clear();
    size_t pos = 0;
    while (pos < list.size()) {
      while (pos < list.size() && (list[pos] == L' ' || list[pos] == L'\t')) ++pos;
      size_t comma = list.find(L',', pos);
      std::wstring_view item = list.substr(pos, comma == std::wstring_view::npos ? std::wstring_view::npos : comma - pos);
      while (!item.empty() && (item.back() == L' ' || item.back() == L'\t')) item.remove_suffix(1);
      uint64_t v;
      if (!HexNumber(item, 2, &v)) return false;
      out->push_back(static_cast<BYTE>(v));
      if (comma == std::wstring_view::npos) break;
      pos = comma + 1;
      if (pos == list.size()) break;  // a trailing comma
    }
    return true;
  }

  static void AppendUnits(std::vector<BYTE>* data, std::wstring_view s) {
    size_t at = data->size();
    data->resize(at + s.size() * sizeof(wchar_t));
    if (!s.empty()) std::memcpy(data->data() + at, s.data(), s.size() * sizeof(wchar_t));
  }

  static bool RestIsBlank(const std::wstring& text, size_t pos) {
    return text.find_first_not_of(L" \t", pos) == std::wstring::npos;
  }

  // The line must not be empty, which Parse ensures. The key is touched only at the end, after
  // name, type and data have all been read.
  static bool ParseValue(const std::wstring& line, Key* key) {
    Value v;
    size_t pos = 0;
    if (line[0] == L'@') {
      pos = 1;
    } else if (!Unquote(line, pos, &v.name)) {
      return false;
    }
    if (pos >= line.size() || line[pos] != L'=') return false;
    std::wstring data = line.substr(pos + 1);
    auto starts = [&](const wchar_t* prefix) { return data.rfind(prefix, 0) == 0; };
    std::wstring s;
    uint64_t n;
    if (starts(L"\"") || starts(L"expand:\"")) {
      v.type = starts(L"\"") ? REG_SZ : REG_EXPAND_SZ;
      // 7 is the length of "expand:", so Unquote starts at the opening quote in both forms.
      size_t p = v.type == REG_SZ ? 0 : 7;
      if (!Unquote(data, p, &s) || !RestIsBlank(data, p)) return false;
      AppendUnits(&v.data, s);
      // The quoted form has no terminator, so it is added here, matching what AsText removed.
      AppendUnits(&v.data, std::wstring_view(L"\0", 1));
    } else if (starts(L"multi:")) {
      v.type = REG_MULTI_SZ;
      size_t p = 6;
      while (p < data.size() && data[p] == L'"') {
        if (!Unquote(data, p, &s)) return false;
        AppendUnits(&v.data, s);
        AppendUnits(&v.data, std::wstring_view(L"\0", 1));
        if (p < data.size() && data[p] == L',') ++p;
        else break;
      }
      if (!RestIsBlank(data, p)) return false;
      // The items already carry their own terminators, and this one closes the list. "one","two"
      // becomes one\0two\0\0, and a bare "multi:" becomes the lone terminator that AsList reads as
      // an empty list.
      AppendUnits(&v.data, std::wstring_view(L"\0", 1));
    } else if (starts(L"dword:")) {
      v.type = REG_DWORD;
      if (!HexNumber(data.substr(6), 8, &n)) return false;
      // Stores the lowest byte first, the order LittleEndian reads: 0000002a gives 2a 00 00 00.
      for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<BYTE>(n >> (8 * i)));
    } else if (starts(L"qword:")) {
      v.type = REG_QWORD;
      if (!HexNumber(data.substr(6), 16, &n)) return false;
      for (int i = 0; i < 8; ++i) v.data.push_back(static_cast<BYTE>(n >> (8 * i)));
    } else if (starts(L"hex:")) {
      v.type = REG_BINARY;
      if (!HexBytes(std::wstring_view(data).substr(4), &v.data)) return false;
    } else if (starts(L"hex(")) {
      size_t close = data.find(L"):");
      // The type number stands between "hex(" and "):" and is itself hexadecimal, so "hex(7):"
      // holds data of type 7. Any 32-bit type is accepted, whether or not it has a name.
      if (close == std::wstring::npos || !HexNumber(std::wstring_view(data).substr(4, close - 4), 8, &n)) return false;
      v.type = static_cast<DWORD>(n);
      if (!HexBytes(std::wstring_view(data).substr(close + 2), &v.data)) return false;
    } else {
      return false;
    }
    // When a name occurs twice in a key, the later line wins but the value keeps its first
    // position.
    if (Value* old = key->FindValue(v.name)) {
      old->type = v.type;
      old->data = std::move(v.data);
    } else {
      key->AddValue(std::move(v));
    }
    return true;
  }

  Key* user_;
  Key* machine_;
  int line_ = 0;
  std::string reason_;
};

// ---------------------------------------------------------------------------------------------
// Keeping the tree in step with the file.

LSTATUS Adopt(Store& s, const std::string& path, std::string text, const FileId& id) {
  s.path = path;
  s.valid = true;
  s.id = id;
  s.user.Clear();
  s.machine.Clear();
  Parser parser(&s.user, &s.machine);
  if (!parser.Parse(text)) {
    // A partly read tree must not be served as the registry. The tree stays valid with its text
    // and identity, so later calls get the error at once and a corrected file is noticed; Reread
    // returns the error too, which keeps a change from being written over the file.
    s.user.Clear();
    s.machine.Clear();
    s.damaged = ERROR_REGISTRY_CORRUPT;
    std::string where = path + (parser.line() ? ":" + std::to_string(parser.line()) : std::string());
    std::fprintf(stderr, "talmaris registry: %s: %s; the file is left as it is\n", where.c_str(),
                 parser.reason().c_str());
    QzControl::Log("registry", "damaged " + where + ": " + parser.reason());
  } else {
    s.damaged = ERROR_SUCCESS;
  }
  s.text = std::move(text);
  return s.damaged;
}

// Before a read: the tree of the current location, reloaded when the file changed.
LSTATUS Refresh(Store& s) {
  std::string path = Location();
  // The usual case costs one stat. The path is compared as well, because the location may have
  // moved since the last call.
  if (s.valid && path == s.path && StatId(path) == s.id) return s.damaged;
  if (s.valid && s.batch.lock && path == s.batch.path) return s.damaged;  // ahead of the file until the batch ends
  std::string text;
  FileId id;
  LSTATUS e = ReadWhole(path, &text, &id);
  if (e != ERROR_SUCCESS) {
    // The old tree must not answer for a file that can't be read, so the next call tries the file
    // again.
    s.valid = false;
    return e;
  }
  return Adopt(s, path, std::move(text), id);
}

// A change: under the file lock, re-read, apply, write the whole file atomically.
// `apply` sets `changed` when there is something to write; it fails only before changing anything.
// Under the file's lock: the tree made the file's as it is now.
LSTATUS Reread(Store& s, const std::string& path, FileId* id) {
  std::string text;
  LSTATUS e = ReadWhole(path, &text, id);
  if (e != ERROR_SUCCESS) {
    s.valid = false;
    return e;
  }
  // Identical bytes mean the tree is still right, so parsing is skipped and only the identity is
  // renewed, for example after a touch or chmod. A damaged text also ends here with its remembered
  // error.
  if (!s.valid || s.path != path || text != s.text) return Adopt(s, path, std::move(text), *id);
  if (s.damaged != ERROR_SUCCESS) return s.damaged;
  s.id = *id;
  return ERROR_SUCCESS;
}

// The callback runs after the tree has been brought up to date, so checks such as whether the key
// still exists belong inside it, not before the call. Work it reports through its flag is saved
// before Mutate returns, or when the batch ends.
template <class Apply>
LSTATUS Mutate(Store& s, Apply&& apply) {
  std::string path = Location();
  // In a batch over this file the tree is the file's (its lock is held): change it, write later.
  if (s.batch.lock && path == s.batch.path) {
    FileId id;
    LSTATUS e = s.valid ? ERROR_SUCCESS : Reread(s, path, &id);
    if (e != ERROR_SUCCESS) return e;
    bool changed = false;
    e = apply(changed);
    if (e == ERROR_SUCCESS && changed) s.batch.dirty = true;
    return e;
  }
  LSTATUS e = MakeParents(path);
  if (e != ERROR_SUCCESS) return e;
  // The batch case has to return before this point: its lock is held through another descriptor,
  // so acquiring it again here would wait on this very process. The destructor releases the lock
  // on each return below.
  FileLock lock;
  if ((e = lock.Acquire(path + ".lock")) != ERROR_SUCCESS) return e;
  FileId id;
  if ((e = Reread(s, path, &id)) != ERROR_SUCCESS) return e;
  bool changed = false;
  // Nothing is written when the callback changed nothing, so setting a value to what it already is
  // leaves the file and its times alone.
  if ((e = apply(changed)) != ERROR_SUCCESS || !changed) return e;
  std::string out = Serialize(s);
  // The same id goes in and comes out; the old permissions are used before the new identity is
  // stored.
  if ((e = WriteAtomically(path, out, id, &id)) != ERROR_SUCCESS) {
    s.valid = false;  // the tree is ahead of the file: start again from the file next time
    return e;
  }
  // Recording our own text and identity keeps the next read from reloading what was just written.
  s.text = std::move(out);
  s.id = id;
  return ERROR_SUCCESS;
}

void BeginBatch(Store& s) {
  // An inner batch just joins the outer one. The depth is counted even if the lock can't be taken
  // below, so each EndBatch still has its matching begin.
  if (s.batch.depth++ > 0) return;
  s.batch.dirty = false;
  s.batch.path = Location();
  if (MakeParents(s.batch.path) != ERROR_SUCCESS) return;
  auto* lock = new FileLock;
  FileId id;
  if (lock->Acquire(s.batch.path + ".lock") != ERROR_SUCCESS || Reread(s, s.batch.path, &id) != ERROR_SUCCESS) {
    delete lock;  // the changes go one by one, each failing as it would have
    return;
  }
  // The file lock outlives the mutex, which is released between calls. Other processes wait until
  // the batch ends, while changes to this file from other threads of this process join it.
  s.batch.lock = lock;
}

LSTATUS EndBatch(Store& s) {
  // An inner end reports success although nothing has been saved yet. Only the outermost one
  // writes and can return a write error.
  if (s.batch.depth == 0 || --s.batch.depth > 0) return ERROR_SUCCESS;
  LSTATUS e = ERROR_SUCCESS;
  if (s.batch.lock && s.batch.dirty) {
    std::string out = Serialize(s);
    FileId id;
    if ((e = WriteAtomically(s.batch.path, out, s.id, &id)) != ERROR_SUCCESS) {
      s.valid = false;  // the tree is ahead of the file: start again from the file next time
    } else {
      s.text = std::move(out);
      s.id = id;
    }
  }
  // Released after the write, so no other process can change the file between the two. Deleting is
  // harmless when the batch never got the lock.
  delete s.batch.lock;  // releases the lock
  s.batch.lock = nullptr;
  s.batch.dirty = false;
  return e;
}

// ---------------------------------------------------------------------------------------------
// Keys, handles and views.

struct Target {
  Root root = Root::User;
  std::vector<std::wstring> path;
};

// A key as callers see it. HKEY_CLASSES_ROOT merges the user's Software\Classes (primary) over
// the machine's (fallback), value by value; the others have no fallback.
struct View {
  Key* primary = nullptr;
  Key* fallback = nullptr;
  // Callers pair this with a test for an empty path: HKEY_CLASSES_ROOT itself counts as present
  // even when neither side has a Software\Classes key.
  bool exists() const { return primary || fallback; }
};

bool IsPredefined(HKEY h, Root* root) {
  if (h == HKEY_CURRENT_USER) *root = Root::User;
  else if (h == HKEY_LOCAL_MACHINE) *root = Root::Machine;
  else if (h == HKEY_CLASSES_ROOT) *root = Root::Classes;
  else return false;
  return true;
}

// Translates generic rights into registry ones once, when the handle is made, so FromHandle can
// compare bits directly. The original bits stay set.
REGSAM Normalize(REGSAM sam) {
  if (sam & (MAXIMUM_ALLOWED | GENERIC_ALL)) sam |= KEY_ALL_ACCESS;
  if (sam & GENERIC_READ) sam |= KEY_READ;
  if (sam & GENERIC_WRITE) sam |= KEY_WRITE;
  if (sam & GENERIC_EXECUTE) sam |= KEY_EXECUTE;
  return sam;
}

// Predefined roots pass without a rights check. For other handles, all the needed bits must have
// been asked for at opening; a need of 0 only checks that the handle exists. Whether its key still
// exists is for the caller to find out.
LSTATUS FromHandle(Store& s, HKEY h, REGSAM need, Target* t) {
  Root root;
  if (IsPredefined(h, &root)) {
    *t = Target{root, {}};
    return ERROR_SUCCESS;
  }
  auto it = s.handles.find(reinterpret_cast<uintptr_t>(h));
  if (it == s.handles.end()) return ERROR_INVALID_HANDLE;
  if ((it->second.access & need) != need) return ERROR_ACCESS_DENIED;
  *t = Target{it->second.root, it->second.path};
  return ERROR_SUCCESS;
}

// "a\b\c" into its names. One trailing separator is allowed; empty names are not.
LSTATUS SplitSubKey(LPCWSTR sub, std::vector<std::wstring>* parts) {
  if (!sub) return ERROR_SUCCESS;
  std::wstring_view v(sub);
  if (!v.empty() && v.back() == L'\\') v.remove_suffix(1);
  // Null, "" and a lone separator all mean the key itself and add no names. "a\b\" gives "a" and
  // "b", while "\a" and "a\\b" with a doubled separator contain an empty name and fail.
  if (v.empty()) return ERROR_SUCCESS;
  size_t start = 0;
  for (;;) {
    size_t bs = v.find(L'\\', start);
    std::wstring_view name = v.substr(start, bs == std::wstring_view::npos ? std::wstring_view::npos : bs - start);
    if (name.empty()) return ERROR_BAD_PATHNAME;
    if (!ValidName(name)) return ERROR_NO_UNICODE_TRANSLATION;
    // Key names stand unescaped in the file's headers, so a line break in one would split the
    // header and make the file unreadable.
    if (name.find_first_of(L"\r\n") != std::wstring_view::npos) return ERROR_INVALID_PARAMETER;
    parts->emplace_back(name);
    if (bs == std::wstring_view::npos) break;
    start = bs + 1;
  }
  return ERROR_SUCCESS;
}

// An empty path gives the starting key. Null is passed through, so Resolve can walk on from a
// Software\Classes key that doesn't exist.
Key* Walk(Key* k, const std::vector<std::wstring>& path) {
  for (const std::wstring& n : path) {
    if (!k) return nullptr;
    k = k->Sub(n);
  }
  return k;
}

const std::vector<std::wstring>& ClassesPath() {
  static const std::vector<std::wstring> p{L"Software", L"Classes"};
  return p;
}

View Resolve(Store& s, const Target& t) {
  switch (t.root) {
    case Root::User: return View{Walk(&s.user, t.path), nullptr};
    case Root::Machine: return View{Walk(&s.machine, t.path), nullptr};
    case Root::Classes:
      // Each side is walked on its own, so a key may exist on one side, both or neither.
      return View{Walk(Walk(&s.user, ClassesPath()), t.path), Walk(Walk(&s.machine, ClassesPath()), t.path)};
  }
  return View{};
}

// The key that a write through this view changes: writes to HKEY_CLASSES_ROOT go to the user's
// Software\Classes, created on the way when only the machine has the key.
Key* Writable(Store& s, const Target& t, bool* created) {
  Key* k = t.root == Root::Machine ? &s.machine : &s.user;
  std::vector<std::wstring> path = t.path;
  // Putting Software\Classes in front turns a classes path into a stored one: ".txt" becomes
  // Software\Classes\.txt under the user's root.
  if (t.root == Root::Classes) path.insert(path.begin(), ClassesPath().begin(), ClassesPath().end());
  for (const std::wstring& n : path) {
    Key* next = k->Sub(n);
    if (!next) {
      next = k->AddSub(n);
      *created = true;
    }
    k = next;
  }
  return k;
}

// The stored (HKEY_CURRENT_USER / HKEY_LOCAL_MACHINE) path of a target, for the log.
std::string StoredPath(const Target& t, bool machineSide = false) {
  std::wstring p = t.root == Root::Machine || machineSide ? L"HKEY_LOCAL_MACHINE" : L"HKEY_CURRENT_USER";
  if (t.root == Root::Classes) p += L"\\Software\\Classes";
  for (const std::wstring& n : t.path) p += L"\\" + n;
  return QzText::ToUtf8(p);
}

std::string LoggedName(const std::wstring& name) { return name.empty() ? "@" : Quote(name); }

// Numbers only grow, so a closed handle's number isn't given to another key and using it
// afterwards fails as invalid. The first one is 0x1000, the next 0x1004.
HKEY NewHandle(Store& s, const Target& t, REGSAM sam) {
  uintptr_t h = s.nextHandle;
  s.nextHandle += 4;
  s.handles[h] = OpenKey{t.root, t.path, Normalize(sam)};
  return reinterpret_cast<HKEY>(h);
}

const Value* ReadValue(const View& v, std::wstring_view name) {
  if (v.primary)
    if (const Value* found = v.primary->FindValue(name)) return found;
  return v.fallback ? v.fallback->FindValue(name) : nullptr;
}

// The user's values come first, in the order they were set, then the machine's that the user's
// don't hide. EnumValue's index counts in this list. The pointers lead into the tree and must not
// outlive the current call.
std::vector<const Value*> MergedValues(const View& v) {
  std::vector<const Value*> out;
  if (v.primary)
    for (const Value& x : v.primary->values) out.push_back(&x);
  if (v.fallback)
    for (const Value& x : v.fallback->values)
      if (!v.primary || !v.primary->FindValue(x.name)) out.push_back(&x);
  return out;
}

// The map sorts and merges by folded name. The user's side is entered second, so for a key on both
// sides its spelling replaces the machine's.
std::vector<const std::wstring*> MergedSubkeys(const View& v) {
  std::map<std::wstring, const std::wstring*> names;
  if (v.fallback)
    for (const auto& [folded, k] : v.fallback->subkeys) names[folded] = &k->name;
  if (v.primary)
    for (const auto& [folded, k] : v.primary->subkeys) names[folded] = &k->name;
  std::vector<const std::wstring*> out;
  for (const auto& [folded, name] : names) out.push_back(name);
  return out;
}

// Keys have no times of their own, so each reports the file's. Unix time 0 becomes
// 116444736000000000 units, split into two 32-bit halves; without a file the result is zero.
FILETIME LastWriteTime(const Store& s) {
  FILETIME ft{0, 0};
  if (!s.id.exists) return ft;
  // 100 ns units since 1601-01-01.
  uint64_t t = (static_cast<uint64_t>(s.id.mtime.tv_sec) + 11644473600ull) * 10000000ull +
               static_cast<uint64_t>(s.id.mtime.tv_nsec) / 100;
  ft.dwLowDateTime = static_cast<DWORD>(t);
  ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return ft;
}

bool Faulted(const char* point, LSTATUS* code) {
  int32_t c = 0;
  if (!QzControl::ShouldFail(point, &c)) return false;
  *code = c;
  return true;
}

// Copies a value out as RegQueryValueExW does.
LSTATUS CopyData(const std::vector<BYTE>& data, LPBYTE out, LPDWORD size) {
  DWORD need = static_cast<DWORD>(data.size());
  // Without a size there is nowhere to report or copy to. Callers have already refused a buffer
  // that comes without its size.
  if (!size) return ERROR_SUCCESS;
  if (!out) {
    *size = need;
    return ERROR_SUCCESS;
  }
  // The needed size is reported and the buffer left as it was: a 12-byte value with room for 8
  // sets the size to 12 and copies nothing.
  if (*size < need) {
    *size = need;
    return ERROR_MORE_DATA;
  }
  if (need) std::memcpy(out, data.data(), need);
  *size = need;
  return ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// The operations, under the store's mutex.

LSTATUS CreateKey(Store& s, HKEY parent, LPCWSTR sub, REGSAM sam, PHKEY result, LPDWORD disposition) {
  std::vector<std::wstring> parts;
  LSTATUS e = SplitSubKey(sub, &parts);
  if (e != ERROR_SUCCESS) return e;
  Target base;
  if ((e = FromHandle(s, parent, 0, &base)) != ERROR_SUCCESS) return e;
  // The first lookup separates a bad handle from a good one; this one only asks about the right to
  // create. Its lack matters only if the key turns out to be missing, so opening an existing key
  // through such a handle still works.
  bool mayCreate = FromHandle(s, parent, KEY_CREATE_SUB_KEY, &base) == ERROR_SUCCESS;
  Target full = base;
  full.path.insert(full.path.end(), parts.begin(), parts.end());
  DWORD how = REG_OPENED_EXISTING_KEY;
  e = Mutate(s, [&](bool& changed) -> LSTATUS {
    // Checked under the file lock, after the reload. Otherwise creating a subkey would bring back
    // a parent that another process has deleted.
    if (!Resolve(s, base).exists() && !base.path.empty()) return ERROR_KEY_DELETED;
    if (Resolve(s, full).exists()) return ERROR_SUCCESS;
    if (!mayCreate) return ERROR_ACCESS_DENIED;
    Writable(s, full, &changed);
    how = REG_CREATED_NEW_KEY;
    QzControl::Log("registry", "create " + StoredPath(full));
    return ERROR_SUCCESS;
  });
  if (e != ERROR_SUCCESS) return e;
  *result = NewHandle(s, full, sam);
  if (disposition) *disposition = how;
  return ERROR_SUCCESS;
}

// The requested rights are stored with the handle, not checked against anything here; later
// operations test them. Refresh has to come before both existence checks, so that they see the
// same tree.
LSTATUS OpenKeyImpl(Store& s, HKEY parent, LPCWSTR sub, REGSAM sam, PHKEY result) {
  std::vector<std::wstring> parts;
  LSTATUS e = SplitSubKey(sub, &parts);
  if (e != ERROR_SUCCESS) return e;
  Target t;
  if ((e = FromHandle(s, parent, 0, &t)) != ERROR_SUCCESS) return e;
  if ((e = Refresh(s)) != ERROR_SUCCESS) return e;
  bool parentGone = !t.path.empty() && !Resolve(s, t).exists();
  t.path.insert(t.path.end(), parts.begin(), parts.end());
  // Separates a handle whose own key has been deleted from a subkey that was never there. An empty
  // path is a root and opens even with nothing stored in it.
  if (!t.path.empty() && !Resolve(s, t).exists()) return parentGone ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
  *result = NewHandle(s, t, sam);
  return ERROR_SUCCESS;
}

LSTATUS SetValue(Store& s, HKEY h, LPCWSTR name, DWORD type, const BYTE* data, DWORD size) {
  if (!data && size) return ERROR_NOACCESS;
  std::wstring n = name ? name : L"";
  if (!ValidName(n)) return ERROR_NO_UNICODE_TRANSLATION;
  Target t;
  LSTATUS e = FromHandle(s, h, KEY_SET_VALUE, &t);
  if (e != ERROR_SUCCESS) return e;
  // Copied before Mutate so that the callback can move the bytes into the tree.
  std::vector<BYTE> bytes(data, data + size);
  return Mutate(s, [&](bool& changed) -> LSTATUS {
    if (!Resolve(s, t).exists() && !t.path.empty()) return ERROR_KEY_DELETED;
    // Through HKEY_CLASSES_ROOT this may create the user's key when only the machine has one. The
    // new value then hides the machine's, which stays as it was.
    Key* k = Writable(s, t, &changed);
    Value* v = k->FindValue(n);
    if (!v) {
      k->AddValue(Value{n, type, std::move(bytes), {}});
      changed = true;
    } else if (v->type != type || v->data != bytes) {
      // Updating in place keeps the value's position in the enumeration.
      v->type = type;
      v->data = std::move(bytes);
      changed = true;
    }
    QzControl::Log("registry", "set " + StoredPath(t) + " " + LoggedName(n));
    return ERROR_SUCCESS;
  });
}

LSTATUS QueryValue(Store& s, HKEY h, LPCWSTR name, LPDWORD type, LPBYTE data, LPDWORD size) {
  // The data is returned exactly as stored, so a string saved without a terminator comes back
  // without one; GetValue is the variant that repairs this.
  if (data && !size) return ERROR_INVALID_PARAMETER;
  Target t;
  LSTATUS e = FromHandle(s, h, KEY_QUERY_VALUE, &t);
  if (e != ERROR_SUCCESS) return e;
  if ((e = Refresh(s)) != ERROR_SUCCESS) return e;
  View view = Resolve(s, t);
  if (!view.exists() && !t.path.empty()) return ERROR_KEY_DELETED;
  const Value* v = ReadValue(view, name ? name : L"");
  if (!v) return ERROR_FILE_NOT_FOUND;
  if (type) *type = v->type;
  return CopyData(v->data, data, size);
}

DWORD TypeFlag(DWORD type) {
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    // A type without a flag matches no restriction, so GetValue answers ERROR_UNSUPPORTED_TYPE for
    // it.
    default: return 0;
  }
}

// Strings come out of RegGetValueW terminated (multi-strings twice), whatever was stored.
void Terminate(DWORD type, std::vector<BYTE>* data) {
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return;
  // Rounds up to whole characters with zero bytes: with 4-byte characters, 5 bytes become 8.
  data->resize((data->size() + sizeof(wchar_t) - 1) / sizeof(wchar_t) * sizeof(wchar_t), 0);
  std::vector<wchar_t> u = Units(*data);
  // Counts the NULs already at the end and adds only those lacking. A multi-string ending in one
  // NUL gets a second, and empty data gets two; a plain string that is already terminated is
  // unchanged.
  size_t want = type == REG_MULTI_SZ ? 2 : 1;
  size_t have = 0;
  while (have < want && have < u.size() && u[u.size() - 1 - have] == L'\0') ++have;
  if (type == REG_MULTI_SZ && u.size() == 1 && have == 1) want = 1;  // the empty list
  data->resize(data->size() + (want - have) * sizeof(wchar_t), 0);
}

LSTATUS GetValue(Store& s, HKEY h, LPCWSTR sub, LPCWSTR name, DWORD flags, LPDWORD typeOut, PVOID out,
                 LPDWORD size) {
  DWORD restrict = flags & RRF_RT_ANY;
  const DWORD known = RRF_RT_ANY | RRF_WOW64_MASK | RRF_NOEXPAND | RRF_ZEROONFAILURE;
  if (!restrict || (flags & ~known) || (out && !size)) return ERROR_INVALID_PARAMETER;
  // Without RRF_NOEXPAND an expandable string comes out as REG_SZ, so asking for REG_EXPAND_SZ
  // could not be met. RRF_RT_ANY is exempt because it includes that bit without asking for the
  // type in particular.
  if (restrict != RRF_RT_ANY && (restrict & RRF_RT_REG_EXPAND_SZ) && !(flags & RRF_NOEXPAND))
    return ERROR_INVALID_PARAMETER;
  std::vector<std::wstring> parts;
  LSTATUS e = SplitSubKey(sub, &parts);
  if (e != ERROR_SUCCESS) return e;
  Target t;
  // With a subkey the handle only serves as a starting point, so the right to query is needed only
  // when the value is in the handle's own key.
  if ((e = FromHandle(s, h, parts.empty() ? KEY_QUERY_VALUE : 0, &t)) != ERROR_SUCCESS) return e;
  if ((e = Refresh(s)) != ERROR_SUCCESS) return e;
  bool parentGone = !t.path.empty() && !Resolve(s, t).exists();
  t.path.insert(t.path.end(), parts.begin(), parts.end());
  View view = Resolve(s, t);
  if (!view.exists() && !t.path.empty()) return parentGone ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
  const Value* v = ReadValue(view, name ? name : L"");
  if (!v) return ERROR_FILE_NOT_FOUND;
  DWORD type = v->type;
  std::vector<BYTE> data = v->data;
  if (type == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) {
    std::vector<wchar_t> u = Units(data);
    std::wstring text(u.data(), u.size());
    // Stored data may have several terminators or text after one; expansion covers only the part
    // before the first.
    if (size_t nul = text.find(L'\0'); nul != std::wstring::npos) text.resize(nul);
    std::wstring expanded = QzWin::ExpandEnvironment(text);
    // The extra character takes in the terminator that c_str guarantees. The size reported later
    // is therefore that of the expanded text, not of the stored one.
    data.assign(reinterpret_cast<const BYTE*>(expanded.c_str()),
                reinterpret_cast<const BYTE*>(expanded.c_str() + expanded.size() + 1));
    type = REG_SZ;
  }
  // Runs after expansion, so an expanded string passes a restriction to REG_SZ.
  if (!(TypeFlag(type) & restrict)) return ERROR_UNSUPPORTED_TYPE;
  if (restrict != RRF_RT_ANY) {
    bool dword = restrict & RRF_RT_REG_DWORD, qword = restrict & RRF_RT_REG_QWORD;
    if ((type == REG_DWORD && data.size() != 4) || (type == REG_QWORD && data.size() != 8))
      return ERROR_DATATYPE_MISMATCH;
    if (type == REG_BINARY && (dword || qword)) {
      // RRF_RT_DWORD / RRF_RT_QWORD accept binary data of the integer's size only.
      bool fits = (dword && data.size() == 4) || (qword && data.size() == 8);
      if (!fits) return ERROR_DATATYPE_MISMATCH;
    }
  }
  // Works on the local copy, so the stored value stays as it is, and comes before CopyData so that
  // the reported size includes any terminator added.
  Terminate(type, &data);
  if (typeOut) *typeOut = type;
  return CopyData(data, static_cast<LPBYTE>(out), size);
}

LSTATUS DeleteKey(Store& s, HKEY h, LPCWSTR sub) {
  if (!sub) return ERROR_INVALID_PARAMETER;
  std::vector<std::wstring> parts;
  LSTATUS e = SplitSubKey(sub, &parts);
  if (e != ERROR_SUCCESS) return e;
  Target t;
  // An empty subkey deletes the handle's own key and needs the DELETE right on it; a named subkey
  // needs no right on the handle.
  if ((e = FromHandle(s, h, parts.empty() ? DELETE : 0, &t)) != ERROR_SUCCESS) return e;
  t.path.insert(t.path.end(), parts.begin(), parts.end());
  if (t.path.empty()) return ERROR_ACCESS_DENIED;  // a root
  return Mutate(s, [&](bool& changed) -> LSTATUS {
    View view = Resolve(s, t);
    if (!view.exists()) return ERROR_FILE_NOT_FOUND;
    // The test uses the merged view, so through HKEY_CLASSES_ROOT a subkey on either side blocks
    // the deletion. Values don't block it and go with the key.
    if (!MergedSubkeys(view).empty()) return ERROR_ACCESS_DENIED;
    Target parent = t;
    parent.path.pop_back();
    View up = Resolve(s, parent);
    // Through HKEY_CLASSES_ROOT the user's key goes first; the machine's only when the user has none.
    bool machineSide = !view.primary;
    Key* from = machineSide ? up.fallback : up.primary;  // a key's parent exists on the key's side
    if (!from) return ERROR_FILE_NOT_FOUND;
    // Frees the key, so the view's pointers are dead from here on. Handles still open on it keep
    // their path and later get an error when it no longer resolves.
    from->subkeys.erase(QzWin::FoldUpper(t.path.back()));
    changed = true;
    QzControl::Log("registry", "delete-key " + StoredPath(t, machineSide));
    return ERROR_SUCCESS;
  });
}

LSTATUS DeleteValue(Store& s, HKEY h, LPCWSTR name) {
  Target t;
  LSTATUS e = FromHandle(s, h, KEY_SET_VALUE, &t);
  if (e != ERROR_SUCCESS) return e;
  std::wstring n = name ? name : L"";
  return Mutate(s, [&](bool& changed) -> LSTATUS {
    View view = Resolve(s, t);
    if (!view.exists() && !t.path.empty()) return ERROR_KEY_DELETED;
    bool machineSide = false;
    bool removed = view.primary && view.primary->RemoveValue(n);
    // The machine's value is removed only if the user's side had none. When both have it, the
    // first call removes the user's, which uncovers the machine's, and a second call removes that
    // one.
    if (!removed && view.fallback) removed = machineSide = view.fallback->RemoveValue(n);
    if (!removed) return ERROR_FILE_NOT_FOUND;
    changed = true;
    QzControl::Log("registry", "delete-value " + StoredPath(t, machineSide) + " " + LoggedName(n));
    return ERROR_SUCCESS;
  });
}

LSTATUS EnumKey(Store& s, HKEY h, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved, LPWSTR cls,
                LPDWORD clsChars, PFILETIME written) {
  if (!name || !nameChars || reserved || (cls && !clsChars)) return ERROR_INVALID_PARAMETER;
  Target t;
  LSTATUS e = FromHandle(s, h, KEY_ENUMERATE_SUB_KEYS, &t);
  if (e != ERROR_SUCCESS) return e;
  if ((e = Refresh(s)) != ERROR_SUCCESS) return e;
  View view = Resolve(s, t);
  if (!view.exists() && !t.path.empty()) return ERROR_KEY_DELETED;
  // The list is built again for each index, so deleting keys while counting upwards skips some:
  // after index 0 is deleted, the old second key is at 0. Deleting from the last index down avoids
  // this.
  std::vector<const std::wstring*> names = MergedSubkeys(view);
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  const std::wstring& n = *names[index];
  // The caller's size must include the terminator, but the count handed back on success doesn't:
  // "abc" needs 4 and returns 3. On failure the count isn't changed.
  if (n.size() + 1 > *nameChars) return ERROR_MORE_DATA;
  std::wmemcpy(name, n.c_str(), n.size() + 1);
  *nameChars = static_cast<DWORD>(n.size());
  if (clsChars) {
    if (cls && *clsChars) cls[0] = L'\0';
    *clsChars = 0;
  }
  if (written) *written = LastWriteTime(s);
  return ERROR_SUCCESS;
}

LSTATUS EnumValue(Store& s, HKEY h, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved, LPDWORD type,
                  LPBYTE data, LPDWORD size) {
  if (!name || !nameChars || reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
  Target t;
  LSTATUS e = FromHandle(s, h, KEY_QUERY_VALUE, &t);
  if (e != ERROR_SUCCESS) return e;
  if ((e = Refresh(s)) != ERROR_SUCCESS) return e;
  View view = Resolve(s, t);
  if (!view.exists() && !t.path.empty()) return ERROR_KEY_DELETED;
  std::vector<const Value*> values = MergedValues(view);
  if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& v = *values[index];
  if (v.name.size() + 1 > *nameChars) return ERROR_MORE_DATA;
  std::wmemcpy(name, v.name.c_str(), v.name.size() + 1);
  *nameChars = static_cast<DWORD>(v.name.size());
  if (type) *type = v.type;
  // The name and type are already written when this reports that the data buffer is too small.
  return CopyData(v.data, data, size);
}

// The old entry points hand back the caller's own handle when there is no subkey.
LSTATUS SameHandle(HKEY hKey, PHKEY phkResult) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> g(s.mutex);
  Target t;
  LSTATUS e = FromHandle(s, hKey, 0, &t);
  // No new handle is made, so closing the result closes the caller's handle too, unless it is a
  // predefined root.
  if (e == ERROR_SUCCESS) *phkResult = hKey;
  return e;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

LSTATUS QzWin::ReadRegistryString(HKEY root, std::wstring_view subKey, const wchar_t* valueName, std::wstring* out) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> g(s.mutex);
  std::wstring sub(subKey);
  DWORD size = 0;
  // The first call asks for the size, the second fetches the data, both under one hold of the
  // mutex. Since GetValue terminates strings, the size covers at least one character. Expandable
  // strings arrive expanded, as RRF_RT_REG_SZ without RRF_NOEXPAND asks.
  LSTATUS e = GetValue(s, root, sub.c_str(), valueName, RRF_RT_REG_SZ, nullptr, nullptr, &size);
  if (e != ERROR_SUCCESS) return e;
  std::vector<BYTE> data(size);
  if ((e = GetValue(s, root, sub.c_str(), valueName, RRF_RT_REG_SZ, nullptr, data.data(), &size)) != ERROR_SUCCESS)
    return e;
  std::vector<wchar_t> u = Units(data);
  out->assign(u.data(), u.size());
  if (size_t nul = out->find(L'\0'); nul != std::wstring::npos) out->resize(nul);
  return ERROR_SUCCESS;
}

extern "C" {

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD dwOptions, REGSAM samDesired,
                        const LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  LSTATUS code;
  // Injected failures come before the argument checks and before the lock, so they touch neither
  // the outputs nor the store.
  if (Faulted("RegCreateKeyExW", &code)) return code;
  if (!phkResult || !lpSubKey) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  // Volatile keys would have to vanish at restart, which a tree saved to a file doesn't offer, so
  // they get their own error. Other unknown options are invalid.
  if (dwOptions & ~REG_OPTION_OPEN_LINK) return dwOptions & REG_OPTION_VOLATILE ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER;
  Store& s = TheStore();
  std::lock_guard<std::mutex> g(s.mutex);
  return CreateKey(s, hKey, lpSubKey, samDesired, phkResult, lpdwDisposition);
}

LSTATUS RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  if (!lpSubKey || !*lpSubKey) return SameHandle(hKey, phkResult);
  // Delegates without taking the mutex, which RegCreateKeyExW locks itself.
  return RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, nullptr, phkResult,
                         nullptr);
}

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  LSTATUS code;
  if (Faulted("RegOpenKeyExW", &code)) return code;
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  if (ulOptions & ~REG_OPTION_OPEN_LINK) return ERROR_INVALID_PARAMETER;
  Store& s = TheStore();
  std::lock_guard<std::mutex> g(s.mutex);
  return OpenKeyImpl(s, hKey, lpSubKey, samDesired, phkResult);
}

LSTATUS RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  if (!lpSubKey || !*lpSubKey) return SameHandle(hKey, phkResult);
  return RegOpenKeyExW(hKey, lpSubKey, 0, MAXIMUM_ALLOWED, phkResult);
}

QzRegistryBatch::QzRegistryBatch() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> g(s.mutex);
  // Failure to take the file isn't reported here; it shows in the result of each single change.
  BeginBatch(s);
}

QzRegistryBatch::~QzRegistryBatch() { Commit(); }

LSTATUS QzRegistryBatch::Commit() {
  if (!open_) return ERROR_SUCCESS;
  // Cleared first, so the destructor's Commit after an explicit one does nothing and the depth
  // isn't lowered twice. A write error reaches the caller only through an explicit Commit, since
  // the destructor drops the result.
  open_ = false;
  Store& s = TheStore();
  std::lock_guard<std::mutex> g(s.mutex);
  return EndBatch(s);
}

LSTATUS RegCloseKey(HKEY hKey) {
  Root root;
  if (IsPredefined(hKey, &root)) return ERROR_SUCCESS;
  Store& s = TheStore();
  std::lock_guard<std::mutex> g(s.mutex);
  // Only the table entry goes; the key stays in the tree. Closing the same handle twice gives
  // ERROR_INVALID_HANDLE.
  return s.handles.erase(reinterpret_cast<uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  LSTATUS code;
  if (Faulted("RegSetValueExW", &code)) return code;
  Store& s = TheStore();
  std::lock_guard<std::mutex> g(s.mutex);
  return SetValue(s, hKey, lpValueName, dwType, lpData, cbData);
}

LSTATUS RegSetValueW(HKEY hKey, LPCWSTR lpSubKey, DWORD dwType, LPCWSTR lpData, DWORD) {
  if (dwType != REG_SZ || !lpData) return ERROR_INVALID_PARAMETER;
  HKEY key = hKey;
  bool opened = lpSubKey && *lpSubKey;
  if (opened) {
    // Each of the calls here locks the mutex by itself, so none may be held around them. Outside a
    // batch a new key and its value are two separate writes, and other threads can run in between.
    LSTATUS e = RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (e != ERROR_SUCCESS) return e;
  }
  // The length comes from the text, not from the caller's count, and includes the terminator: "ab"
  // is 3 characters, 12 bytes when wchar_t has 4.
  LSTATUS e = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpData),
                             static_cast<DWORD>((std::wcslen(lpData) + 1) * sizeof(wchar_t)));
  if (opened) RegCloseKey(key);
  return e;
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData) {
  LSTATUS code;
  if (Faulted("RegQueryValueExW", &code)) return code;
  if (lpReserved) return ERROR_INVALID_PARAMETER;
  Store& s = TheStore();
  std::lock_guard<std::mutex> g(s.mutex);
  return QueryValue(s, hKey, lpValueName, lpType, lpData, lpcbData);
}

LSTATUS RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType, PVOID pvData,
                     LPDWORD pcbData) {
  LSTATUS code;
  if (Faulted("RegGetValueW", &code)) return code;
  // Saved now because GetValue may overwrite it with the size needed. If 20 bytes are needed and 8
  // were given, the zeroing below must clear 8, not 20.
  DWORD given = pcbData ? *pcbData : 0;
  LSTATUS e;
  {
    Store& s = TheStore();
    std::lock_guard<std::mutex> g(s.mutex);
    e = GetValue(s, hkey, lpSubKey, lpValue, dwFlags, pdwType, pvData, pcbData);
  }
  if (e != ERROR_SUCCESS && (dwFlags & RRF_ZEROONFAILURE) && pvData && given) std::memset(pvData, 0, given);
  return e;
}

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  LSTATUS code;
  if (Faulted("RegDeleteKeyW", &code)) return code;
  Store& s = TheStore();
  std::lock_guard<std::mutex> g(s.mutex);
  return DeleteKey(s, hKey, lpSubKey);
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  LSTATUS code;
  if (Faulted("RegDeleteValueW", &code)) return code;
  Store& s = TheStore();
  std::lock_guard<std::mutex> g(s.mutex);
  return DeleteValue(s, hKey, lpValueName);
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                      LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  LSTATUS code;
  if (Faulted("RegEnumKeyExW", &code)) return code;
  Store& s = TheStore();
  std::lock_guard<std::mutex> g(s.mutex);
  return EnumKey(s, hKey, dwIndex, lpName, lpcchName, lpReserved, lpClass, lpcchClass, lpftLastWriteTime);
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  LSTATUS code;
  if (Faulted("RegEnumValueW", &code)) return code;
  Store& s = TheStore();
  std::lock_guard<std::mutex> g(s.mutex);
  return EnumValue(s, hKey, dwIndex, lpValueName, lpcchValueName, lpReserved, lpType, lpData, lpcbData);
}

}  // extern "C"
