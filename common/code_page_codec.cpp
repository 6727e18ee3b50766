#include "common/code_page_codec.h"

#include <iconv.h>

#include <cerrno>
#include <string_view>

namespace LM {
namespace {

constexpr std::uint32_t kUtf8 = 65001;
constexpr std::uint32_t kUtf7 = 65000;

// Pages handed to iconv, by the name glibc knows them under.
const char* IconvName(std::uint32_t codePage) {
  switch (codePage) {
    case 936: return "CP936";
    case 950: return "CP950";
    case 54936: return "GB18030";
    case kUtf7: return "UTF-7";
    default: return nullptr;
  }
}

void AppendUtf8(std::uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Each maximal ill-formed subsequence becomes one U+FFFD (the Unicode
// recommendation), so a bad byte never swallows the good text after it.
void DecodeUtf8(const unsigned char* s, std::size_t n, std::wstring& out) {
  std::size_t i = 0;
  while (i < n) {
    const unsigned char lead = s[i];
    if (lead < 0x80) {
      out += static_cast<wchar_t>(lead);
      ++i;
      continue;
    }
    int need = 0;
    std::uint32_t cp = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      cp = lead & 0x0F;
      if (lead == 0xE0) lo = 0xA0;  // overlong
      if (lead == 0xED) hi = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      cp = lead & 0x07;
      if (lead == 0xF0) lo = 0x90;  // overlong
      if (lead == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
      out += kReplacementChar;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int taken = 0;
    while (taken < need && j < n && s[j] >= lo && s[j] <= hi) {
      cp = (cp << 6) | (s[j] & 0x3F);
      ++j;
      ++taken;
      lo = 0x80;
      hi = 0xBF;
    }
    out += taken == need ? static_cast<wchar_t>(cp) : kReplacementChar;
    i = j;
  }
}

class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (ok()) iconv_close(cd_);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

void AppendUtf32Le(std::string_view quads, std::wstring& out) {
  for (std::size_t i = 0; i + 4 <= quads.size(); i += 4) {
    const auto* q = reinterpret_cast<const unsigned char*>(quads.data() + i);
    const std::uint32_t cp = q[0] | (q[1] << 8) | (q[2] << 16) | (static_cast<std::uint32_t>(q[3]) << 24);
    out += IsScalarValue(cp) ? static_cast<wchar_t>(cp) : kReplacementChar;
  }
}

bool IconvDecode(const char* name, const char* bytes, std::size_t count, std::wstring& out) {
  IconvHandle cd("UTF-32LE", name);
  if (!cd.ok()) return false;
  std::string chunk(4 * count + 16, '\0');
  char* in = const_cast<char*>(bytes);
  std::size_t inLeft = count;
  char* outPtr = chunk.data();
  std::size_t outLeft = chunk.size();
  auto drain = [&] {
    AppendUtf32Le(std::string_view(chunk.data(), chunk.size() - outLeft), out);
    outPtr = chunk.data();
    outLeft = chunk.size();
  };
  while (inLeft > 0) {
    if (iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) break;
    const int error = errno;
    drain();
    if (error == E2BIG) continue;
    out += kReplacementChar;
    if (error != EILSEQ) break;  // a sequence cut off at the end of the input
    ++in;
    --inLeft;
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
  }
  iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft);
  drain();
  return true;
}

bool IconvEncode(std::uint32_t codePage, const wchar_t* text, std::size_t count,
                 char defaultChar, bool& substituted, std::string& out) {
  IconvHandle cd(IconvName(codePage), "UTF-32LE");
  if (!cd.ok()) return false;
  // UTF-7 holds every scalar value but keeps a shift state, so a byte may not
  // be slipped in between; non-scalar values become U+FFFD up front instead.
  const bool stateful = codePage == kUtf7;
  std::string quads;
  quads.reserve(4 * count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t cp = static_cast<std::uint32_t>(text[i]);
    if (stateful && !IsScalarValue(cp)) {
      cp = kReplacementChar;
      substituted = true;
    }
    for (int b = 0; b < 4; ++b) quads += static_cast<char>((cp >> (8 * b)) & 0xFF);
  }
  const char replacement = defaultChar != 0 ? defaultChar : '?';
  std::string chunk(4 * quads.size() + 16, '\0');
  char* in = quads.data();
  std::size_t inLeft = quads.size();
  char* outPtr = chunk.data();
  std::size_t outLeft = chunk.size();
  auto drain = [&] {
    out.append(chunk.data(), chunk.size() - outLeft);
    outPtr = chunk.data();
    outLeft = chunk.size();
  };
  while (inLeft > 0) {
    if (iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) break;
    const int error = errno;
    drain();
    if (error == E2BIG) continue;
    if (error != EILSEQ || inLeft < 4) break;
    out += replacement;
    substituted = true;
    in += 4;
    inLeft -= 4;
  }
  iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft);
  drain();
  return true;
}

void AppendUnit(std::uint16_t unit, bool bigEndian, std::string& out) {
  const char high = static_cast<char>(unit >> 8);
  const char low = static_cast<char>(unit & 0xFF);
  out += bigEndian ? high : low;
  out += bigEndian ? low : high;
}

}  // namespace

bool IsScalarValue(std::uint32_t value) {
  return value < 0x110000 && (value < 0xD800 || value > 0xDFFF);
}

std::uint32_t ResolveCodePage(std::uint32_t codePage) {
  return codePage == 0 || codePage == 1 || codePage == 3 ? kUtf8 : codePage;
}

bool IsMultiByteCodePageAvailable(std::uint32_t codePage) {
  codePage = ResolveCodePage(codePage);
  if (codePage == kUtf8) return true;
  const char* name = IconvName(codePage);
  return name != nullptr && IconvHandle("UTF-32LE", name).ok();
}

bool DecodeMultiByte(std::uint32_t codePage, const char* bytes, std::size_t count,
                     std::wstring& out) {
  codePage = ResolveCodePage(codePage);
  std::wstring decoded;
  if (codePage == kUtf8) {
    DecodeUtf8(reinterpret_cast<const unsigned char*>(bytes), count, decoded);
  } else {
    const char* name = IconvName(codePage);
    if (!name || !IconvDecode(name, bytes, count, decoded)) return false;
  }
  out = std::move(decoded);
  return true;
}

bool EncodeMultiByte(std::uint32_t codePage, const wchar_t* text, std::size_t count,
                     char defaultChar, bool* substituted, std::string& out) {
  codePage = ResolveCodePage(codePage);
  bool replaced = false;
  std::string encoded;
  if (codePage == kUtf8) {
    encoded.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const auto cp = static_cast<std::uint32_t>(text[i]);
      if (IsScalarValue(cp)) {
        AppendUtf8(cp, encoded);
        continue;
      }
      replaced = true;
      if (defaultChar != 0) {
        encoded += defaultChar;
      } else {
        AppendUtf8(kReplacementChar, encoded);
      }
    }
  } else if (!IconvName(codePage) ||
             !IconvEncode(codePage, text, count, defaultChar, replaced, encoded)) {
    return false;
  }
  if (substituted) *substituted = replaced;
  out = std::move(encoded);
  return true;
}

std::string EncodeUtf16(const wchar_t* text, std::size_t count, bool bigEndian) {
  std::string out;
  out.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t cp = static_cast<std::uint32_t>(text[i]);
    if (!IsScalarValue(cp)) cp = kReplacementChar;
    if (cp < 0x10000) {
      AppendUnit(static_cast<std::uint16_t>(cp), bigEndian, out);
    } else {
      cp -= 0x10000;
      AppendUnit(static_cast<std::uint16_t>(0xD800 | (cp >> 10)), bigEndian, out);
      AppendUnit(static_cast<std::uint16_t>(0xDC00 | (cp & 0x3FF)), bigEndian, out);
    }
  }
  return out;
}

std::wstring DecodeUtf16(const char* bytes, std::size_t count, bool bigEndian) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  auto unitAt = [&](std::size_t i) -> std::uint32_t {
    return bigEndian ? (b[2 * i] << 8) | b[2 * i + 1] : b[2 * i] | (b[2 * i + 1] << 8);
  };
  const std::size_t units = count / 2;
  std::wstring out;
  out.reserve(units + 1);
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t unit = unitAt(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const std::uint32_t next = unitAt(i + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        out += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    out += unit >= 0xD800 && unit <= 0xDFFF ? kReplacementChar : static_cast<wchar_t>(unit);
  }
  if (count % 2 != 0) out += kReplacementChar;
  return out;
}

}  // namespace LM
