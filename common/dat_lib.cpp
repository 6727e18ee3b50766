/*
 * Reads and writes packed data files: a fixed header of little-endian fields checked against the
 * real size, followed by a payload XOR-scrambled with a one-byte key. The file and buffer readers
 * share HeaderFits and Unscramble, then hand the header and a NUL-terminated payload to the
 * content object. The text loaders decode that payload from UTF-8. The writer builds the header,
 * scrambles a copy of the payload and replaces the target file whole.
 */
#include "common/dat_lib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/native_path.h"
#include "common/string_conversion.h"
#include "platform/win/os/file_replace.h"
#include "platform/win/os/win_errors.h"

namespace LM {
namespace {

// These are byte offsets into the header; every field there is four bytes except the key, which is
// the single byte at 48.
constexpr char kMagic[4] = {'K', 'P', 'D', 'F'};
constexpr std::size_t kTotalSizeAt = 24;
constexpr std::size_t kPayloadOffsetAt = 36;
constexpr std::size_t kPayloadSizeAt = 40;
constexpr std::size_t kScrambleAt = 44;
constexpr std::size_t kKeyAt = 48;

// Assembles four bytes low byte first, so the bytes 0x50 0x00 0x00 0x00 read as 80.
std::uint32_t Field(const DatLibHeader& header, std::size_t at) {
  return static_cast<std::uint32_t>(header[at]) | static_cast<std::uint32_t>(header[at + 1]) << 8 |
         static_cast<std::uint32_t>(header[at + 2]) << 16 |
         static_cast<std::uint32_t>(header[at + 3]) << 24;
}

void PutField(DatLibHeader& header, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) header[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Magic and the size fields against the real size, sums taken exactly.
bool HeaderFits(const DatLibHeader& header, std::uint64_t real_size) {
  // The offset is widened to 64 bits so that adding the payload size cannot wrap. In 32 bits, an
  // offset of 0xFFFFFFF0 plus a size of 0x20 would wrap to 0x10 and pass the check.
  const std::uint64_t offset = Field(header, kPayloadOffsetAt);
  return std::memcmp(header.data(), kMagic, sizeof kMagic) == 0 &&
         Field(header, kTotalSizeAt) == real_size && offset <= real_size &&
         offset + Field(header, kPayloadSizeAt) <= real_size;
}

// The unscrambled payload with its NUL; false when the flag is not 1.
bool Unscramble(const DatLibHeader& header, std::vector<std::uint8_t>& payload) {
  // The payload vector holds one byte more than the payload. Only the real bytes are XORed, and
  // the extra last byte becomes the terminating NUL.
  if (Field(header, kScrambleAt) != 1) return false;
  DatLib::Xor(payload.data(), static_cast<std::ptrdiff_t>(payload.size() - 1), header[kKeyAt]);
  payload.back() = 0;
  return true;
}

// pread leaves the descriptor's offset alone. An interrupted call is retried, while an error or an
// early end of file (0 bytes read) fails the whole read.
bool ReadExactly(int fd, void* into, std::size_t size, off_t at) {
  auto* bytes = static_cast<std::uint8_t*>(into);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd, bytes + done, size - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

class OpenFile {
 public:
  // O_NONBLOCK keeps open from waiting on a FIFO; ReadHeader then refuses anything that is not a
  // regular file.
  explicit OpenFile(const std::wstring& path)
      : fd_(open(ToNativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
  ~OpenFile() {
    if (fd_ >= 0) close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  // A regular file of a size a reader takes, with its header read and checked.
  bool ReadHeader(DatLibHeader& header, std::uint64_t* size) const {
    struct stat info {};
    if (fd_ < 0 || fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    *size = static_cast<std::uint64_t>(info.st_size);
    // The size limits are checked before reading, so a short file never reaches the header read
    // and a huge one is refused outright.
    if (*size < kDatLibHeaderBytes || *size > kMaxDatLibBytes) return false;
    return ReadExactly(fd_, header.data(), header.size(), 0) && HeaderFits(header, *size);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::size_t DatLib::Xor(void* bytes, std::ptrdiff_t size, std::uint8_t key) {
  // A null pointer or a size of zero or less changes nothing and reports 0 bytes.
  if (bytes == nullptr || size <= 0) return 0;
  auto* data = static_cast<std::uint8_t*>(bytes);
  for (std::ptrdiff_t i = 0; i < size; ++i) data[i] ^= key;
  return static_cast<std::size_t>(size);
}

bool DatLib::CheckFile(const std::wstring& path, DatLibHeader& header) {
  std::uint64_t size = 0;
  return OpenFile(path).ReadHeader(header, &size);
}

bool DatLib::ReadFile(const std::wstring& path, DatLibContent& content) {
  const OpenFile file(path);
  DatLibHeader header{};
  std::uint64_t size = 0;
  if (!file.ReadHeader(header, &size)) return false;
  // The payload size comes from a 32-bit field, so adding one for the NUL slot cannot overflow.
  // HeaderFits has already kept the payload within the file.
  std::vector<std::uint8_t> payload(Field(header, kPayloadSizeAt) + std::size_t{1});
  if (!ReadExactly(file.fd(), payload.data(), payload.size() - 1,
                   static_cast<off_t>(Field(header, kPayloadOffsetAt))) ||
      !Unscramble(header, payload)) {
    return false;
  }
  content.Set(header, std::move(payload));
  return true;
}

bool DatLib::ReadBuffer(const void* bytes, std::size_t size, DatLibContent& content) {
  // Checking the size first guarantees that the 80-byte header copy and the payload slice below
  // stay inside `bytes`.
  if (bytes == nullptr || size < kDatLibHeaderBytes || size > kMaxDatLibBytes) return false;
  const auto* data = static_cast<const std::uint8_t*>(bytes);
  DatLibHeader header;
  std::memcpy(header.data(), data, header.size());
  if (!HeaderFits(header, size)) return false;
  const std::uint32_t offset = Field(header, kPayloadOffsetAt);
  std::vector<std::uint8_t> payload(data + offset, data + offset + Field(header, kPayloadSizeAt));
  payload.push_back(0);
  if (!Unscramble(header, payload)) return false;
  content.Set(header, std::move(payload));
  return true;
}

bool DatLib::WriteFile(const std::wstring& path, const DatLibDescription& description) {
  // A null payload is accepted only with a size of zero.
  if (description.payload == nullptr && description.payload_size != 0) return false;
  // This cap keeps the total-size field, payload_size plus 80, within 32 bits.
  if (description.payload_size > kMaxDatLibBytes - kDatLibHeaderBytes) return false;
  DatLibHeader header{};
  std::memcpy(header.data(), kMagic, sizeof kMagic);
  // The header length at 4 and the payload offset at 36 are both 80, so the payload starts right
  // after the header.
  PutField(header, 4, kDatLibHeaderBytes);
  PutField(header, 8, description.value_a);
  PutField(header, 12, description.value_b);
  PutField(header, 16, description.value_c);
  PutField(header, 20, description.value_d);
  PutField(header, kTotalSizeAt, description.payload_size + kDatLibHeaderBytes);
  PutField(header, 28, description.value_e);
  PutField(header, 32, description.value_f);
  PutField(header, kPayloadOffsetAt, kDatLibHeaderBytes);
  PutField(header, kPayloadSizeAt, description.payload_size);
  PutField(header, kScrambleAt, 1);
  header[kKeyAt] = description.key;

  // The payload is copied here before scrambling, which is why the caller's bytes stay unchanged.
  std::string bytes(reinterpret_cast<const char*>(header.data()), header.size());
  if (description.payload_size != 0) {
    bytes.append(static_cast<const char*>(description.payload), description.payload_size);
  }
  // A payload size of 0 makes Xor a no-op.
  Xor(bytes.data() + kDatLibHeaderBytes, description.payload_size, description.key);
  return win::ReplaceFileContents(ToNativePath(path), bytes, win::kNewFileModeFromUmask) ==
         win::ERROR_SUCCESS;
}

bool DatLib::LoadText(const std::wstring& path, DatLibTextContent& content) {
  if (!ReadFile(path, content)) return false;
  content.text = UTF8ToUnicode(std::string(content.payload(), content.payload_size()));
  return true;
}

bool DatLib::LoadTextBuffer(const void* bytes, std::size_t size, DatLibTextContent& content) {
  if (!ReadBuffer(bytes, size, content)) return false;
  content.text = UTF8ToUnicode(std::string(content.payload(), content.payload_size()));
  return true;
}

// On failure `text` keeps whatever value it had before the call.
bool DatLib::LoadText(const std::wstring& path, std::wstring& text) {
  DatLibTextContent content;
  if (!LoadText(path, content)) return false;
  text = std::move(content.text);
  return true;
}

// An empty result can mean any failure or simply an empty payload; the two cannot be told apart
// here.
std::wstring ReadDatLibFile(const std::wstring& path) {
  DatLibTextContent content;
  return DatLib::LoadText(path, content) ? std::move(content.text) : std::wstring();
}

std::wstring ReadDatLibBuffer(const void* bytes, std::size_t size) {
  DatLibTextContent content;
  return DatLib::LoadTextBuffer(bytes, size, content) ? std::move(content.text) : std::wstring();
}

}  // namespace LM
