/*
 * Converts an open request to and from its WM_COPYDATA bytes: a four-byte little-endian kind
 * followed by a UTF-16 path field. Encode turns the wide path into UTF-16 units with ToUnits and
 * lays them out after the kind. Decode checks the size and kind, then rebuilds the path with
 * ReadPathField and UnitAt. FromCopyData is the receiving window's entry point, and
 * MakeOpenRequestMessage is the sender's, wrapping Encode's bytes in a channel message.
 */
#include "formats/open_file_copy_data.h"

#include "common/native_path.h"

namespace LM {
namespace {

// The path field starts right after the four bytes of the kind.
constexpr size_t kPathOffset = 4;

constexpr bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// UTF-16 units of a path, escaped bytes kept as their lone unit; false for
// text no path can hold.
bool ToUnits(const std::wstring& path, std::u16string* units) {
  for (const wchar_t wc : path) {
    const auto c = static_cast<char32_t>(wc);
    // A zero would end the path early on the receiving side, and values past U+10FFFF have no
    // UTF-16 form.
    if (c == 0 || c > 0x10FFFF) return false;
    // Surrogate values are not characters; only the escaped-byte range passes, as one lone unit
    // that the receiver maps back to the same byte.
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (!IsEscapedByte(wc)) return false;
      units->push_back(static_cast<char16_t>(c));
    } else if (c < 0x10000) {
      units->push_back(static_cast<char16_t>(c));
    } else {
      // Code points above U+FFFF split into a pair: U+1F600 leaves 0xF600, giving 0xD800|0x3D =
      // 0xD83D, then 0xDC00|0x200 = 0xDE00.
      units->push_back(static_cast<char16_t>(0xD800 | ((c - 0x10000) >> 10)));
      units->push_back(static_cast<char16_t>(0xDC00 | ((c - 0x10000) & 0x3FF)));
    }
  }
  return true;
}

char16_t UnitAt(const BYTE* bytes, size_t index) {
  // Each unit is two bytes, low byte first: the bytes 0x41 0x00 give U+0041.
  return static_cast<char16_t>(bytes[kPathOffset + 2 * index] |
                               (bytes[kPathOffset + 2 * index + 1] << 8));
}

// The text before the first zero unit of the field; false without a zero or
// with a surrogate that is neither paired nor an escaped byte.
bool ReadPathField(const BYTE* bytes, size_t units, std::wstring* path) {
  std::wstring text;
  for (size_t i = 0; i < units; ++i) {
    const char32_t unit = UnitAt(bytes, i);
    if (unit == 0) {
      *path = std::move(text);
      return true;
    }
    if (IsHighSurrogate(unit)) {
      // A high surrogate in the field's last unit has no partner; it reads 0 and fails the
      // low-surrogate test.
      const char32_t low = i + 1 < units ? UnitAt(bytes, i + 1) : 0;
      if (!IsLowSurrogate(low)) return false;
      text += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
      ++i;
    } else if (IsLowSurrogate(unit) && !IsEscapedByte(static_cast<wchar_t>(unit))) {
      return false;
    } else {
      text += static_cast<wchar_t>(unit);
    }
  }
  // Running out of units before a zero means the terminator was missing.
  return false;
}

bool IsKnownKind(std::int32_t kind) {
  return kind == OpenFileCopyData::kOpenStartupFile || kind == OpenFileCopyData::kOpenCarriedPath;
}

}  // namespace

std::vector<BYTE> OpenFileCopyData::Encode() const {
  std::u16string units;
  // A path of kMaxPathUnits units would leave no room for the terminator in the longest field the
  // receiver takes.
  if (!IsKnownKind(kind) || !ToUnits(path, &units) || units.size() >= kMaxPathUnits) return {};
  // Paths under 260 units use the fixed field, zero-padded to 524 bytes. Longer ones get exactly
  // their units plus one: 300 units give 301 and a 606-byte record.
  const size_t field_units = units.size() < kPathUnits ? kPathUnits : units.size() + 1;
  std::vector<BYTE> record(kPathOffset + 2 * field_units, 0);
  const auto raw_kind = static_cast<std::uint32_t>(kind);
  // The kind is stored lowest byte first.
  for (int i = 0; i < 4; ++i) record[i] = static_cast<BYTE>(raw_kind >> (8 * i));
  for (size_t i = 0; i < units.size(); ++i) {
    record[kPathOffset + 2 * i] = static_cast<BYTE>(units[i] & 0xFF);
    record[kPathOffset + 2 * i + 1] = static_cast<BYTE>(units[i] >> 8);
  }
  return record;
}

bool OpenFileCopyData::Decode(const void* bytes, size_t size, OpenFileCopyData* out) {
  if (!bytes || !out) return false;
  const bool fixed = size == kRecordSize;
  // The long form is longer than 524 bytes, at most 4 + 2 * 4096 = 8196, and must hold whole
  // units; 525 fails the parity test.
  const bool long_form = size > kRecordSize && size <= kPathOffset + 2 * kMaxPathUnits &&
                         (size - kPathOffset) % 2 == 0;
  if (!fixed && !long_form) return false;
  const auto* record = static_cast<const BYTE*>(bytes);
  std::uint32_t raw_kind = 0;
  for (int i = 0; i < 4; ++i) raw_kind |= static_cast<std::uint32_t>(record[i]) << (8 * i);
  const auto kind = static_cast<std::int32_t>(raw_kind);
  if (!IsKnownKind(kind)) return false;
  std::wstring path;
  // For the fixed size this reads 260 units.
  if (!ReadPathField(record, (size - kPathOffset) / 2, &path)) return false;
  // Whether the file can be opened is the window's to tell (with a reason
  // the user sees); only a path read against no folder is refused here.
  if (kind == kOpenCarriedPath && (path.empty() || path.front() != L'/')) return false;
  // out is written only here, after every check has passed.
  out->kind = kind;
  out->path = std::move(path);
  return true;
}

bool OpenFileCopyData::FromCopyData(const win::COPYDATASTRUCT* data, OpenFileCopyData* out) {
  if (!out) return false;
  // A missing or empty payload asks for the start-up file and succeeds with an empty path.
  if (!data || data->cbData == 0) {
    out->kind = kOpenStartupFile;
    out->path.clear();
    return true;
  }
  return Decode(data->lpData, data->cbData, out);
}

std::optional<win::ChannelMessage> MakeOpenRequestMessage(const OpenFileCopyData& request) {
  std::vector<BYTE> record = request.Encode();
  // An unencodable request yields no message at all, rather than an empty payload that the
  // receiver would read as kind 1.
  if (record.empty()) return std::nullopt;
  win::ChannelMessage message;
  message.kind = win::WM_COPYDATA;
  message.payload = std::move(record);
  return message;
}

}  // namespace LM
