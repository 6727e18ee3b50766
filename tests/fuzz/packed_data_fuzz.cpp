// Packed data files and the payload cipher: both read what a download or a
// file beside the program hands them, with every size taken from the bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/cipher.h"
#include "common/dat_lib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LM::DatLibContent content;
  if (LM::DatLib::ReadBuffer(data, size, content) && size < 80) __builtin_trap();
  LM::ReadDatLibBuffer(data, size);

  static const std::uint8_t key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                       17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
  static const std::uint8_t vector[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  const LM::CCipher cipher(key, vector);
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string plain = cipher.DecryptBase64(text);
  // What decrypts must encrypt back to text that decrypts the same.
  if (!plain.empty() && cipher.DecryptBase64(cipher.EncryptBase64(plain)) != plain) {
    __builtin_trap();
  }
  return 0;
}
