// IFxBvIOxUtilities over the document files: a 2D-format file is native unless it says it is
// another product's; a protected one opens only after its password derives the file's verifier.
//
// The password is never logged, stored or written: it is derived and compared here, and only the
// fact that it was accepted is kept, for that path's next open.
#include <gcrypt.h>

#include <cwctype>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "qzcontrol.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "rsestaticinterfaces.h"

namespace {

bool GcryptReady() {
  static const bool ready = [] {
    if (!gcry_check_version(GCRYPT_VERSION)) return false;
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  return ready;
}

// Compares all bytes whatever the first difference, so the time says nothing about the key.
bool SameBytes(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

class BvIOUtilities : public IFxBvIOxUtilities {
 public:
  BvIOUtilities() { RSeStaticInterfaceSet::Register(UTxGuidForIFxBvIOxUtilities, this); }
  ~BvIOUtilities() { RSeStaticInterfaceSet::Unregister(UTxGuidForIFxBvIOxUtilities, this); }

  bool IsNativeGzdFile(std::wstring_view path) override {
    RSeDocumentRecord record;
    return SUCCEEDED(RSeDocumentFile::Read(std::wstring(path), record)) && !record.foreign;
  }

  bool CheckPassword(const std::wstring& path, const std::wstring& password) override {
    RSeDocumentRecord record;
    if (FAILED(RSeDocumentFile::Read(path, record))) return false;
    const RSePasswordVerifier& verifier = record.passwordVerifier;
    // A file without protection takes any password.
    bool accepted = !verifier.IsProtected();
    if (!accepted && GcryptReady()) {
      const std::string secret = QzText::ToUtf8(password);
      std::vector<unsigned char> derived(verifier.key.size());
      accepted = gcry_kdf_derive(secret.data(), secret.size(), GCRY_KDF_PBKDF2, GCRY_MD_SHA256, verifier.salt.data(),
                                 verifier.salt.size(), verifier.iterations, derived.size(), derived.data()) == 0 &&
                 SameBytes(derived, verifier.key);
    }
    QzControl::Log("brevio", std::string("CheckPassword ") + QzText::ToUtf8(path) + (accepted ? " accepted" : " refused"));
    if (accepted) {
      std::lock_guard<std::mutex> g(m_lock);
      m_accepted.insert(Lower(path));
    }
    return accepted;
  }

  bool ConsumeAcceptedPassword(const std::wstring& path) override {
    std::lock_guard<std::mutex> g(m_lock);
    return m_accepted.erase(Lower(path)) > 0;
  }

 private:
  std::mutex m_lock;
  std::set<std::wstring> m_accepted;
};

BvIOUtilities g_bvio;

}  // namespace
