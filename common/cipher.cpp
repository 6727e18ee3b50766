/*
 * Implements CCipher on OpenSSL. Transform runs AES-256-CBC through an EVP context in one
 * direction. EncryptBase64 encrypts and then base64-encodes through a filter BIO over a memory
 * sink, while DecryptBase64 base64-decodes through a filter over a memory source and then
 * decrypts. Transform wipes its output buffer whatever the outcome, and each failure ends as an
 * empty string.
 */
#include "common/cipher.h"

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace LM {
namespace {

// One AES block: padding makes the cipher text at most one block longer than its input, which
// sizes Transform's output.
constexpr int kBlockBytes = 16;

struct ContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free_all(bio); }
};
using BioChain = std::unique_ptr<BIO, BioDeleter>;

// Runs the cipher over `input` in one direction; empty on any failure.
std::string Transform(bool encrypt, const std::uint8_t* key, const std::uint8_t* vector,
                      const std::uint8_t* input, std::size_t size) {
  // OpenSSL takes the length as an int and the output adds a block, so larger inputs give an empty
  // result.
  if (size > static_cast<std::size_t>(INT_MAX - kBlockBytes)) return {};
  std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter> context(EVP_CIPHER_CTX_new());
  if (!context) return {};
  std::vector<std::uint8_t> output(size + kBlockBytes);
  int update = 0;
  int final = 0;
  // The && chain stops at the first failed call. The final call writes after the update bytes, and
  // on decryption it fails when the padding is bad.
  const bool ok =
      encrypt ? EVP_EncryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key, vector) == 1 &&
                    EVP_EncryptUpdate(context.get(), output.data(), &update, input,
                                      static_cast<int>(size)) == 1 &&
                    EVP_EncryptFinal_ex(context.get(), output.data() + update, &final) == 1
              : EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key, vector) == 1 &&
                    EVP_DecryptUpdate(context.get(), output.data(), &update, input,
                                      static_cast<int>(size)) == 1 &&
                    EVP_DecryptFinal_ex(context.get(), output.data() + update, &final) == 1;
  std::string result;
  if (ok) result.assign(reinterpret_cast<const char*>(output.data()), update + final);
  // The whole buffer is wiped, on failure too, since after decryption it holds plaintext.
  OPENSSL_cleanse(output.data(), output.size());
  return result;
}

}  // namespace

CCipher::CCipher(const void* key, const void* vector) {
  std::memcpy(record_, key, kKeyBytes);
  std::memcpy(record_ + kKeyBytes, vector, kVectorBytes);
}

void CCipher::Clear() { OPENSSL_cleanse(record_, sizeof record_); }

std::string CCipher::EncryptBase64(const std::string& plaintext) const {
  if (plaintext.empty()) return {};
  const std::string cipher_text =
      Transform(true, record_, record_ + kKeyBytes,
                reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size());
  if (cipher_text.empty()) return {};
  BIO* base64 = BIO_new(BIO_f_base64());
  BIO* sink = BIO_new(BIO_s_mem());
  if (base64 == nullptr || sink == nullptr) {
    BIO_free(base64);
    BIO_free(sink);
    return {};
  }
  BIO_set_flags(base64, BIO_FLAGS_BASE64_NO_NL);
  // BIO_push returns the filter at the head, and BioChain frees the whole chain from it; until
  // then the two BIOs are freed one by one.
  BioChain chain(BIO_push(base64, sink));
  BUF_MEM* encoded = nullptr;
  // The flush makes the filter write its last partial group and padding. The sink's buffer is
  // copied out before the chain frees it.
  if (BIO_write(chain.get(), cipher_text.data(), static_cast<int>(cipher_text.size())) !=
          static_cast<int>(cipher_text.size()) ||
      BIO_flush(chain.get()) != 1 || BIO_get_mem_ptr(sink, &encoded) != 1 || encoded == nullptr) {
    return {};
  }
  return std::string(encoded->data, encoded->length);
}

std::string CCipher::DecryptBase64(const std::string& text) const {
  // The limit keeps the int cast below in range and bounds the decode buffer.
  if (text.empty() || text.size() > kMaxCipherText) return {};
  BIO* base64 = BIO_new(BIO_f_base64());
  BIO* source = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  if (base64 == nullptr || source == nullptr) {
    BIO_free(base64);
    BIO_free(source);
    return {};
  }
  BIO_set_flags(base64, BIO_FLAGS_BASE64_NO_NL);
  BioChain chain(BIO_push(base64, source));
  std::vector<std::uint8_t> decoded(text.size());
  std::size_t length = 0;
  // BIO_read may return less than asked, so reading repeats until it returns 0 or the buffer is
  // full; a negative return is a failure.
  while (length < decoded.size()) {
    const int n = BIO_read(chain.get(), decoded.data() + length,
                           static_cast<int>(decoded.size() - length));
    if (n < 0) return {};
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  if (length == 0) return {};
  return Transform(false, record_, record_ + kKeyBytes, decoded.data(), length);
}

}  // namespace LM
