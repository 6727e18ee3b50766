/*
 * Collects disk identities from block device attributes in a sys tree under a configurable root,
 * or from identify replies, and keeps them in a list deduplicated by serial and model. Collect
 * clears the list and runs only the sys-tree reader; identify data is added only when
 * ReadWithSmart is called. Both readers walk the same sorted device names, build one DriveIdentity
 * per device and hand it to AddDrive, which drops entries without a serial. The text helpers turn
 * device strings into printable, trimmed text: hex forms are decoded, identify words are split
 * high byte first, and every stored text is capped.
 */
#include "common/disk_identity.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

#include <dirent.h>

#include "common/sys_tree.h"
#include "platform/win/os/drive_identify.h"

namespace LM {
namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool ParseUnsigned(const std::string& text, std::uint64_t* value) {
  // At most 20 digits, as many as UINT64_MAX has; the check before each step rejects any value
  // past it, such as 18446744073709551616. No sign and no white space are accepted.
  if (text.empty() || text.size() > 20) return false;
  std::uint64_t result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (result > (UINT64_MAX - digit) / 10) return false;
    result = result * 10 + digit;
  }
  *value = result;
  return true;
}

std::string Capped(std::string text) {
  if (text.size() > DriveIdentity::kMaxDriveText) text.resize(DriveIdentity::kMaxDriveText);
  return text;
}

bool IsPrintable(unsigned char c) { return c >= 0x20 && c < 0x7F; }

// The pair "4 " reads as 0x40; any other character makes the text non-hex.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (IsTrimSpace(c)) return 0;
  return -1;
}

// The text read as pairs of hexadecimal digits; false when it is no such
// text or decodes to anything but printable characters.
bool DecodeHexText(const std::string& text, std::string* decoded) {
  if (text.size() % 2 != 0) return false;
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = HexValue(text[i]);
    const int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) return false;
    const auto byte = static_cast<unsigned char>(high * 16 + low);
    // Decoded NULs are dropped: "410042" gives "AB".
    if (byte == 0) continue;
    if (!IsPrintable(byte)) return false;
    bytes.push_back(static_cast<char>(byte));
  }
  *decoded = std::move(bytes);
  return true;
}

}  // namespace

bool IsTrimSpace(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

std::string TrimSpaces(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsTrimSpace(text[begin])) ++begin;
  while (end > begin && IsTrimSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string DecodeDescriptorString(const std::string& input, bool swap) {
  const std::string text = input.substr(0, input.find('\0'));
  std::string result;
  // Text that decodes as hex is replaced by its decoding; "1234" decodes to the unprintable 0x12,
  // so it stays "1234".
  if (!DecodeHexText(text, &result)) {
    result = text;
    if (!std::all_of(result.begin(), result.end(),
                     [](char c) { return IsPrintable(static_cast<unsigned char>(c)); })) {
      result.clear();
    }
  }
  if (swap) {
    // The pair count takes the terminating NUL in, as the devices' own
    // swapped strings do: an odd length ends at the moved NUL.
    const std::size_t length = result.size();
    // "ABC" becomes "ABC\0", swaps to "BA\0C" and is cut to "BA"; "ABCD" swaps to "BADC" and keeps
    // all 4 characters.
    result.push_back('\0');
    for (std::size_t i = 0; i + 1 < result.size(); i += 2) std::swap(result[i], result[i + 1]);
    result.resize(length % 2 == 0 ? length : length - 1);
  }
  return TrimSpaces(result);
}

std::string CopyIdentifyString(const std::uint16_t* words, int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) {
    // Word 0x4142 gives "AB".
    text.push_back(static_cast<char>(words[i] >> 8));
    text.push_back(static_cast<char>(words[i] & 0xFF));
  }
  text.resize(std::min(text.size(), text.find('\0')));
  return TrimSpaces(text);
}

CDiskIdentity::CDiskIdentity(std::string root) : root_(std::move(root)) {}

// Only the sys-tree reader runs here.
std::size_t CDiskIdentity::Collect() {
  drives_.clear();
  ReadWithStorageQuery();
  return drives_.size();
}

std::vector<std::string> CDiskIdentity::BlockDeviceNames() const {
  std::vector<std::string> names;
  const std::string folder = SysTreePath(root_, "sys/block");
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Loop, RAM and mapper devices have no device behind them.
    if (Exists(folder + "/" + name + "/device")) names.push_back(name);
  }
  ::closedir(dir);
  // readdir order is unspecified; sorting keeps the order, and so the choice of which duplicate is
  // kept, the same on each run.
  std::sort(names.begin(), names.end());
  return names;
}

bool CDiskIdentity::ReadWithStorageQuery() {
  bool added = false;
  for (const std::string& name : BlockDeviceNames()) {
    const std::string base = SysTreePath(root_, "sys/block/" + name);
    std::string text;
    std::uint64_t sectors = 0;
    // The size stands in for the geometry: a disk without one is not listed.
    if (!ReadSysAttribute(base + "/size", &text) || !ParseUnsigned(text, &sectors) ||
        sectors > UINT64_MAX / 512) {
      continue;
    }
    auto attribute = [&](const char* relative) {
      std::string value;
      return ReadSysAttribute(base + "/" + relative, &value) ? DecodeDescriptorString(value, false)
                                                          : std::string();
    };
    DriveIdentity drive;
    // The size attribute counts 512-byte sectors: 1953525168 sectors give 1000204886016 bytes.
    drive.size = sectors * 512;
    // Each part is already trimmed, so vendor "V" and model "M" give "VM".
    drive.model = Capped(TrimSpaces(attribute("device/vendor") + attribute("device/model")));
    drive.serial = attribute("device/serial");
    if (drive.serial.empty()) {
      std::string numbers;
      // Without a serial attribute, the dev numbers are used to look up the serial that udev
      // recorded as ID_SERIAL_SHORT.
      if (ReadSysAttribute(base + "/dev", &numbers) && !numbers.empty()) {
        drive.serial = DecodeDescriptorString(UdevBlockProperty(root_, numbers, "ID_SERIAL_SHORT"), false);
      }
    }
    drive.serial = Capped(drive.serial);
    drive.revision = attribute("device/rev");
    if (drive.revision.empty()) drive.revision = attribute("device/firmware_rev");
    drive.revision = Capped(drive.revision);
    // Only "0" marks the disk as fixed; "1" or an unreadable attribute leaves it unknown, never
    // removable.
    drive.media_type =
        ReadSysAttribute(base + "/removable", &text) && text == "0" ? kDriveMediaFixed
                                                                 : kDriveMediaUnknown;
    // AddDrive runs first, so every drive is still tried after one has been added.
    added = AddDrive(drive) || added;
  }
  return added;
}

bool CDiskIdentity::ReadWithSmart() {
  bool added = false;
  for (const std::string& name : BlockDeviceNames()) {
    std::uint16_t words[win::kIdentifyWords];
    if (win::ReadDriveIdentify(SysTreePath(root_, "dev/" + name), words) != 0) continue;
    added = AddIdentifyData(words) || added;
  }
  return added;
}

bool CDiskIdentity::AddIdentifyData(const std::uint16_t words[256]) {
  DriveIdentity drive;
  // Serial, revision and model sit in words 10–19, 23–26 and 27–46 of ATA identify data.
  drive.serial = Capped(CopyIdentifyString(words, 10, 19));
  drive.revision = Capped(CopyIdentifyString(words, 23, 26));
  drive.model = Capped(CopyIdentifyString(words, 27, 46));
  char buffer_size[32];
  // Word 21 is read in 512-byte units and printed as bytes: 16 gives "8192".
  std::snprintf(buffer_size, sizeof buffer_size, "%u", static_cast<unsigned>(words[21]) * 512u);
  drive.buffer_size = buffer_size;
  // Bit 7 of word 0 marks removable media and bit 6 fixed media; with neither, the type stays
  // unknown.
  if (words[0] & 0x0080) {
    drive.media_type = kDriveMediaRemovable;
  } else if (words[0] & 0x0040) {
    drive.media_type = kDriveMediaFixed;
  }
  std::uint64_t sectors = 0;
  // Bit 10 of word 83 means 48-bit addressing, and words 100–103 give the count with word 103
  // highest; otherwise words 60–61 give it with word 61 high, so 61 = 0x0100 and 60 = 0 give
  // 16777216 sectors.
  if (words[83] & 0x0400) {
    for (int i = 103; i >= 100; --i) sectors = (sectors << 16) | words[i];
  } else {
    sectors = (static_cast<std::uint64_t>(words[61]) << 16) | words[60];
  }
  // Only 48 bits are in use; a reply claiming more is no size at all.
  drive.size = sectors <= UINT64_MAX / 512 ? sectors * 512 : 0;
  return AddDrive(drive);
}

bool CDiskIdentity::AddDrive(const DriveIdentity& drive) {
  if (drive.serial.empty()) return false;
  for (const DriveIdentity& listed : drives_) {
    // Both must match; one serial under two models is listed twice.
    if (listed.serial == drive.serial && listed.model == drive.model) return false;
  }
  drives_.push_back(drive);
  return true;
}

}  // namespace LM
