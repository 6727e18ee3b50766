/*
 * Finds a section by name in an ELF file using bounded positional reads only. Control runs from
 * open and fstat to the identification bytes, which choose the 32- or 64-bit field layout and the
 * byte order. It then reads the file header and resolves the section count and name-table index,
 * including their extended forms in section 0. Finally it loads the section-name table and scans
 * the section headers in order for the first exact name match. ElfFile refuses any read that
 * leaves the file, Fields decodes integers in the file's byte order, and the readSection lambda
 * guards the header offset arithmetic.
 */
#include "common/elf_section.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LM {
namespace {

constexpr std::uint32_t kSectionNoBits = 8;  // SHT_NOBITS: occupies no file space
constexpr std::uint32_t kExtendedIndex = 0xFFFF;  // SHN_XINDEX
// Far more than any real file has; a count above it is damage.
constexpr std::uint64_t kMaxSections = 1u << 16;
// The name table is read whole, so it is capped at 1 MiB.
constexpr std::uint64_t kMaxNameTable = 1u << 20;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

class ElfFile {
 public:
  ElfFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t size() const { return size_; }

  // Reads [offset, offset + length) when it lies wholly inside the file.
  bool Read(std::uint64_t offset, std::uint64_t length, std::string& out) const {
    // Neither bound forms offset + length, which could wrap: with size 100 and offset 90, lengths
    // up to 10 pass.
    if (offset > size_ || length > size_ - offset) return false;
    out.resize(static_cast<std::size_t>(length));
    std::size_t done = 0;
    while (done < out.size()) {
      // pread keeps the file position and may return short, so the loop resumes at done; 0 or an
      // error fails the read.
      ssize_t got = pread(fd_, out.data() + done, out.size() - done,
                          static_cast<off_t>(offset + done));
      if (got <= 0) return false;
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
  std::uint64_t size_;
};

// Fields of the ELF records at their offsets, in the file's byte order.
class Fields {
 public:
  Fields(const std::string& bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

  std::uint64_t Get(std::size_t offset, std::size_t width) const {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      // Most significant byte first: little-endian bytes 01 02 at width 2 give 0x0201.
      std::size_t at = bigEndian_ ? offset + i : offset + width - 1 - i;
      value = (value << 8) | static_cast<unsigned char>(bytes_[at]);
    }
    return value;
  }

 private:
  const std::string& bytes_;
  bool bigEndian_;
};

// Where the fields of the header and of a section header lie, per class.
struct Layout {
  std::size_t headerSize;
  std::size_t shoff, shentsize, shnum, shstrndx;
  std::size_t entrySize;
  std::size_t name, type, offset, size, link;
  std::size_t wordSize;  // width of addresses, offsets and sizes
};

// These are offsets of the ELF format: 64-bit headers put e_shoff at 0x28 and use 64-byte section
// headers with sh_size at 32.
constexpr Layout kElf32{52, 0x20, 0x2E, 0x30, 0x32, 40, 0, 4, 16, 20, 24, 4};
constexpr Layout kElf64{64, 0x28, 0x3A, 0x3C, 0x3E, 64, 0, 4, 24, 32, 40, 8};

struct Section {
  std::uint32_t name;
  std::uint32_t type;
  std::uint64_t offset;
  std::uint64_t size;
  std::uint32_t link;
};

}  // namespace

bool ReadElfSection(const std::string& nativePath, const std::string& name, std::size_t maxBytes,
                    std::string& bytes) {
  // O_NONBLOCK keeps a FIFO from blocking the open; S_ISREG then rejects it.
  Fd fd(open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return false;
  struct stat info{};
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return false;
  ElfFile file(fd.get(), static_cast<std::uint64_t>(info.st_size));

  std::string ident;
  if (!file.Read(0, 16, ident) || std::memcmp(ident.data(), "\x7F" "ELF", 4) != 0) return false;
  // Byte 4 is the class (1 = 32-bit, 2 = 64-bit) and byte 5 the byte order (1 little, 2 big).
  const Layout* layout = ident[4] == 1 ? &kElf32 : ident[4] == 2 ? &kElf64 : nullptr;
  if (!layout || (ident[5] != 1 && ident[5] != 2)) return false;
  const bool bigEndian = ident[5] == 2;

  std::string header;
  if (!file.Read(0, layout->headerSize, header)) return false;
  Fields head(header, bigEndian);
  const std::uint64_t shoff = head.Get(layout->shoff, layout->wordSize);
  const std::uint64_t entrySize = head.Get(layout->shentsize, 2);
  std::uint64_t count = head.Get(layout->shnum, 2);
  std::uint64_t nameIndex = head.Get(layout->shstrndx, 2);
  // Larger entries are stepped over by entrySize; this check also keeps entrySize nonzero for the
  // division in readSection.
  if (shoff == 0 || entrySize < layout->entrySize) return false;

  auto readSection = [&](std::uint64_t index, Section& section) {
    std::string entry;
    if (index > (UINT64_MAX - shoff) / entrySize) return false;
    if (!file.Read(shoff + index * entrySize, layout->entrySize, entry)) return false;
    Fields fields(entry, bigEndian);
    section.name = static_cast<std::uint32_t>(fields.Get(layout->name, 4));
    section.type = static_cast<std::uint32_t>(fields.Get(layout->type, 4));
    section.offset = fields.Get(layout->offset, layout->wordSize);
    section.size = fields.Get(layout->size, layout->wordSize);
    section.link = static_cast<std::uint32_t>(fields.Get(layout->link, 4));
    return true;
  };

  // Files with very many sections keep the real count and name-table index
  // in the first section header.
  if (count == 0 || nameIndex == kExtendedIndex) {
    Section first{};
    if (!readSection(0, first)) return false;
    // Section 0 holds the real count in sh_size and the name-table index in sh_link.
    if (count == 0) count = first.size;
    if (nameIndex == kExtendedIndex) nameIndex = first.link;
  }
  // The cap keeps count * entrySize below 2^32, so the next check cannot wrap.
  if (count == 0 || count > kMaxSections || nameIndex >= count) return false;
  // The whole table must lie in the file, or the file is damaged.
  if (shoff > file.size() || count * entrySize > file.size() - shoff) return false;

  Section names{};
  std::string nameTable;
  // A name table without file bytes fails like a missing one.
  if (!readSection(nameIndex, names) || names.type == kSectionNoBits ||
      names.size > kMaxNameTable || !file.Read(names.offset, names.size, nameTable)) {
    return false;
  }

  for (std::uint64_t i = 0; i < count; ++i) {
    Section section{};
    if (!readSection(i, section)) return false;
    if (section.type == kSectionNoBits || section.name >= nameTable.size()) continue;
    const char* start = nameTable.data() + section.name;
    // The search stops at the table's end, so an unterminated last name is skipped.
    const void* end = std::memchr(start, '\0', nameTable.size() - section.name);
    // Equal length is required: ".text" matches neither ".text.hot" nor ".tex".
    if (!end || static_cast<const char*>(end) - start != static_cast<std::ptrdiff_t>(name.size()) ||
        name.compare(0, name.size(), start, name.size()) != 0) {
      continue;
    }
    // An oversized match ends the search rather than looking for a later section of the same name.
    if (section.size > maxBytes) return false;
    return file.Read(section.offset, section.size, bytes);
  }
  return false;
}

}  // namespace LM
