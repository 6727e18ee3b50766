/*
 * Converts between wide and narrow text on top of DecodeMultiByte, EncodeMultiByte and
 * CCodePageConverter. ToWide and ToNarrow try the page stored by SetProgramCodePage first, and
 * fall back on CP_ACP when none is set or that attempt fails. The direct UTF-8 calls turn any
 * failure into an empty result, while the MultiByte calls also report it through ok.
 */
#include "common/string_conversion.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <limits>

#include "common/code_page_codec.h"
#include "common/code_page_converter.h"

namespace LM {
namespace {

// Atomic so that a conversion on one thread reads a whole value while another thread sets the
// page; 0 means no program page.
std::atomic<std::uint32_t> g_programCodePage{0};

std::string UpToFirstZero(std::string text) {
  const std::size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

}  // namespace

std::uint32_t GetAnsiCodePage() { return CP_UTF8; }

std::wstring UTF8ToUnicode(const char* text) {
  if (text == nullptr || *text == '\0') return {};
  std::wstring out;
  if (!DecodeMultiByte(CP_UTF8, text, std::strlen(text), out)) return {};
  return out;
}

std::wstring UTF8ToUnicode(const std::string& text) { return UTF8ToUnicode(text.c_str()); }

std::string UnicodeToUTF8(const wchar_t* text) {
  if (text == nullptr || *text == L'\0') return {};
  std::string out;
  if (!EncodeMultiByte(CP_UTF8, text, std::wcslen(text), 0, nullptr, out)) return {};
  return out;
}

std::string UnicodeToUTF8(const std::wstring& text) { return UnicodeToUTF8(text.c_str()); }

void SetProgramCodePage(std::uint32_t codePage) { g_programCodePage.store(codePage); }

std::uint32_t GetProgramCodePage() { return g_programCodePage.load(); }

std::wstring MultiByteToWide(const char* bytes, int length, std::uint32_t codePage, bool* ok) {
  if (ok) *ok = true;
  if (bytes == nullptr) return {};
  // The terminator of a zero-terminated text is not part of the text.
  const std::size_t count = length < 0 ? std::strlen(bytes) : static_cast<std::size_t>(length);
  std::wstring out;
  // An input that decodes to nothing counts as a failure, just as a zero count or a failed decode
  // does.
  if (count == 0 || !DecodeMultiByte(codePage, bytes, count, out) || out.empty()) {
    if (ok) *ok = false;
    return {};
  }
  return out;
}

std::wstring ToWideN(const char* bytes, int length) {
  // The program page gets the first try; CP_ACP runs only when that page is unset or its decode
  // fails, and that second result is returned whatever it is.
  const std::uint32_t programPage = GetProgramCodePage();
  if (programPage != 0) {
    bool ok = false;
    std::wstring text = MultiByteToWide(bytes, length, programPage, &ok);
    if (ok) return text;
  }
  return MultiByteToWide(bytes, length, CP_ACP, nullptr);
}

std::wstring ToWide(const std::string& text) {
  // ToWideN takes an int length, so a text longer than INT_MAX characters gives an empty result
  // rather than a wrapped length.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  return ToWideN(text.data(), static_cast<int>(text.size()));
}

std::wstring ToWide(const char* text) {
  if (text == nullptr) return {};
  return ToWideN(text, -1);
}

std::string WideToMultiByte(const std::wstring& text, std::uint32_t codePage, char defaultChar,
                            bool* usedDefault, bool* ok) {
  if (ok) *ok = true;
  if (usedDefault) *usedDefault = false;
  std::string out;
  bool substituted = false;
  if (text.empty() || !EncodeMultiByte(codePage, text.data(), text.size(), defaultChar,
                                       &substituted, out)) {
    if (ok) *ok = false;
    return {};
  }
  // usedDefault is only filled when the caller gave a default character; with 0 it stays false.
  if (defaultChar != 0 && usedDefault) *usedDefault = substituted;
  return UpToFirstZero(std::move(out));
}

std::string ToNarrowEx(const std::wstring& text, char defaultChar, bool* usedDefault) {
  const std::uint32_t programPage = GetProgramCodePage();
  if (programPage != 0) {
    bool ok = false;
    std::string narrow = WideToMultiByte(text, programPage, defaultChar, usedDefault, &ok);
    if (ok) return narrow;
  }
  return WideToMultiByte(text, CP_ACP, defaultChar, usedDefault, nullptr);
}

std::string ToNarrow(const std::wstring& text) { return ToNarrowEx(text, '_', nullptr); }

bool Utf8ToWide(const char* bytes, std::uint32_t count, std::wstring& out) {
  // A fresh converter is made for each call, opened for UTF-8 in and UTF-16LE out; a failed open
  // returns false with out untouched.
  CCodePageConverter converter;
  if (!converter.OpenTypes(kTextTypeUtf16Le, kTextTypeUtf8)) return false;
  return converter.ConvertToWide(bytes, count, out);
}

bool WideToUtf8(const wchar_t* chars, std::uint32_t count, std::string& out) {
  if (chars == nullptr || count == 0) return false;
  // Wide text is always in the machine's own order, so no byte-order mark is
  // sniffed from it: a text that merely starts with U+FFFE or with characters
  // whose bytes look like a mark must still convert as what it is.
  const std::string units = EncodeUtf16(chars, count, /*bigEndian=*/false);
  // The converter takes a 32-bit byte count, so a longer encoding is refused.
  if (units.size() > std::numeric_limits<std::uint32_t>::max()) return false;
  CCodePageConverter converter;
  if (!converter.OpenTypes(kTextTypeUtf8, kTextTypeUtf16Le)) return false;
  return converter.ConvertToString(units.data(), static_cast<std::uint32_t>(units.size()), out);
}

// Checks only the lead and continuation byte shapes. C3 A9 passes, because C3 expects one byte in
// 0x80 to 0xBF. A lone 0x80, or a lead cut off at the end, fails. Pure ASCII such as "abc" fails
// because no byte reaches 0x80.
bool IsUtf8(const char* bytes, std::uint32_t count) {
  if (bytes == nullptr || count == 0) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  int pending = 0;
  bool sawHighByte = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const unsigned char c = b[i];
    if (c >= 0x80) sawHighByte = true;
    if (pending > 0) {
      if (c < 0x80 || c > 0xBF) return false;
      --pending;
      continue;
    }
    if (c < 0x80) continue;
    // 0xFC and 0xFD expect five continuation bytes and every other byte from 0xF8 up expects four,
    // so long lead forms pass this check.
    if (c == 0xFC || c == 0xFD) {
      pending = 5;
    } else if (c >= 0xF8) {
      pending = 4;
    } else if (c >= 0xF0) {
      pending = 3;
    } else if (c >= 0xE0) {
      pending = 2;
    } else if (c >= 0xC0) {
      pending = 1;
    } else {
      return false;
    }
  }
  return pending == 0 && sawHighByte;
}

bool TryUtf8ToWide(const char* bytes, std::uint32_t count, std::wstring& out) {
  if (bytes == nullptr || count == 0 || count == std::numeric_limits<std::uint32_t>::max()) {
    return false;
  }
  if (!IsUtf8(bytes, count)) return false;
  std::wstring wide;
  if (!Utf8ToWide(bytes, count, wide)) return false;
  std::string back;
  if (!WideToUtf8(wide.data(), static_cast<std::uint32_t>(wide.size()), back)) return false;
  // Any byte the forward conversion changed or dropped shows up here as a different length or
  // content, and then out keeps its old value.
  if (back.size() != count || std::memcmp(back.data(), bytes, count) != 0) return false;
  out = std::move(wide);
  return true;
}

}  // namespace LM
