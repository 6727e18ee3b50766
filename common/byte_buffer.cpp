/*
 * CByteBuffer holds bytes either in its own vector or through a borrowed pointer, with size_ as
 * the room it offers and length_ as the bytes filled. Assign and AssignText set the content,
 * ReadStream and ReadHandle fill the room from a file, and SubBuffer lends a window into it.
 * Append always ends with owned storage, copying borrowed bytes first.
 */
#include "common/byte_buffer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "common/hex_digits.h"
#include "platform/win/utf_codec.h"

namespace LM {
namespace {

bool IsGap(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

// Appends the UTF-16 units of one code point, as the original system's wide
// strings held them. A lone surrogate keeps its unit, so the escaped bytes of
// a name that is not UTF-8 come back as those bytes.
void AppendUtf16Units(std::vector<std::uint16_t>& out, wchar_t c) {
  const auto code = static_cast<char32_t>(c);
  if (utf::IsSurrogate(code)) {
    out.push_back(static_cast<std::uint16_t>(code));
  } else {
    utf::AppendUtf16(out, code);
  }
}

// Bytes are one or two hex digits between spaces, tabs or line breaks. "0a 1\tFF" gives 0x0A, 0x01
// and 0xFF, and "ABC" gives 0xAB then 0x0C; any other character fails the whole parse.
bool ParseHexText(const std::wstring& text, std::vector<std::uint8_t>& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (IsGap(text[i])) {
      ++i;
      continue;
    }
    if (!IsHexDigit(text[i])) return false;
    int value = HexValue(text[i++]);
    if (i < text.size() && !IsGap(text[i])) {
      if (!IsHexDigit(text[i])) return false;
      value = value * 16 + HexValue(text[i++]);
    }
    out.push_back(static_cast<std::uint8_t>(value));
  }
  return true;
}

}  // namespace

CByteBuffer::CByteBuffer(const void* bytes, std::uint32_t size, Storage storage) {
  Assign(bytes, size, storage);
}

bool CByteBuffer::Own(std::uint32_t size) {
  try {
    owned_.assign(size, 0);
    return true;
  } catch (const std::bad_alloc&) {
    Clear();
    return false;
  }
}

void CByteBuffer::Assign(const void* bytes, std::uint32_t size, Storage storage) {
  Clear();
  if (storage == Storage::Copy) {
    if (size == 0 || !Own(size)) return;
    size_ = size;
    // A null source with Copy still allocates zeroed room of `size` but leaves length_ at 0: an
    // empty buffer ready to be filled.
    if (bytes != nullptr) {
      std::memcpy(owned_.data(), bytes, size);
      length_ = size;
    }
    return;
  }
  if (bytes == nullptr || size == 0) return;
  // The buffer offers borrowed bytes for filling too, as the caller decides.
  borrowed_ = static_cast<std::uint8_t*>(const_cast<void*>(bytes));
  size_ = size;
  length_ = size;
}

// Returns the new length, or 0 for an empty text, a bad hex text or short memory; every failing
// case leaves the buffer cleared.
std::uint32_t CByteBuffer::AssignText(const std::wstring& text, bool raw) {
  Clear();
  std::vector<std::uint8_t> bytes;
  try {
    if (raw) {
      std::vector<std::uint16_t> units;
      for (wchar_t c : text) AppendUtf16Units(units, c);
      bytes.reserve(units.size());
      // Each unit keeps only its low byte: L"é" (U+00E9) gives 0xE9, while a unit above 0xFF loses
      // its high byte.
      for (std::uint16_t unit : units) bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    } else if (!ParseHexText(text, bytes)) {
      return 0;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (bytes.size() > UINT32_MAX) return 0;
  owned_ = std::move(bytes);
  size_ = length_ = static_cast<std::uint32_t>(owned_.size());
  return length_;
}

std::uint32_t CByteBuffer::ReadStream(std::FILE* stream) {
  length_ = 0;
  if (stream == nullptr || size_ == 0) return 0;
  length_ = static_cast<std::uint32_t>(std::fread(Data(), 1, size_, stream));
  return length_;
}

std::uint32_t CByteBuffer::ReadHandle(int fd, std::uint32_t count, std::int64_t offset) {
  length_ = 0;
  if (fd < 0) return 0;
  // A count of 0 means the whole room, and a negative offset reads from the current file position.
  // There is one read call, so a short read is kept as it comes; end of file or an error gives 0.
  const std::uint32_t amount = (count == 0) ? size_ : std::min(count, size_);
  if (amount == 0) return 0;
  if (offset >= 0 && ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return 0;
  ssize_t got;
  do {
    got = ::read(fd, Data(), amount);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return 0;
  length_ = static_cast<std::uint32_t>(got);
  return length_;
}

CByteBuffer CByteBuffer::SubBuffer(std::uint32_t offset, std::uint32_t count) const {
  if (offset >= size_) return CByteBuffer();
  // The part borrows this buffer's bytes and is clipped to the room, not the filled length: room
  // 10, offset 8 and count 5 give 2 bytes. It stays valid only while this storage stays in place.
  return CByteBuffer(Data() + offset, std::min(count, size_ - offset), Storage::Borrow);
}

std::uint32_t CByteBuffer::Append(const CByteBuffer& other) {
  if (other.length_ == 0) return 0;
  if (static_cast<std::uint64_t>(length_) + other.length_ > UINT32_MAX) return 0;
  try {
    // A copy first: the other may be this buffer or borrow from it, and
    // growing the storage would move those bytes.
    const std::vector<std::uint8_t> tail(other.Data(), other.Data() + other.length_);
    // Borrowed bytes become owned, with room equal to the length, before any growth.
    if (owned_.empty() && borrowed_ != nullptr) {
      std::vector<std::uint8_t> own(borrowed_, borrowed_ + length_);
      owned_ = std::move(own);
      borrowed_ = nullptr;
      size_ = length_;
    }
    // When the free room is short, the room grows by the other's whole length: room 6 holding 4,
    // adding 3, becomes room 9.
    if (size_ - length_ < other.length_) {
      const std::uint64_t grown = static_cast<std::uint64_t>(size_) + other.length_;
      if (grown > UINT32_MAX) return 0;
      owned_.resize(static_cast<std::size_t>(grown), 0);
      size_ = static_cast<std::uint32_t>(grown);
    }
    std::memcpy(owned_.data() + length_, tail.data(), tail.size());
  } catch (const std::bad_alloc&) {
    return 0;
  }
  length_ += other.length_;
  return length_;
}

void CByteBuffer::Clear() {
  // Swapping with an empty vector gives back the memory, which clear() would keep.
  std::vector<std::uint8_t>().swap(owned_);
  borrowed_ = nullptr;
  size_ = 0;
  length_ = 0;
}

void CByteBuffer::ResetLength() {
  length_ = 0;
  borrowed_ = nullptr;
  // Without the borrowed bytes only the owned storage is left to offer; a
  // size still counting the borrowed bytes would let a fill write through a
  // null pointer.
  size_ = static_cast<std::uint32_t>(owned_.size());
}

std::uint8_t* CByteBuffer::Data() const {
  // An empty owned vector falls back to the borrowed pointer, which is null after Clear or
  // ResetLength.
  if (!owned_.empty()) return const_cast<std::uint8_t*>(owned_.data());
  return borrowed_;
}

void CByteBuffer::SetLength(std::uint32_t length) { length_ = std::min(length, size_); }

std::uint8_t CByteBuffer::ByteAt(std::uint32_t index) const {
  return index < length_ ? Data()[index] : 0;
}

std::uint8_t* CByteBuffer::PtrAt(std::uint32_t index) const {
  return index < size_ ? Data() + index : nullptr;
}

int CByteBuffer::Compare(const CByteBuffer& other) const {
  // Different lengths order by length, clamped to int: 5 against 3 gives 2, and two empty buffers
  // give 0. Equal non-zero lengths compare bytes, reduced to -1, 0 or 1.
  if (length_ != other.length_ || length_ == 0) {
    const std::int64_t diff = static_cast<std::int64_t>(length_) - other.length_;
    return static_cast<int>(std::clamp<std::int64_t>(diff, INT_MIN, INT_MAX));
  }
  const int order = std::memcmp(Data(), other.Data(), length_);
  return (order > 0) - (order < 0);
}

std::wstring CByteBuffer::HexDump(std::uint64_t base_address, std::uint32_t bytes_per_row) const {
  return FormatHexDump(Data(), length_, base_address, bytes_per_row);
}

void CByteBuffer::HexDumpColumns(std::wstring& address_text, std::wstring& hex_text,
                                 std::wstring& char_text, std::uint64_t base_address,
                                 std::uint32_t bytes_per_row) const {
  FormatHexDumpColumns(Data(), length_, address_text, hex_text, char_text, base_address,
                       bytes_per_row);
}

}  // namespace LM
