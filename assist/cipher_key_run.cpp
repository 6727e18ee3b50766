#include "assist/cipher_key_run.h"

#include <openssl/crypto.h>

#include "common/profile_service.h"
#include "common/string_conversion.h"

namespace LM::assist {

bool IsCipherKeyRun(const std::string& run) {
  if (run.size() != CCipher::kKeyBytes + CCipher::kVectorBytes) return false;
  for (char c : run) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

bool CipherFromKeyRun(const char* config_key, const char* build_run, CCipher* cipher) {
  cipher->Clear();
  std::string run = UnicodeToUTF8(ProfileService::GetInstance()->ReadString(config_key));
  if (run.empty()) run = build_run;
  const bool ok = IsCipherKeyRun(run);
  if (ok) *cipher = CCipher(run.data(), run.data() + CCipher::kKeyBytes);
  OPENSSL_cleanse(run.data(), run.size());
  return ok;
}

std::string EncryptWithKeyRun(const char* config_key, const char* build_run,
                              const std::string& plaintext) {
  CCipher cipher;
  if (plaintext.empty() || !CipherFromKeyRun(config_key, build_run, &cipher)) return {};
  return cipher.EncryptBase64(plaintext);
}

std::string DecryptWithKeyRun(const char* config_key, const char* build_run,
                              const std::string& text) {
  CCipher cipher;
  if (text.empty() || !CipherFromKeyRun(config_key, build_run, &cipher)) return {};
  return cipher.DecryptBase64(text);
}

}  // namespace LM::assist
