/*
 * Computes MD5 through OpenSSL's EVP interface, on one context owned by the object. Reset
 * reinitializes the context, Update feeds it bytes, and Final writes the digest and resets again,
 * so one object can serve one digest after another. Any failure sets failed_, which stays set
 * until the next Reset. The string, file and stream helpers each begin with Reset; the stream loop
 * reads 16 MiB chunks and reports progress to an optional sink that can stop it.
 */
#include "common/md5.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstring>

#include "common/byte_buffer.h"
#include "common/hex_digits.h"
#include "common/native_path.h"

namespace LM {
namespace {

constexpr std::uint32_t kReadSize = 16u * 1024u * 1024u;

}  // namespace

cMD5::cMD5() : context_(EVP_MD_CTX_new()) { Reset(); }

cMD5::~cMD5() { EVP_MD_CTX_free(context_); }

void cMD5::Reset() {
  // A null context from EVP_MD_CTX_new makes every later step report failure instead of touching
  // the context.
  failed_ = context_ == nullptr || EVP_DigestInit_ex(context_, EVP_md5(), nullptr) != 1;
}

void cMD5::Update(const void* bytes, std::size_t length) {
  // A zero length does nothing, even when the pointer is null.
  if (failed_ || length == 0) return;
  if (bytes == nullptr || EVP_DigestUpdate(context_, bytes, length) != 1) failed_ = true;
}

bool cMD5::Final(unsigned char digest[16]) {
  unsigned int size = 0;
  const bool ok = !failed_ && EVP_DigestFinal_ex(context_, digest, &size) == 1 && size == 16;
  if (!ok) std::memset(digest, 0, 16);
  Reset();
  return ok;
}

std::string cMD5::ToHex(const unsigned char digest[16]) { return LowerHex(digest, 16); }

std::string cMD5::FinalHex() {
  unsigned char digest[16];
  return Final(digest) ? ToHex(digest) : std::string();
}

std::string cMD5::GetStringMD5(const char* text) {
  Reset();
  if (text == nullptr) return std::string();
  Update(text, std::strlen(text));
  return FinalHex();
}

std::string cMD5::GetFileMD5(const std::wstring& path) {
  Reset();
  // A NUL would cut the name short and name another file.
  if (path.empty() || path.find(L'\0') != std::wstring::npos) return std::string();
  // The "e" in the mode asks glibc to open the file with close-on-exec.
  std::FILE* file = std::fopen(ToNativePath(path).c_str(), "rbe");
  if (file == nullptr) return std::string();
  if (sink_ != nullptr) {
    struct stat info {};
    // Only a regular file has a meaningful size; pipes and devices get a total of 0.
    const bool sized = ::fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    sink_->SetTotal(sized ? static_cast<std::uint64_t>(info.st_size) : 0);
  }
  std::string digest = GetStreamMD5(file);
  std::fclose(file);
  if (sink_ != nullptr) sink_->Notify();
  return digest;
}

std::string cMD5::GetStreamMD5(std::FILE* stream) {
  Reset();
  if (stream == nullptr) return std::string();
  CByteBuffer buffer(nullptr, kReadSize, CByteBuffer::Storage::Copy);
  if (buffer.Size() != kReadSize) return std::string();
  for (;;) {
    const std::uint32_t got = buffer.ReadStream(stream);
    Update(buffer.Data(), got);
    // A failed read or a stop leaves only part of the data hashed, which must
    // not pass for the digest of the whole.
    if (std::ferror(stream)) {
      Reset();
      return std::string();
    }
    // The read that returns 0 bytes ends the loop only after the error check, so end of file and a
    // failed read are told apart.
    if (got == 0) break;
    if (sink_ != nullptr && sink_->Advance(got)) {
      Reset();
      return std::string();
    }
  }
  return FinalHex();
}

}  // namespace LM
