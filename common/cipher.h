#pragma once
// Symmetric encryption with base64 text around it, for the short payloads of
// the online services: AES-256-CBC with padding, a 32-byte key and a
// 16-byte vector. No failure is reported beyond an empty result, and nothing
// is ever logged: the texts and the key are private.

#include <cstddef>
#include <cstdint>
#include <string>

namespace LM {

// The key record: bytes 0 to 31 the key, 32 to 47 the vector.
class CCipher {
 public:
  static constexpr std::size_t kKeyBytes = 32;
  static constexpr std::size_t kVectorBytes = 16;
  // Longest base64 text DecryptBase64 takes.
  static constexpr std::size_t kMaxCipherText = 64 * 1024;

  CCipher() { Clear(); }
  // Copies kKeyBytes from `key` and kVectorBytes from `vector`.
  CCipher(const void* key, const void* vector);
  ~CCipher() { Clear(); }
  CCipher(const CCipher&) = default;
  CCipher& operator=(const CCipher&) = default;

  // Zero-fills the record.
  void Clear();

  // Base64 without line breaks of the cipher text; empty for an empty
  // plaintext or any failure.
  std::string EncryptBase64(const std::string& plaintext) const;
  // The plaintext bytes (NUL bytes kept); empty for an empty or longer than
  // kMaxCipherText text, damaged base64, a wrong key or bad padding.
  std::string DecryptBase64(const std::string& text) const;

 private:
  std::uint8_t record_[kKeyBytes + kVectorBytes];
};

}  // namespace LM
