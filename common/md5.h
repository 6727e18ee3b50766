#pragma once
// MD5 digests of byte strings and files as 32 lower-case hexadecimal digits.
// MD5 serves here as a checksum for identity texts and downloads, not as a
// protection against deliberate tampering.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace LM {

// Progress of a file digest; Notify may ask the digest to stop.
class IMD5Progress {
 public:
  virtual ~IMD5Progress() = default;

  // Called after every change of the done count; true asks the digest to stop.
  virtual bool Notify() = 0;
  // Records the size of the file about to be hashed and starts the count.
  virtual void SetTotal(std::uint64_t total) {
    total_ = total;
    done_ = 0;
  }

  bool Start(std::uint64_t total) {
    total_ = total;
    done_ = 0;
    return Notify();
  }
  bool Advance(std::uint64_t count) {
    const std::uint64_t room = total_ - std::min(done_, total_);
    done_ = count >= room ? total_ : done_ + count;
    return Notify();
  }

  std::uint64_t Total() const { return total_; }
  std::uint64_t Done() const { return done_; }

 protected:
  std::uint64_t total_ = 0;
  std::uint64_t done_ = 0;
};

class cMD5 {
 public:
  cMD5();
  virtual ~cMD5();
  cMD5(const cMD5&) = delete;
  cMD5& operator=(const cMD5&) = delete;

  // The digest of the bytes up to the NUL; empty for a null pointer.
  std::string GetStringMD5(const char* text);

  // The digest of the whole file; empty when it cannot be opened, when a read
  // fails or when the progress sink stops it, so a partial digest is never
  // passed off as the file's.
  std::string GetFileMD5(const std::wstring& path);

  // The digest of everything from the stream's current position to its end,
  // with the same failure rules as GetFileMD5. The sink's total is left as
  // the caller set it.
  std::string GetStreamMD5(std::FILE* stream);

  void SetProgressSink(IMD5Progress* sink) { sink_ = sink; }

  void Reset();
  void Update(const void* bytes, std::size_t length);
  // Writes the 16 digest bytes and leaves the state reset for the next
  // digest. False (output zeroed) when the digest could not be computed.
  bool Final(unsigned char digest[16]);

  static std::string ToHex(const unsigned char digest[16]);

 private:
  std::string FinalHex();

  EVP_MD_CTX* context_ = nullptr;
  bool failed_ = false;
  IMD5Progress* sink_ = nullptr;
};

}  // namespace LM

// The system names these without a namespace.
using LM::cMD5;
using LM::IMD5Progress;
