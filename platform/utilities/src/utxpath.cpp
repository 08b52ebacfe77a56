/*
 * Splits document names into a file path and an optional representation in a final "<...>", and
 * dispatches external file resolution. The path queries go through SplitInputPath, which trims
 * blanks and quotes and cuts the representation off, so existence and extension are judged on the
 * bare file. Resolvers built with apiEvents join a list that ResolveReference asks in order of
 * construction. Separately, one resolver can be registered as the current one. Neither place owns
 * its resolvers, so the destructor removes the object from both.
 */
#include "utxpath.h"

#include <sys/stat.h>

#include <algorithm>
#include <cwctype>

#include "qzcontrol.h"
#include "qztext.h"

namespace {
UTxExternalFileResolver* g_resolver = nullptr;  // main thread only


// Loops because removing a pair of quotes may expose more blanks or another pair. A single
// unmatched quote is kept, as a pair needs at least 2 characters.
std::wstring Trimmed(const std::wstring& text) {
  size_t begin = 0, end = text.size();
  for (;;) {
    while (begin < end && (text[begin] == L' ' || text[begin] == L'\t')) ++begin;
    while (end > begin && (text[end - 1] == L' ' || text[end - 1] == L'\t')) --end;
    if (end - begin >= 2 && text[begin] == L'"' && text[end - 1] == L'"') {
      ++begin;
      --end;
      continue;
    }
    return text.substr(begin, end - begin);
  }
}

// Where the representation part of a name begins: a final "<...>" after the last separator.
size_t RepStart(const std::wstring& name) {
  if (name.empty() || name.back() != L'>') return std::wstring::npos;
  size_t open = name.find_last_of(L'<');
  // A name that starts with "<" has no file part, so it is not treated as having a representation.
  if (open == std::wstring::npos || open == 0) return std::wstring::npos;
  size_t slash = name.find_last_of(L"\\/");
  if (slash != std::wstring::npos && slash > open) return std::wstring::npos;
  return open;
}

}  // namespace

bool UTxPath::HasRep() const { return RepStart(Trimmed(m_path)) != std::wstring::npos; }

std::wstring UTxPath::RepName() const {
  const std::wstring name = Trimmed(m_path);
  size_t open = RepStart(name);
  // The 2 drops both brackets: "a.zpf<Rep>" has 10 characters with "<" at 5, so 10 - 5 - 2 = 3
  // characters from index 6 give "Rep".
  return open == std::wstring::npos ? std::wstring() : name.substr(open + 1, name.size() - open - 2);
}

void UTxPath::SetRep(const std::wstring& rep) {
  // The old representation is cut off first, so setting a new one replaces it instead of adding a
  // second. An empty rep leaves the bare file path.
  std::wstring file = PhysicalDocPath();
  m_path = rep.empty() ? file : file + L"<" + rep + L">";
}

std::wstring UTxPath::PhysicalDocPath() const { return SplitInputPath(m_path); }

namespace {
// Whether the path names an existing folder (folder) or regular file.
bool PathIs(const std::wstring& path, bool folder) {
  if (path.empty()) return false;
#ifdef _WIN32
  struct _stat64 info;
  return _wstat64(path.c_str(), &info) == 0 && (info.st_mode & (folder ? _S_IFDIR : _S_IFREG));
#else
  // Stored paths may use backslashes, which are ordinary characters to stat here, so a copy is
  // converted to slashes.
  std::wstring native = path;
  for (wchar_t& c : native)
    if (c == L'\\') c = L'/';
  struct stat info;
  return ::stat(QzText::ToUtf8(native).c_str(), &info) == 0 && (folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode));
#endif
}
}  // namespace

bool UTxPath::FileExists() const { return PathIs(PhysicalDocPath(), false); }

bool UTxPath::FolderExists(const std::wstring& path) { return PathIs(path, true); }

std::wstring UTxPath::FileNameNoExt() const {
  std::wstring file = PhysicalDocPath();
  size_t slash = file.find_last_of(L"\\/");
  // The folder goes first, so a dot in a folder name cannot pass for the extension.
  // "C:\v1.2\gear.b.zpf" gives "gear.b".
  if (slash != std::wstring::npos) file = file.substr(slash + 1);
  size_t dot = file.find_last_of(L'.');
  return dot == std::wstring::npos ? file : file.substr(0, dot);
}

std::wstring UTxPath::SplitInputPath(const std::wstring& fullName) {
  std::wstring name = Trimmed(fullName);
  size_t open = RepStart(name);
  // Trims a second time because quotes may enclose only the file part: in "a.zpf"<Rep> the outer
  // trim sees no closing quote, and they come off here.
  return open == std::wstring::npos ? name : Trimmed(name.substr(0, open));
}

bool UTxPath::FileNameIsTalmarisDocument(const std::wstring& path) {
  const std::wstring file = SplitInputPath(path);
  size_t dot = file.find_last_of(L'.');
  size_t slash = file.find_last_of(L"\\/");
  // A last dot before the last separator belongs to a folder, as in "C:\v1.2\gear", so the file
  // has no extension.
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return false;
  std::wstring ext = file.substr(dot);
  for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return ext == L".zpf" || ext == L".zaf" || ext == L".zdf" || ext == L".zxf";
}

const UTxPathLocation& UTxPathLocation::EmptyPathLoc() {
  static const UTxPathLocation empty;
  return empty;
}

bool UTxPath::IsKindOf(const UTxPathLocation& location, int pathType) { return location.Path().PathType() == pathType; }

void UTxPathLocation::ResolvedFrom(UTxPathLocation& out, const UTxPathLocation& location,
                                   const UTxPathLocation&, bool prompted) {
  if (!QzControl::Logging()) return;
  QzControl::Log("UTxPathLocation", "ResolvedFrom " + QzText::ToUtf8(location.FilePath()) + " -> " +
                                        QzText::ToUtf8(out.FilePath()) + (prompted ? " prompted" : ""));
}

namespace {

std::vector<UTxExternalFileResolver*>& ApiEventResolvers() {
  static std::vector<UTxExternalFileResolver*> resolvers;  // main thread only
  return resolvers;
}

}  // namespace

UTxExternalFileResolver::UTxExternalFileResolver(bool apiEvents) : m_apiEvents(apiEvents) {
  if (m_apiEvents) ApiEventResolvers().push_back(this);
}

UTxExternalFileResolver::~UTxExternalFileResolver() {
  // Without this, ResolveReference would call through a dangling pointer.
  if (m_apiEvents) std::erase(ApiEventResolvers(), this);
  Unregister(this);
}

bool UTxExternalFileResolver::ResolveFile(const std::wstring&, std::wstring&, int&) { return false; }

int UTxExternalFileResolver::Resolve(const UTxPathLocation&, const UTxPathLocation&, const UTxResolverData*, bool,
                                     UTxPathLocation&) {
  return 0;
}

// Asks the listed resolvers in turn and stops at the first kResolved; 0 means none of them
// resolved the reference. One that joins during the loop is not in the snapshot and waits for the
// next call.
int UTxExternalFileResolver::ResolveReference(const UTxPathLocation& location, const UTxPathLocation& referencing,
                                              const UTxResolverData* data, bool after, UTxPathLocation& out) {
  // A snapshot: a resolver may go (its last sink leaving) while another answers.
  const std::vector<UTxExternalFileResolver*> resolvers = ApiEventResolvers();
  for (UTxExternalFileResolver* resolver : resolvers) {
    const auto& now = ApiEventResolvers();
    // The pointer from the snapshot may be dead by now, so it is compared with the live list
    // before it is used.
    if (std::find(now.begin(), now.end(), resolver) == now.end()) continue;
    if (QzControl::Logging())
      QzControl::Log("UTxExternalFileResolver", std::string("Resolve ") + (after ? "after " : "before ") +
                                                    QzText::ToUtf8(location.FilePath()));
    if (resolver->Resolve(location, referencing, data, after, out) == kResolved) return kResolved;
  }
  return 0;
}

// Replaces whatever resolver was registered before, and null clears the registration.
HRESULT UTxExternalFileResolver::Register(UTxExternalFileResolver* resolver) {
  g_resolver = resolver;
  QzControl::Log("UTxExternalFileResolver", resolver ? "Register" : "Unregister");
  return S_OK;
}

void UTxExternalFileResolver::Unregister(UTxExternalFileResolver* resolver) {
  // Only the resolver currently registered can clear the slot, so destroying an older one leaves
  // its successor in place.
  if (!resolver || g_resolver != resolver) return;
  g_resolver = nullptr;
  QzControl::Log("UTxExternalFileResolver", "Unregister");
}

UTxExternalFileResolver* UTxExternalFileResolver::Registered() { return g_resolver; }
