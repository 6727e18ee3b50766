#pragma once
// A block of bytes that the buffer either owns or borrows from its caller,
// with a declared size (how much the fill operations may write) and a filled
// length.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace LM {

class CByteBuffer {
 public:
  // Whether Assign copies the caller's bytes or only points at them.
  enum class Storage { Copy, Borrow };

  CByteBuffer() = default;
  // Borrowed memory must outlive the buffer; the fill operations write into
  // it, so borrow only memory that may be written when filling.
  CByteBuffer(const void* bytes, std::uint32_t size, Storage storage);

  // Drops the content, then copies or borrows size bytes. Copying from a null
  // pointer makes size zeroed owned bytes with nothing filled yet.
  void Assign(const void* bytes, std::uint32_t size, Storage storage);

  // Fills owned bytes from text: with raw, the low 8 bits of each UTF-16 unit;
  // otherwise hexadecimal digit pairs between spaces, tabs, line feeds and
  // carriage returns (an odd digit before a gap or the end is a byte alone).
  // Text holding any other character is refused: the buffer is left empty
  // and 0 comes back. Returns the byte count.
  std::uint32_t AssignText(const std::wstring& text, bool raw);

  // One read of up to Size() bytes from the stream's current position.
  // Returns the bytes read, which also become the length; the caller tells a
  // read error from the end with ferror.
  std::uint32_t ReadStream(std::FILE* stream);

  // One read from a file descriptor of the smaller of count (0: all of Size())
  // and Size() bytes; a non-negative offset seeks there from the file start
  // first, a negative one reads from the current position. Returns the bytes
  // read (0 on any error), which also become the length.
  std::uint32_t ReadHandle(int fd, std::uint32_t count, std::int64_t offset);

  // A buffer borrowing up to count of this buffer's bytes from offset; empty
  // when offset is at or beyond the size.
  CByteBuffer SubBuffer(std::uint32_t offset, std::uint32_t count) const;

  // Appends the other buffer's filled bytes, taking ownership of a borrowed
  // content first. Returns the new length, or 0 with nothing changed when the
  // other is empty or the result would not fit in 32 bits or in memory.
  std::uint32_t Append(const CByteBuffer& other);

  void Clear();
  // Forgets the filled bytes but keeps owned storage for reuse.
  void ResetLength();

  std::uint8_t* Data() const;
  std::uint32_t Size() const { return size_; }
  std::uint32_t Length() const { return length_; }
  void SetLength(std::uint32_t length);
  std::uint8_t ByteAt(std::uint32_t index) const;
  std::uint8_t* PtrAt(std::uint32_t index) const;

  // Shorter content sorts first; equal lengths compare bytes as unsigned.
  int Compare(const CByteBuffer& other) const;
  bool Less(const CByteBuffer& other) const { return Compare(other) < 0; }

  std::wstring HexDump(std::uint64_t base_address, std::uint32_t bytes_per_row) const;
  void HexDumpColumns(std::wstring& address_text, std::wstring& hex_text,
                      std::wstring& char_text, std::uint64_t base_address,
                      std::uint32_t bytes_per_row) const;

 private:
  bool Own(std::uint32_t size);

  std::vector<std::uint8_t> owned_;
  std::uint8_t* borrowed_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t length_ = 0;
};

}  // namespace LM
