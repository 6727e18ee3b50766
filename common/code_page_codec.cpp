/*
 * Converts between multi-byte pages and wide text. UTF-8 and UTF-16 go through the utf helpers;
 * pages 936, 950, 54936 and UTF-7 go through iconv, with UTF-32LE on the wide side. RunIconv is
 * the shared iconv driver: it converts into a fixed chunk and drains the chunk to a callback
 * whenever iconv stops. It asks a second callback how far to step past input that iconv refuses.
 * Decoding replaces each refusal with U+FFFD; encoding replaces each refused code point with the
 * default character or '?' and records that it did.
 */
#include "common/code_page_codec.h"

#include <iconv.h>

#include <cerrno>
#include <string_view>

#include "platform/win/utf_codec.h"

namespace LM {
namespace {

constexpr std::uint32_t kUtf8 = 65001;
constexpr std::uint32_t kUtf7 = 65000;
constexpr wchar_t kReplacementChar = utf::kReplacementChar;

// Pages handed to iconv, by the name glibc knows them under.
const char* IconvName(std::uint32_t codePage) {
  // Only these four pages go to iconv. nullptr means the page is not available here, and callers
  // check that before opening a descriptor.
  switch (codePage) {
    case 936: return "CP936";
    case 950: return "CP950";
    case 54936: return "GB18030";
    case kUtf7: return "UTF-7";
    default: return nullptr;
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
  // iconv_open returns (iconv_t)-1 on failure, so only a real descriptor is closed.
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

void AppendUtf32Le(std::string_view quads, std::wstring& out) {
  for (std::size_t i = 0; i + 4 <= quads.size(); i += 4) {
    const auto* q = reinterpret_cast<const unsigned char*>(quads.data() + i);
    // The top byte is widened before its shift so that a value of 0x80 or more does not overflow
    // int. A trailing group shorter than four bytes is dropped.
    const std::uint32_t cp = q[0] | (q[1] << 8) | (q[2] << 16) | (static_cast<std::uint32_t>(q[3]) << 24);
    out += utf::IsScalarValue(cp) ? static_cast<wchar_t>(cp) : kReplacementChar;
  }
}

// Runs all the input through iconv, handing each converted piece to `emit`.
// Where iconv refuses the input, `skip` learns the error and the input left
// and returns how many input bytes to step over; 0 ends the conversion.
template <typename Emit, typename Skip>
void RunIconv(iconv_t cd, const char* bytes, std::size_t count, std::size_t chunkSize, Emit emit,
              Skip skip) {
  std::string chunk(chunkSize, '\0');
  char* in = const_cast<char*>(bytes);
  std::size_t inLeft = count;
  char* outPtr = chunk.data();
  std::size_t outLeft = chunk.size();
  auto drain = [&] {
    emit(std::string_view(chunk.data(), chunk.size() - outLeft));
    outPtr = chunk.data();
    outLeft = chunk.size();
  };
  while (inLeft > 0) {
    // A result other than -1 means all the remaining input was converted.
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) break;
    // errno is saved first because the emit callback runs before the error is examined.
    const int error = errno;
    drain();
    // E2BIG only means the output chunk filled up; after draining, conversion resumes where it
    // stopped.
    if (error == E2BIG) continue;
    const std::size_t step = skip(error, inLeft);
    if (step == 0 || step > inLeft) break;
    in += step;
    inLeft -= step;
    // Resets the shift state so the input after a skipped sequence starts from the initial state.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // The call without input writes any closing shift sequence, such as the end of a UTF-7 base64
  // run, before the last drain.
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  drain();
}

bool IconvDecode(const char* name, const char* bytes, std::size_t count, std::wstring& out) {
  IconvHandle cd("UTF-32LE", name);
  if (!cd.ok()) return false;
  // The chunk leaves room for four bytes of UTF-32 per input byte.
  RunIconv(
      cd.get(), bytes, count, 4 * count + 16,
      [&](std::string_view quads) { AppendUtf32Le(quads, out); },
      [&](int error, std::size_t) -> std::size_t {
        // Each refusal adds one U+FFFD. An illegal sequence is stepped over one byte at a time,
        // and conversion resumes at the next byte.
        out += kReplacementChar;
        return error == EILSEQ ? 1 : 0;  // otherwise a sequence cut off at the end
      });
  return true;
}

bool IconvEncode(std::uint32_t codePage, const wchar_t* text, std::size_t count,
                 char defaultChar, bool& substituted, std::string& out) {
  IconvHandle cd(IconvName(codePage), "UTF-32LE");
  if (!cd.ok()) return false;
  // UTF-7 holds every scalar value but keeps a shift state, so a byte may not
  // be slipped in between; non-scalar values become U+FFFD up front instead.
  const bool stateful = codePage == kUtf7;
  // For the other pages, non-scalar values reach iconv unchanged and are refused there; the skip
  // callback below turns each refusal into the replacement.
  std::string quads;
  quads.reserve(4 * count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t cp = static_cast<std::uint32_t>(text[i]);
    if (stateful && !utf::IsScalarValue(cp)) {
      cp = kReplacementChar;
      substituted = true;
    }
    // Each value goes in as four little-endian bytes, the UTF-32LE the descriptor was opened for.
    for (int b = 0; b < 4; ++b) quads += static_cast<char>((cp >> (8 * b)) & 0xFF);
  }
  const char replacement = defaultChar != 0 ? defaultChar : '?';
  RunIconv(
      cd.get(), quads.data(), quads.size(), 4 * quads.size() + 16,
      [&](std::string_view piece) { out.append(piece); },
      [&](int error, std::size_t inLeft) -> std::size_t {
        // Only an illegal whole unit is replaced. Exactly its four bytes are skipped, so the input
        // stays aligned to code points; any other error ends the conversion.
        if (error != EILSEQ || inLeft < 4) return 0;
        out += replacement;
        substituted = true;
        return 4;
      });
  return true;
}

void AppendUnit(std::uint16_t unit, bool bigEndian, std::string& out) {
  const char high = static_cast<char>(unit >> 8);
  const char low = static_cast<char>(unit & 0xFF);
  out += bigEndian ? high : low;
  out += bigEndian ? low : high;
}

}  // namespace

std::uint32_t ResolveCodePage(std::uint32_t codePage) {
  return codePage == 0 || codePage == 1 || codePage == 3 ? kUtf8 : codePage;
}

bool IsMultiByteCodePageAvailable(std::uint32_t codePage) {
  codePage = ResolveCodePage(codePage);
  if (codePage == kUtf8) return true;
  const char* name = IconvName(codePage);
  // The test descriptor is opened and closed at once.
  return name != nullptr && IconvHandle("UTF-32LE", name).ok();
}

bool DecodeMultiByte(std::uint32_t codePage, const char* bytes, std::size_t count,
                     std::wstring& out) {
  codePage = ResolveCodePage(codePage);
  // Decoding goes into a local string, so out is assigned only on success.
  std::wstring decoded;
  if (codePage == kUtf8) {
    // Each maximal ill-formed part becomes one U+FFFD, so a bad byte never
    // swallows the good text after it.
    decoded = utf::DecodeUtf8Lossy(std::string_view(bytes, count));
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
      // Surrogates and values above U+10FFFF fail this test and take the substitute.
      if (utf::IsScalarValue(cp)) {
        utf::AppendUtf8(encoded, cp);
        continue;
      }
      replaced = true;
      if (defaultChar != 0) {
        encoded += defaultChar;
      } else {
        utf::AppendUtf8(encoded, kReplacementChar);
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
  std::u16string units;
  units.reserve(count);
  for (std::size_t i = 0; i < count; ++i) utf::AppendUtf16(units, static_cast<char32_t>(text[i]));
  std::string out;
  out.reserve(2 * units.size());
  for (char16_t unit : units) AppendUnit(unit, bigEndian, out);
  return out;
}

std::wstring DecodeUtf16(const char* bytes, std::size_t count, bool bigEndian) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  auto unitAt = [&](std::size_t i) -> std::uint32_t {
    return bigEndian ? (b[2 * i] << 8) | b[2 * i + 1] : b[2 * i] | (b[2 * i + 1] << 8);
  };
  std::wstring out;
  out.reserve(count / 2 + 1);
  utf::AppendDecodedUtf16(out, count / 2, unitAt);
  // A byte without a partner becomes one U+FFFD after the decoded units; the count / 2 + 1
  // reserved above leaves room for it.
  if (count % 2 != 0) out += kReplacementChar;
  return out;
}

}  // namespace LM
