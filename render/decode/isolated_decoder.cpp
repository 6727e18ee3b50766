#include "render/decode/isolated_decoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/system_settings.h"
#include "common/native_path.h"
#include "render/decode/decoded_pixels_format.h"
#include "render/decode/in_process_formats.h"
#include "render/decode/picture_budget.h"

namespace LM {

namespace {

std::mutex& OverrideLock() {
  static std::mutex lock;
  return lock;
}
std::string& ProgramOverride() {
  static std::string program;
  return program;
}

thread_local const win::ChildCancel* t_helperCancel = nullptr;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads exactly `size` bytes at `offset`; false on a short read.
bool ReadAt(int fd, void* out, std::size_t size, off_t offset) {
  auto* at = static_cast<unsigned char*>(out);
  while (size > 0) {
    const ssize_t got = ::pread(fd, at, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    size -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

// The helper's rows are read into the picture a slice at a time, and each
// slice read is cut out of the output file at once: the pixels are held
// once, in the picture, never also in the output (which the viewer would
// otherwise carry beside the picture until the read ends).
constexpr std::size_t kSliceBytes = std::size_t{8} << 20;

bool MoveRows(int fd, FIBITMAP* dib, unsigned height, std::size_t rowBytes) {
  const unsigned rowsPerSlice =
      static_cast<unsigned>(std::max<std::size_t>(1, kSliceBytes / rowBytes));
  off_t offset = sizeof(DecodedPixelsHeader);
  for (unsigned y = 0; y < height;) {
    const unsigned rows = std::min(rowsPerSlice, height - y);
    const off_t sliceStart = offset;
    for (unsigned end = y + rows; y < end; ++y, offset += static_cast<off_t>(rowBytes)) {
      if (!ReadAt(fd, FreeImage_GetScanLine(dib, static_cast<int>(y)), rowBytes, offset)) {
        return false;
      }
    }
    // Where holes cannot be cut the output simply lives until it is closed.
    ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, sliceStart, offset - sliceStart);
  }
  return true;
}

// Reads the helper's output back, trusting none of its numbers until they
// agree with the output's real size and the pixel budget.
IsolatedDecode ReadOutput(int fd, bool headerOnly) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(DecodedPixelsHeader))) {
    return {nullptr, 0, 0, ImageFailure::kDamaged};
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  DecodedPixelsHeader header;
  if (!ReadAt(fd, &header, sizeof header, 0)) return {nullptr, 0, 0, ImageFailure::kDamaged};
  if (header.magic != kDecodedPixelsMagic || header.width == 0 || header.height == 0 ||
      header.width > 0xFFFFu * 4 || header.height > 0xFFFFu * 4) {
    return {nullptr, 0, 0, ImageFailure::kDamaged};
  }
  const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
  if (pixels > kMaxPicturePixels) return {nullptr, 0, 0, ImageFailure::kOverPixelBudget};
  if (headerOnly) return {nullptr, header.width, header.height, ImageFailure::kNone};
  const std::size_t rowBytes = std::size_t{header.width} * 4;
  if (header.headerOnly || size != sizeof header + rowBytes * header.height) {
    return {nullptr, 0, 0, ImageFailure::kDamaged};
  }
  FIBITMAP* dib = FreeImage_Allocate(static_cast<int>(header.width),
                                     static_cast<int>(header.height), 32);
  if (!dib) return {nullptr, 0, 0, ImageFailure::kOutOfMemory};
  if (!MoveRows(fd, dib, header.height, rowBytes)) {
    FreeImage_Unload(dib);
    return {nullptr, 0, 0, ImageFailure::kDamaged};
  }
  return {dib, header.width, header.height, ImageFailure::kNone};
}

// Which picture a header pass read: the file by its identity, a memory
// copy by its length and a digest of its bytes.
struct PassedPicture {
  std::uint64_t device = 0, inode = 0, size = 0, digest = 0;
  std::int64_t changedSeconds = 0, changedNanoseconds = 0;
  FREE_IMAGE_FORMAT fif = FIF_UNKNOWN;
  bool operator==(const PassedPicture&) const = default;
};

std::optional<PassedPicture> PictureOf(int fd, FREE_IMAGE_FORMAT fif, std::uint64_t digest) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  PassedPicture key;
  key.device = st.st_dev;
  key.inode = st.st_ino;
  key.size = static_cast<std::uint64_t>(st.st_size);
  key.changedSeconds = st.st_mtim.tv_sec;
  key.changedNanoseconds = st.st_mtim.tv_nsec;
  key.digest = digest;
  key.fif = fif;
  // A memory copy is a new file each time: known by its bytes alone.
  if (digest != 0) key.device = key.inode = 0, key.changedSeconds = key.changedNanoseconds = 0;
  return key;
}

// The last header pass on this thread: a load reads the header, then
// decodes the same picture on the same thread. A helper whose full decode
// then comes back of another size was told something else by the file the
// second time (or was taken over by it): neither answer is believed.
struct HeaderPass {
  PassedPicture picture;
  unsigned width = 0, height = 0;
};
thread_local std::optional<HeaderPass> t_lastHeaderPass;

// FNV-1a over the bytes: memory copies are small next to what they decode to.
std::uint64_t DigestOf(const void* bytes, std::size_t size) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  const auto* at = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ at[i]) * 0x100000001b3ull;
  return hash | 1;
}

IsolatedDecode DecodeWithDigest(int fd, FREE_IMAGE_FORMAT fif, bool headerOnly, const DecodeHelper& helper,
                                std::uint64_t digest);

}  // namespace

HelperCancelScope::HelperCancelScope(const win::ChildCancel& cancel) : outer_(t_helperCancel) {
  t_helperCancel = &cancel;
}

HelperCancelScope::~HelperCancelScope() { t_helperCancel = outer_; }

const win::ChildCancel* HelperCancelScope::Current() { return t_helperCancel; }

ImageFailure HelperFailure(const win::ChildOutcome& outcome) {
  switch (outcome.end) {
    case win::ChildEnd::kCancelled:
      return ImageFailure::kCancelled;
    case win::ChildEnd::kStartFailed:
      return ImageFailure::kDecoderDied;
    // The wall-time bound: a helper the machine kept waiting for a
    // processor says nothing of its picture; one stuck otherwise took too
    // long, as one past its CPU limit did.
    case win::ChildEnd::kTimedOut:
      return outcome.machineBusy ? ImageFailure::kMachineBusy : ImageFailure::kTookTooLong;
    case win::ChildEnd::kSignalled:
      if (outcome.code == SIGXCPU) return ImageFailure::kTookTooLong;
      // Not sent by us: the kernel's, when memory ran out or the hard CPU
      // limit passed.
      if (outcome.code == SIGKILL) return ImageFailure::kOutOfMemory;
      return ImageFailure::kDecoderDied;
    case win::ChildEnd::kExited:
      break;
  }
  switch (outcome.code) {
    case 0: return ImageFailure::kNone;
    case kDecodeHelperNotDecodable: return ImageFailure::kDamaged;
    case kDecodeHelperOverFileBudget: return ImageFailure::kOverFileBudget;
    case kDecodeHelperOutOfMemory: return ImageFailure::kOutOfMemory;
    case kDecodeHelperOverPixelBudget: return ImageFailure::kOverPixelBudget;
    case kDecodeHelperUnsupportedKind: return ImageFailure::kUnsupportedKind;
    default: return ImageFailure::kDecoderDied;
  }
}

bool DecodesInHelper(FREE_IMAGE_FORMAT fif) {
  return fif != FIF_UNKNOWN && !DecodedInProcess(fif);
}

void SetDecodeHelperProgram(const std::string& program) {
  std::lock_guard<std::mutex> hold(OverrideLock());
  ProgramOverride() = program;
}

DecodeHelper DefaultDecodeHelper() {
  DecodeHelper helper;
  {
    std::lock_guard<std::mutex> hold(OverrideLock());
    helper.program = ProgramOverride();
  }
  if (helper.program.empty()) {
    static const int anchor = 0;
    helper.program = ToNativePath(GetModuleFolder(const_cast<int*>(&anchor))) + "Lumodecode";
  }
  // Room for the largest picture the budget allows, its decoder's own copies
  // and the 32-bit result.
  helper.limits.addressSpaceBytes = std::uint64_t{6} << 30;
  helper.limits.cpuSeconds = 20;
  helper.limits.wallTime = std::chrono::seconds(30);
  return helper;
}

// A descriptor of the same file with an offset of its own at the start, so
// the helper's reads leave the caller's stream where it was.
int ReopenAtStart(int fd) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int own = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (own >= 0) return own;
  // Without /proc the offset is shared: rewind it for the helper.
  const int shared = ::dup(fd);
  if (shared >= 0 && ::lseek(shared, 0, SEEK_SET) != 0) {
    ::close(shared);
    return -1;
  }
  return shared;
}

IsolatedDecode DecodeInHelper(int fd, FREE_IMAGE_FORMAT fif, bool headerOnly,
                              const DecodeHelper& helper) {
  return DecodeWithDigest(fd, fif, headerOnly, helper, 0);
}

namespace {

IsolatedDecode DecodeWithDigest(int fd, FREE_IMAGE_FORMAT fif, bool headerOnly, const DecodeHelper& helper,
                                std::uint64_t digest) {
  if (fd < 0) return {nullptr, 0, 0, ImageFailure::kUnreadable};
  FileDescriptor input(ReopenAtStart(fd));
  if (input.get() < 0) return {nullptr, 0, 0, ImageFailure::kUnreadable};
  FileDescriptor output(win::CreateMemoryFile("lumo-decoded"));
  if (output.get() < 0) return {nullptr, 0, 0, ImageFailure::kDecoderDied};

  std::vector<std::string> args = win::ChildLimitSwitches(helper.limits);
  args.push_back("--format=" + std::to_string(static_cast<int>(fif)));
  if (headerOnly) args.push_back("--header");
  const win::ChildOutcome outcome =
      win::RunLimitedChild(helper.program, args, input.get(), output.get(), helper.limits.wallTime,
                           HelperCancelScope::Current());
  const ImageFailure failure = HelperFailure(outcome);
  if (failure != ImageFailure::kNone) return {nullptr, 0, 0, failure};
  IsolatedDecode decoded = ReadOutput(output.get(), headerOnly);
  if (decoded.failure != ImageFailure::kNone) return decoded;
  const std::optional<PassedPicture> picture = PictureOf(fd, fif, digest);
  if (headerOnly) {
    if (picture) t_lastHeaderPass = HeaderPass{*picture, decoded.width, decoded.height};
    return decoded;
  }
  if (picture && t_lastHeaderPass && t_lastHeaderPass->picture == *picture &&
      (t_lastHeaderPass->width != decoded.width || t_lastHeaderPass->height != decoded.height)) {
    NoteFailureDetail("the helper's header pass read " + std::to_string(t_lastHeaderPass->width) + " x " +
                      std::to_string(t_lastHeaderPass->height) + ", its decode " + std::to_string(decoded.width) +
                      " x " + std::to_string(decoded.height));
    FreeImage_Unload(decoded.bitmap);
    return {nullptr, 0, 0, ImageFailure::kDamaged};
  }
  return decoded;
}

}  // namespace

IsolatedDecode DecodeBytesInHelper(const void* bytes, std::size_t size, FREE_IMAGE_FORMAT fif,
                                   bool headerOnly, const DecodeHelper& helper) {
  if (!bytes || size == 0) return {nullptr, 0, 0, ImageFailure::kNotAPicture};
  FileDescriptor copy(win::CreateMemoryFile("lumo-picture"));
  if (copy.get() < 0) return {nullptr, 0, 0, ImageFailure::kDecoderDied};
  const auto* at = static_cast<const char*>(bytes);
  for (std::size_t left = size; left > 0;) {
    const ssize_t put = ::write(copy.get(), at, left);
    if (put <= 0) return {nullptr, 0, 0, ImageFailure::kDecoderDied};
    at += put;
    left -= static_cast<std::size_t>(put);
  }
  return DecodeWithDigest(copy.get(), fif, headerOnly, helper, DigestOf(bytes, size));
}

}  // namespace LM
