#pragma once
// A read-only file stream over a POSIX file descriptor.

#include <string>

#include "render/files/unknown_impl4.h"

namespace LM {

// Share modes of the original open; the kernel does not lock files for
// readers here, so they are accepted and have no effect.
enum FileShareMode : unsigned { kShareRead = 1, kShareWrite = 2 };

// Bytes asked of the kernel per read call.
constexpr unsigned kStreamReadChunk = 0x10000;

class LMWinInFileStream
    : public IUnknownImpl4<IInStream, IStreamGetSize, ICloneStream, IStreamGetFileName> {
 public:
  LMWinInFileStream() = default;
  ~LMWinInFileStream() override;

  // Closes an open file first; false when the file cannot be opened or is a
  // directory.
  bool Open(const std::wstring& path, unsigned shareMode);

  HRESULT Read(void* data, unsigned size, unsigned* processed) override;
  HRESULT Seek(std::int64_t offset, unsigned origin, std::uint64_t* newPosition) override;
  HRESULT GetSize(std::uint64_t* size) override;
  IInStream* Clone() override;
  HRESULT GetFileName(std::wstring* out) override;

 private:
  bool Close();

  int fd_ = -1;
  std::wstring path_;
};

}  // namespace LM
