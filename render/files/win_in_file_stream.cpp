/*
 * A read-only stream on a POSIX file descriptor: Open admits a file through base::RegularFile and
 * hints sequential access, Read fills the buffer in chunks until it is full or the file ends, Seek
 * hands the origin to lseek, and Clone reopens the same path at the current offset.
 */
#include "render/files/win_in_file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "platform/base/regular_file.h"
#include "render/files/file_path_utils.h"

namespace LM {

LMWinInFileStream::~LMWinInFileStream() { Close(); }

bool LMWinInFileStream::Close() {
  if (fd_ < 0) return true;
  const int fd = fd_;
  // The descriptor is marked closed before close is called, so even a failing close leaves the
  // stream closed.
  fd_ = -1;
  path_.clear();
  return ::close(fd) == 0;
}

bool LMWinInFileStream::Open(const std::wstring& path, unsigned /*shareMode*/) {
  if (!Close()) return false;
  // Only a regular file: a FIFO would block the open, a device the reads.
  const int fd = base::RegularFile::Open(RenderFs::WideToAnsiPath(path)).ReleaseFd();
  // The path is stored even when the open fails, so GetFileName still reports it afterwards.
  path_ = path;
  if (fd < 0) return false;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  fd_ = fd;
  return true;
}

HRESULT LMWinInFileStream::Read(void* data, unsigned size, unsigned* processed) {
  unsigned total = 0;
  if (processed) *processed = 0;
  // A closed stream fails, while null data with size 0 succeeds with nothing read.
  if (fd_ < 0 || (!data && size > 0)) return S_FALSE;
  auto* out = static_cast<unsigned char*>(data);
  while (total < size) {
    const unsigned want = std::min(size - total, kStreamReadChunk);
    const ssize_t got = ::read(fd_, out + total, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Interrupted reads are retried; on any other error, processed keeps the count already read.
      return S_FALSE;
    }
    // End of file ends the loop with S_OK and a short count; for example, a 0x30000-byte request
    // is made as three 0x10000 reads.
    if (got == 0) break;
    total += static_cast<unsigned>(got);
    if (processed) *processed = total;
  }
  return S_OK;
}

HRESULT LMWinInFileStream::Seek(std::int64_t offset, unsigned origin, std::uint64_t* newPosition) {
  if (origin > kSeekEnd) return E_INVALIDARG;
  const off_t pos = fd_ < 0 ? -1 : ::lseek(fd_, static_cast<off_t>(offset), static_cast<int>(origin));
  if (pos < 0) {
    if (newPosition) *newPosition = 0;
    return S_FALSE;
  }
  if (newPosition) *newPosition = static_cast<std::uint64_t>(pos);
  return S_OK;
}

HRESULT LMWinInFileStream::GetSize(std::uint64_t* size) {
  if (!size) return S_FALSE;
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return S_FALSE;
  *size = static_cast<std::uint64_t>(st.st_size);
  return S_OK;
}

IInStream* LMWinInFileStream::Clone() {
  if (fd_ < 0) return nullptr;
  const off_t here = ::lseek(fd_, 0, SEEK_CUR);
  if (here < 0) return nullptr;
  // The copy starts with a count of 0, so the caller must AddRef it; a failed open or seek deletes
  // it.
  auto* copy = new (std::nothrow) LMWinInFileStream();
  if (!copy) return nullptr;
  if (!copy->Open(path_, kShareRead | kShareWrite) ||
      copy->Seek(here, kSeekBegin, nullptr) != S_OK) {
    delete copy;
    return nullptr;
  }
  return copy;
}

HRESULT LMWinInFileStream::GetFileName(std::wstring* out) {
  if (!out) return S_FALSE;
  *out = path_;
  return path_.empty() ? S_FALSE : S_OK;
}

}  // namespace LM
