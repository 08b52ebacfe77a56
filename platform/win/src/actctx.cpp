// Activation contexts made from manifests. Only what COM activation reads is kept: the comClass
// entries (class id, ProgID) of each file entry, and the assembly directory that file names are
// relative to. Each thread has its own stack of activated contexts; the top one is the active one.
#include <windows.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "qztext.h"
#include "winsys_internal.h"

namespace {

// One comClass entry with the name of the file entry around it. An entry without a progid
// attribute has an empty progId and is found by class id alone.
struct ComClass {
  CLSID clsid;
  std::wstring progId;
  std::wstring file;  // the file entry's name
};

// A context handle is a pointer to this. CreateActCtxW fills directory and classes before it
// returns the handle and nothing here changes them later, so threads sharing a context read them
// without a lock; the count alone has to be atomic.
struct Context {
  std::atomic<int> refs{1};
  std::wstring directory;  // with a trailing "/"
  std::vector<ComClass> classes;
};

// One activation on a thread's stack. A null context is a valid frame: while it is on top no
// context is active, even if frames below it hold one.
struct Frame {
  Context* context;
  ULONG_PTR cookie;
};
thread_local std::vector<Frame> tStack;
std::atomic<ULONG_PTR> gNextCookie{1};

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The attributes of one tag's text ("name a="1" b='2'").
std::wstring Attribute(const std::wstring& tag, const std::wstring& name) {
  size_t at = 0;
  while ((at = tag.find(name, at)) != std::wstring::npos) {
    const bool startsWord = at > 0 && (tag[at - 1] == L' ' || tag[at - 1] == L'\t' || tag[at - 1] == L'\n' ||
                                       tag[at - 1] == L'\r');
    size_t p = at + name.size();
    while (p < tag.size() && (tag[p] == L' ' || tag[p] == L'\t' || tag[p] == L'\n' || tag[p] == L'\r')) ++p;
    if (startsWord && p < tag.size() && tag[p] == L'=') {
      ++p;
      while (p < tag.size() && (tag[p] == L' ' || tag[p] == L'\t' || tag[p] == L'\n' || tag[p] == L'\r')) ++p;
      if (p < tag.size() && (tag[p] == L'"' || tag[p] == L'\'')) {
        const wchar_t quote = tag[p];
        const size_t end = tag.find(quote, p + 1);
        if (end == std::wstring::npos) return std::wstring();
        return tag.substr(p + 1, end - p - 1);
      }
    }
    at += name.size();
  }
  return std::wstring();
}

// Cuts the name at white space or "/" and drops a namespace prefix, so "asmv1:file name=..." gives
// "file" and "comClass/" gives "comClass".
std::wstring ElementName(const std::wstring& tag) {
  size_t end = 0;
  while (end < tag.size() && tag[end] != L' ' && tag[end] != L'\t' && tag[end] != L'\n' && tag[end] != L'\r' &&
         tag[end] != L'/')
    ++end;
  std::wstring name = tag.substr(0, end);
  const size_t colon = name.find(L':');
  return colon == std::wstring::npos ? name : name.substr(colon + 1);
}

// The comClass entries of a manifest; false when it is no assembly manifest.
bool ParseManifest(const std::wstring& text, std::vector<ComClass>* classes) {
  bool assembly = false;
  // Names of the file elements open at this point, innermost last. A comClass belongs to the last
  // one.
  std::vector<std::wstring> openFiles;
  size_t at = 0;
  while ((at = text.find(L'<', at)) != std::wstring::npos) {
    // Comments are skipped as a whole, so a comClass that is commented out is not taken for an
    // entry.
    if (text.compare(at, 4, L"<!--") == 0) {
      const size_t end = text.find(L"-->", at);
      if (end == std::wstring::npos) return false;
      at = end + 3;
      continue;
    }
    const size_t end = text.find(L'>', at);
    if (end == std::wstring::npos) return false;
    std::wstring tag = text.substr(at + 1, end - at - 1);
    at = end + 1;
    if (tag.empty() || tag[0] == L'?' || tag[0] == L'!') continue;
    if (tag[0] == L'/') {
      if (ElementName(tag.substr(1)) == L"file" && !openFiles.empty()) openFiles.pop_back();
      continue;
    }
    const bool selfClosing = tag.back() == L'/';
    const std::wstring name = ElementName(tag);
    if (name == L"assembly") assembly = true;
    // A self-closing file element has no children and no closing tag to pop it. Pushed here, it
    // would wrongly own the comClass entries that come after it.
    if (name == L"file" && !selfClosing) openFiles.push_back(Attribute(tag, L"name"));
    if (name == L"comClass") {
      ComClass c;
      // A comClass outside a file element, or one with an unreadable clsid, rejects the whole
      // manifest. The entries already collected go away with the context that CreateActCtxW
      // deletes.
      if (openFiles.empty() || !QzWin::ParseGuid(Attribute(tag, L"clsid"), &c.clsid)) return false;
      c.progId = Attribute(tag, L"progid");
      c.file = openFiles.back();
      classes->push_back(c);
    }
  }
  return assembly;
}

std::wstring ModulePath(HMODULE module) {
  std::wstring path(4096, L'\0');
  const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  // A length that reaches the buffer size means the path was cut short; it counts as a failure,
  // since a truncated path could name another file.
  if (n == 0 || n >= path.size()) return std::wstring();
  path.resize(n);
  return path;
}

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

Context* Active() { return tStack.empty() ? nullptr : tStack.back().context; }

}  // namespace

extern "C" {

// Takes the manifest from lpSource or, with a resource name, from a file beside the module, then
// parses it into a new Context. The handle carries one reference, which the caller gives back with
// ReleaseActCtx.
HANDLE CreateActCtxW(PCACTCTXW pActCtx) {
  if (!pActCtx || pActCtx->cbSize < sizeof(ACTCTXW)) return Fail(ERROR_INVALID_PARAMETER);
  const DWORD flags = pActCtx->dwFlags;
  std::wstring source;
  if (flags & ACTCTX_FLAG_HMODULE_VALID) {
    source = ModulePath(pActCtx->hModule);
    if (source.empty()) return Fail(ERROR_INVALID_HANDLE);
  } else {
    if (!pActCtx->lpSource || !*pActCtx->lpSource) return Fail(ERROR_INVALID_PARAMETER);
    source = pActCtx->lpSource;
  }
  std::string manifest = QzWin::NativePath(source);
  if (flags & ACTCTX_FLAG_RESOURCE_NAME_VALID) {
    const LPCWSTR resource = pActCtx->lpResourceName;
    if (!IS_INTRESOURCE(resource)) return Fail(ERROR_RESOURCE_NAME_NOT_FOUND);
    const ULONG_PTR id = reinterpret_cast<ULONG_PTR>(resource);
    if (id != CREATEPROCESS_MANIFEST_RESOURCE_ID && id != ISOLATIONAWARE_MANIFEST_RESOURCE_ID)
      return Fail(ERROR_RESOURCE_NAME_NOT_FOUND);
    if (!FileExists(manifest)) return Fail(ERROR_FILE_NOT_FOUND);
    // The manifest resource of a module is kept in a file of its own: for /opt/app/srv.so it is
    // /opt/app/srv.so.manifest. The module is checked first, so a missing module and a missing
    // manifest give different errors.
    manifest += ".manifest";
    if (!FileExists(manifest)) return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
  } else if (!FileExists(manifest)) {
    return Fail(ERROR_FILE_NOT_FOUND);
  }
  std::ifstream in(manifest, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in.good() && !in.eof()) return Fail(ERROR_SXS_CANT_GEN_ACTCTX);
  const std::wstring text = QzText::FromUtf8(bytes.str());

  auto* context = new Context;
  if (!ParseManifest(text, &context->classes)) {
    delete context;
    return Fail(ERROR_SXS_CANT_GEN_ACTCTX);
  }
  std::wstring directory;
  if ((flags & ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID) && pActCtx->lpAssemblyDirectory) {
    directory = pActCtx->lpAssemblyDirectory;
  } else {
    // The directory comes from the source path: C:\app\x.manifest gives C:\app, and a bare
    // x.manifest gives ".". The separator added below lets ActiveContextServer join file names by
    // plain concatenation.
    const size_t sep = source.find_last_of(L"\\/");
    directory = sep == std::wstring::npos ? std::wstring(L".") : source.substr(0, sep);
  }
  if (!directory.empty() && directory.back() != L'/' && directory.back() != L'\\') directory += L'/';
  context->directory = directory;
  return context;
}

void AddRefActCtx(HANDLE hActCtx) {
  if (hActCtx && hActCtx != INVALID_HANDLE_VALUE) ++static_cast<Context*>(hActCtx)->refs;
}

void ReleaseActCtx(HANDLE hActCtx) {
  if (!hActCtx || hActCtx == INVALID_HANDLE_VALUE) return;
  auto* context = static_cast<Context*>(hActCtx);
  if (--context->refs == 0) delete context;
}

// Hands out a new reference, so the caller must release the handle. With no active context it
// still succeeds and gives null, which ReleaseActCtx ignores.
BOOL GetCurrentActCtx(HANDLE* lphActCtx) {
  if (!lphActCtx) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Context* context = Active();
  if (context) ++context->refs;
  *lphActCtx = context;
  return TRUE;
}

BOOL ActivateActCtx(HANDLE hActCtx, ULONG_PTR* lpCookie) {
  if (!lpCookie || hActCtx == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* context = static_cast<Context*>(hActCtx);
  if (context) ++context->refs;  // the stack holds what it activated
  // Cookies come from one counter for the process, so a cookie from another thread is not found on
  // this thread's stack, and DeactivateActCtx refuses it.
  const ULONG_PTR cookie = gNextCookie++;
  tStack.push_back(Frame{context, cookie});
  *lpCookie = cookie;
  return TRUE;
}

// After the search, at is the position of the frame counted from 1, and 0 means the cookie is
// unknown. With three frames and the cookie of the second, at is 2: without the force flag the
// call fails, with it the third and second frames are popped and one remains.
BOOL DeactivateActCtx(DWORD dwFlags, ULONG_PTR ulCookie) {
  size_t at = tStack.size();
  while (at > 0 && tStack[at - 1].cookie != ulCookie) --at;
  if (at == 0) {
    SetLastError(ERROR_SXS_INVALID_DEACTIVATION);
    return FALSE;
  }
  // Only the top frame may go, unless the caller forces the frames above it out too.
  if (at != tStack.size() && !(dwFlags & DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION)) {
    SetLastError(ERROR_SXS_EARLY_DEACTIVATION);
    return FALSE;
  }
  while (tStack.size() >= at) {
    Context* context = tStack.back().context;
    // The frame leaves the stack before its reference is released, so the stack does not hold a
    // context that may just have been deleted.
    tStack.pop_back();
    if (context) ReleaseActCtx(context);
  }
  return TRUE;
}

}  // extern "C"

namespace QzWin {

// Looks in the top context alone, ignoring case, and the first match wins. On false clsid is
// untouched, and CLSIDFromProgID goes on to the registry.
bool ActiveContextProgId(std::wstring_view progId, CLSID* clsid) {
  const Context* context = Active();
  if (!context || progId.empty()) return false;
  const std::wstring wanted = FoldUpper(progId);
  for (const ComClass& c : context->classes) {
    if (!c.progId.empty() && FoldUpper(c.progId) == wanted) {
      *clsid = c.clsid;
      return true;
    }
  }
  return false;
}

// True means that the active context has an entry for the class, not that the file exists; a
// missing library shows up when CoGetClassObject loads it.
bool ActiveContextServer(REFCLSID clsid, std::wstring* path) {
  const Context* context = Active();
  if (!context) return false;
  for (const ComClass& c : context->classes) {
    if (c.clsid != clsid) continue;
    std::wstring file = context->directory + c.file;
    // The Windows name of a library stands for its shared object when only that exists.
    const size_t dot = c.file.rfind(L'.');
    // With directory /opt/app/ and file srv.dll, the path becomes /opt/app/libsrv.so unless
    // /opt/app/srv.dll exists. Names with another extension are kept as they are.
    if (!FileExists(NativePath(file)) && dot != std::wstring::npos && FoldUpper(c.file.substr(dot)) == L".DLL")
      file = context->directory + L"lib" + c.file.substr(0, dot) + L".so";
    *path = file;
    return true;
  }
  return false;
}

}  // namespace QzWin
