#pragma once
// A converter between two code pages named by text. Code pages 1200 and 1201
// are UTF-16 little- and big-endian byte streams; the output always carries a
// terminating zero (one zero byte after multi-byte text, one zero UTF-16 unit
// after UTF-16 text) inside the buffer's capacity.
//
// Failures set errno: 9 for a bad code-page pair, 22 for an unknown name or
// page, 42 for an odd UTF-16 byte count, 12 when memory runs out.

#include <cstdint>
#include <string>

#include "common/lm_buffer.h"

namespace LM {

// Source page in the high 16 bits, target page in the low 16 bits.
inline constexpr std::uint32_t kNoCodePagePair = 0xFFFFFFFFu;

struct CodePageHandle {
  std::uint32_t pair = 0;  // 0 or kNoCodePagePair: closed
  bool open = false;
};

// Text types (1 to 18) of the byte-order-mark detection and OpenTypes.
inline constexpr int kTextTypeUtf8 = 6;
inline constexpr int kTextTypeUtf16Le = 9;
inline constexpr int kTextTypeUtf16Be = 8;
inline constexpr int kTextTypeUtf32Le = 12;
inline constexpr int kTextTypeUtf32Be = 11;

bool IsUnicodeCodePage(std::uint32_t codePage);

// Names are matched byte for byte ("UTF-8", "UCS-2-LE", ...); a null or empty
// name stands for the ANSI page. kNoCodePagePair with errno 22 for unknown
// names, pages this system cannot convert, or two empty names.
std::uint32_t ParseCodePageNames(const char* targetName, const char* sourceName);

// 0 on success (also for null bytes or a count of 0, which free the output);
// -1 with errno set on failure.
int ConvertCodePage(std::uint32_t pair, const char* bytes, std::uint32_t count,
                    LMDynamicBuffer& out);

// The code-page name of a text type; empty for numbers outside 1 to 18.
std::string GetTextTypeName(int textType);
// True when the bytes begin with a recognised byte-order mark; `textType`
// (may be null) receives its text type.
bool DetectTextBom(const char* bytes, std::uint32_t count, int* textType);

int ResetCodePageHandle(CodePageHandle* handle);
// Closes a handle whose pair is 0 or kNoCodePagePair; clears errno when open.
bool IsCodePageHandleOpen(CodePageHandle* handle);
void ClearConvertError();
// ConvertCodePage of the handle's pair; -1 when any pointer is missing.
int ConvertWithHandle(CodePageHandle* handle, const char** data, const std::uint32_t* count,
                      LMDynamicBuffer* out);

class CCodePageConverter {
 public:
  CCodePageConverter();
  ~CCodePageConverter();
  CCodePageConverter(const CCodePageConverter&) = delete;
  CCodePageConverter& operator=(const CCodePageConverter&) = delete;

  // False when already open or when the names are refused.
  bool Open(const char* targetName, const char* sourceName);
  bool OpenTypes(int targetType, int sourceType);
  // True when it was open.
  bool Close();
  bool IsOpen() const { return handle_.open; }

  // False at once for null bytes or a count of 0, or when not open.
  bool Convert(const char* bytes, std::uint32_t count, LMDynamicBuffer& out);
  // The output up to its first zero byte; `out` is set only on success.
  bool ConvertToString(const char* bytes, std::uint32_t count, std::string& out);
  // The UTF-16 output (in the target's byte order; little-endian for a
  // multi-byte target) up to its first zero unit, surrogate pairs joined and
  // lone surrogates turned into U+FFFD; `out` is set only on success.
  bool ConvertToWide(const char* bytes, std::uint32_t count, std::wstring& out);

 private:
  CodePageHandle handle_;
};

}  // namespace LM
