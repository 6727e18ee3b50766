/*
 * Converts byte strings between code pages named by text. ParseCodePageNames turns a target and a
 * source name into a pair, with the source page in the upper 16 bits and the target in the lower,
 * and ConvertCodePage dispatches on that pair. UTF-16 to UTF-16 is a byte swap, and UTF-16 to or
 * from a multi-byte page goes through wide text in code_page_codec. Two multi-byte pages are
 * joined through UTF-16LE. CCodePageConverter holds one pair in a CodePageHandle between Open and
 * Close; failures set errno to fixed numbers.
 */
#include "common/code_page_converter.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "common/code_page_codec.h"
#include "common/string_conversion.h"

namespace LM {
namespace {

// Fixed numbers that callers test errno against, whatever the local names.
constexpr int kErrorBadPair = 9;
constexpr int kErrorUnknownName = 22;
constexpr int kErrorOddUtf16 = 42;
constexpr int kErrorNoMemory = 12;

struct CodePageName {
  std::uint32_t page;
  const char* name;
};

// Searched in this order; names compare byte for byte.
constexpr CodePageName kCodePageNames[] = {
    {936, "ANSI/OEM - Simplified Chinese (PLM, Singapore)"},
    {950, "ANSI/OEM - Traditional Chinese"},
    {CP_UTF16LE, "UCS-2-LE"},
    {CP_UTF16BE, "UCS-2-BE"},
    {54936, "Windows XP: GB18030 Simplified Chinese (4 Byte)"},
    {CP_UTF7, "UTF-7"},
    {CP_UTF8, "UTF-8"},
    {65005, "UTF-32-LE"},
    {65006, "UTF-32-BE"},
};

// Sets errno and returns -1, the failure value that ConvertCodePage passes up.
int Fail(int error) {
  errno = error;
  return -1;
}

bool IsConvertiblePage(std::uint32_t page) {
  return IsUnicodeCodePage(page) || IsMultiByteCodePageAvailable(page);
}

// Puts `payload` and `zeros` zero bytes into the output; the length counts the
// payload only.
int StoreOutput(const char* payload, std::size_t size, std::uint32_t zeros, LMDynamicBuffer& out) {
  // Keeps the length plus the zero bytes within 32 bits. The zeros let callers read the result as
  // a string: converting "ab" to UTF-16LE stores 61 00 62 00 then 00 00, with length 4.
  if (size > std::numeric_limits<std::uint32_t>::max() - zeros) return Fail(kErrorNoMemory);
  const auto length = static_cast<std::uint32_t>(size);
  if (!out.Reserve(length + zeros)) return Fail(kErrorNoMemory);
  if (length > 0) std::memcpy(out.Data(), payload, length);
  std::memset(out.Data() + length, 0, zeros);
  out.SetLength(length);
  return 0;
}

int SwapUtf16(const char* bytes, std::uint32_t count, LMDynamicBuffer& out) {
  // An odd count has no partner for its last byte; swapping it would read
  // past the input.
  if (count % 2 != 0) return Fail(kErrorOddUtf16);
  // Swapped in a copy, so the input is left as it was.
  std::string swapped(bytes, count);
  for (std::uint32_t i = 0; i < count; i += 2) std::swap(swapped[i], swapped[i + 1]);
  return StoreOutput(swapped.data(), swapped.size(), 2, out);
}

int Utf16ToMultiByte(std::uint32_t source, std::uint32_t target, const char* bytes,
                     std::uint32_t count, LMDynamicBuffer& out) {
  if (count % 2 != 0) return Fail(kErrorOddUtf16);
  const std::wstring text = DecodeUtf16(bytes, count, source == CP_UTF16BE);
  std::string encoded;
  // With defaultChar 0, text the page cannot hold gets the page's own replacement. An unavailable
  // target or an empty result frees out and still returns 0.
  if (!EncodeMultiByte(target, text.data(), text.size(), 0, nullptr, encoded) || encoded.empty()) {
    out.Free();
    return 0;
  }
  // A multi-byte result gets one zero byte after it, a UTF-16 result two.
  return StoreOutput(encoded.data(), encoded.size(), 1, out);
}

int MultiByteToUtf16(std::uint32_t source, std::uint32_t target, const char* bytes,
                     std::uint32_t count, LMDynamicBuffer& out) {
  std::wstring text;
  if (!DecodeMultiByte(source, bytes, count, text) || text.empty()) {
    out.Free();
    return 0;
  }
  const std::string units = EncodeUtf16(text.data(), text.size(), target == CP_UTF16BE);
  return StoreOutput(units.data(), units.size(), 2, out);
}

}  // namespace

bool IsUnicodeCodePage(std::uint32_t codePage) {
  return codePage == CP_UTF16LE || codePage == CP_UTF16BE;
}

std::uint32_t ParseCodePageNames(const char* targetName, const char* sourceName) {
  const std::uint32_t ansi = GetAnsiCodePage();
  // Known starts true for an absent or empty name, which then stands for the ANSI page.
  bool targetKnown = targetName == nullptr || *targetName == '\0';
  bool sourceKnown = sourceName == nullptr || *sourceName == '\0';
  if (targetKnown && sourceKnown) {
    errno = kErrorUnknownName;
    return kNoCodePagePair;
  }
  std::uint32_t target = targetKnown ? ansi : 0;
  std::uint32_t source = sourceKnown ? ansi : 0;
  // One pass matches both names, and the loop stops once both are found.
  for (const CodePageName& row : kCodePageNames) {
    if (!sourceKnown && std::strcmp(sourceName, row.name) == 0) {
      source = row.page;
      sourceKnown = true;
      if (targetKnown) break;
    }
    if (!targetKnown && std::strcmp(targetName, row.name) == 0) {
      target = row.page;
      targetKnown = true;
      if (sourceKnown) break;
    }
  }
  // The UTF-32 rows match names but fail here, since neither page is UTF-16 nor one the codec can
  // convert.
  if (!targetKnown || !sourceKnown || !IsConvertiblePage(source) || !IsConvertiblePage(target)) {
    errno = kErrorUnknownName;
    return kNoCodePagePair;
  }
  // Source goes high and target low: converting 936 text to UTF-8 gives 936 << 16 | 65001.
  return source << 16 | target;
}

int ConvertCodePage(std::uint32_t pair, const char* bytes, std::uint32_t count,
                    LMDynamicBuffer& out) {
  // Null or empty input frees out and counts as success.
  if (bytes == nullptr || count == 0) {
    out.Free();
    return 0;
  }
  const std::uint32_t source = pair >> 16;
  const std::uint32_t target = pair & 0xFFFF;
  // A half equal to 0xFFFF is refused with the bad-pair number.
  if (source == 0xFFFF || target == 0xFFFF) return Fail(kErrorBadPair);
  // For the same page, the bytes are copied unchanged with two zero bytes after them.
  if (source == target) return StoreOutput(bytes, count, 2, out);
  if (IsUnicodeCodePage(source) && IsUnicodeCodePage(target)) return SwapUtf16(bytes, count, out);
  if (IsUnicodeCodePage(source)) return Utf16ToMultiByte(source, target, bytes, count, out);
  if (IsUnicodeCodePage(target)) return MultiByteToUtf16(source, target, bytes, count, out);
  // Two multi-byte pages meet through UTF-16LE. 936 to UTF-8 first becomes UTF-16LE, then goes
  // from there to 65001 through Utf16ToMultiByte.
  LMDynamicBuffer utf16;
  if (ConvertCodePage(source << 16 | CP_UTF16LE, bytes, count, utf16) != 0) return -1;
  return ConvertCodePage(CP_UTF16LE << 16 | target, utf16.Data(), utf16.Length(), out);
}

// Type numbers map to table names. An unknown type gives an empty name, which ParseCodePageNames
// takes as the ANSI page.
std::string GetTextTypeName(int textType) {
  switch (textType) {
    case 1:
    case 2: return "ANSI/OEM - Simplified Chinese (PLM, Singapore)";
    case 3: return "Windows XP: GB18030 Simplified Chinese (4 Byte)";
    case 4: return "ANSI/OEM - Traditional Chinese";
    case 5: return "UTF-7";
    case 6: return "UTF-8";
    case 7:
    case 9:
    case 13:
    case 15: return "UCS-2-LE";
    case 8:
    case 14: return "UCS-2-BE";
    case 10:
    case 12:
    case 16:
    case 18: return "UTF-32-LE";
    case 11:
    case 17: return "UTF-32-BE";
    default: return {};
  }
}

bool DetectTextBom(const char* bytes, std::uint32_t count, int* textType) {
  if (bytes == nullptr || count < 2) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  int type = 0;
  // FF FE is checked for two following zero bytes first, so FF FE 00 00 reads as UTF-32LE while FF
  // FE 41 00 reads as UTF-16LE.
  if (b[0] == 0xFF && b[1] == 0xFE) {
    type = count >= 4 && b[2] == 0 && b[3] == 0 ? kTextTypeUtf32Le : kTextTypeUtf16Le;
  } else if (b[0] == 0xFE && b[1] == 0xFF) {
    type = kTextTypeUtf16Be;
  } else if (count >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    type = kTextTypeUtf8;
  } else if (count >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) {
    type = kTextTypeUtf32Be;
  } else {
    return false;
  }
  if (textType) *textType = type;
  return true;
}

// Only the pair is cleared; the open flag is left to the caller, as Close does.
int ResetCodePageHandle(CodePageHandle* handle) {
  if (handle) handle->pair = 0;
  return 0;
}

bool IsCodePageHandleOpen(CodePageHandle* handle) {
  if (handle == nullptr) return false;
  // A cleared or unparsed pair counts as closed whatever the flag says, and the flag is updated to
  // match.
  if (handle->pair == 0 || handle->pair == kNoCodePagePair) handle->open = false;
  // An open handle also clears errno.
  if (handle->open) errno = 0;
  return handle->open;
}

void ClearConvertError() { errno = 0; }

int ConvertWithHandle(CodePageHandle* handle, const char** data, const std::uint32_t* count,
                      LMDynamicBuffer* out) {
  // Null arguments give -1 without touching errno.
  if (!handle || !data || !count || !*data || !out) return -1;
  return ConvertCodePage(handle->pair, *data, *count, *out);
}

CCodePageConverter::CCodePageConverter() = default;

CCodePageConverter::~CCodePageConverter() { Close(); }

bool CCodePageConverter::Open(const char* targetName, const char* sourceName) {
  // An open converter must be closed before it is opened again.
  if (IsCodePageHandleOpen(&handle_)) return false;
  const std::uint32_t pair = ParseCodePageNames(targetName, sourceName);
  if (pair == kNoCodePagePair) return false;
  handle_.pair = pair;
  handle_.open = true;
  return true;
}

bool CCodePageConverter::OpenTypes(int targetType, int sourceType) {
  // The names are temporaries whose c_str stays valid until Open returns.
  return Open(GetTextTypeName(targetType).c_str(), GetTextTypeName(sourceType).c_str());
}

bool CCodePageConverter::Close() {
  if (!IsCodePageHandleOpen(&handle_)) return false;
  ResetCodePageHandle(&handle_);
  handle_.open = false;
  return true;
}

bool CCodePageConverter::Convert(const char* bytes, std::uint32_t count, LMDynamicBuffer& out) {
  if (bytes == nullptr || count == 0) return false;
  // errno is cleared first, so a failed conversion leaves only its own number there.
  ClearConvertError();
  if (!IsCodePageHandleOpen(&handle_)) return false;
  return ConvertWithHandle(&handle_, &bytes, &count, &out) == 0;
}

bool CCodePageConverter::ConvertToString(const char* bytes, std::uint32_t count, std::string& out) {
  LMDynamicBuffer buffer;
  if (!Convert(bytes, count, buffer)) return false;
  const char* data = buffer.Data();
  // The string ends at the first zero byte within the length, so text with an embedded NUL is cut
  // short.
  out = data ? std::string(data, strnlen(data, buffer.Length())) : std::string();
  return true;
}

bool CCodePageConverter::ConvertToWide(const char* bytes, std::uint32_t count, std::wstring& out) {
  LMDynamicBuffer buffer;
  if (!Convert(bytes, count, buffer)) return false;
  // The byte order follows the target half of the pair.
  const bool bigEndian = (handle_.pair & 0xFFFF) == CP_UTF16BE;
  std::wstring text = buffer.Length() == 0 ? std::wstring()
                                           : DecodeUtf16(buffer.Data(), buffer.Length(), bigEndian);
  // Wide text likewise ends at its first NUL.
  const std::size_t zero = text.find(L'\0');
  if (zero != std::wstring::npos) text.resize(zero);
  out = std::move(text);
  return true;
}

}  // namespace LM
