/*
 * Builds the device id from four identity texts read below a root folder: the processor signature
 * from CPUID leaf 1, the serial of the first fixed disk, the address of a preferred network
 * adapter from sysfs, and the root file system's UUID, looked up through udev by device numbers.
 * CollectMachineIdentity gathers the four texts and passes each through the character substitution
 * and then the truncation; when all four are empty it fills random texts instead. MakeMachineId
 * joins the texts with '_' and digests the result twice with MD5 and the salt. CMachineId holds
 * only the root, so every call reads everything afresh, and the free functions forward to one
 * instance over '/'.
 */
#include "common/machine_id.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <random>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "common/disk_identity.h"
#include "common/md5.h"
#include "common/string_conversion.h"
#include "common/sys_tree.h"

namespace LM {
namespace {

// Changing any of these changes every machine's id.
constexpr char kSalt[] = "{5E1F7D20-3B6C-4A9E-8D41-0C7B2E6F9A53}";
// One entry per code point from '0' to 'Z', 43 in all, indexed by c - '0' in
// SubstituteIdentityText; the static_assert stops a change of length from reading past the table.
constexpr wchar_t kSubstitution[] = L"4815926037-------QWERTYUIOPASDFGHJKLZXCVBNM";
static_assert(sizeof kSubstitution / sizeof kSubstitution[0] == 43 + 1);
constexpr wchar_t kRandomAlphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
// MakeRandomIdentity picks the suffix by slot number, so this order follows MachineIdentitySlot.
constexpr const wchar_t* kRandomSuffixes[kMachineIdentitySlots] = {L"_AV", L"_XX", L"_UA", L"_SD"};
// IsUnlistedMachine compares the computed id with these two, exactly and case-sensitively.
constexpr std::array<const wchar_t*, 2> kListedMachines = {
    L"3f9d2c1b7a6e5d4c8b0a1f2e3d4c5b6a", L"c0ffee5eed1dea5ba5eba11decade000"};

constexpr int kLoopbackLinkType = 772;  // ARPHRD_LOOPBACK

// One entry of the net class folder that passed the filters in ListAdapters.
struct Adapter {
  // LONG_MAX when ifindex could not be read, so such adapters sort last.
  long index = 0;
  std::string name;
  std::array<unsigned char, 6> address{};
  // Set when the device's subsystem link ends in "pci"; together with wireless it decides which
  // adapter GetFirstAdapterMac prefers.
  bool on_pci = false;
  bool wireless = false;
};

bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Accepts plain decimal digits only: empty text, a sign, spaces or any other character fail, and
// the limit of 18 digits keeps the value below 10^18.
bool ParseLong(const std::string& text, long* value) {
  if (text.empty() || text.size() > 18) return false;
  long result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
  }
  *value = result;
  return true;
}

// "aa:bb:cc:dd:ee:ff"; false for other lengths (tunnels, InfiniBand).
bool ParseAddress(const std::string& text, std::array<unsigned char, 6>* address) {
  // Six two-digit pairs and five colons make 17 characters; "02:42:ac:11:00:02" gives the bytes 02
  // 42 AC 11 00 02, and hex digits may be in either case.
  if (text.size() != 17) return false;
  for (std::size_t i = 0; i < 6; ++i) {
    unsigned value = 0;
    for (std::size_t k = 0; k < 2; ++k) {
      const char c = text[i * 3 + k];
      value <<= 4;
      if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
      else return false;
    }
    // The sixth pair ends the text, so no colon is checked after it.
    if (i < 5 && text[i * 3 + 2] != ':') return false;
    (*address)[i] = static_cast<unsigned char>(value);
  }
  return true;
}

// The last component of where a link points.
std::string LinkTargetName(const std::string& path) {
  // readlink adds no NUL, so only the returned length is used; a result that fills the whole
  // buffer may be cut short and is treated as no target.
  std::vector<char> target(PATH_MAX);
  const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return {};
  std::string text(target.data(), static_cast<std::size_t>(length));
  while (!text.empty() && text.back() == '/') text.pop_back();
  // Trailing slashes are removed first; with no slash left, npos + 1 wraps to 0 and the whole text
  // is returned. Example: "../../../bus/pci" gives "pci".
  return text.substr(text.find_last_of('/') + 1);
}

// The network adapters with a six-byte address, loopback left out, by
// interface index.
std::vector<Adapter> ListAdapters(const std::string& root) {
  std::vector<Adapter> adapters;
  const std::string folder = SysTreePath(root, "sys/class/net");
  // With no such folder below the root the list is empty, and so the adapter texts come out empty.
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return adapters;
  while (const dirent* entry = ::readdir(dir)) {
    Adapter adapter;
    adapter.name = entry->d_name;
    if (adapter.name == "." || adapter.name == "..") continue;
    const std::string base = folder + "/" + adapter.name;
    std::string text;
    long type = 0;
    // An unreadable or non-numeric type does not exclude an adapter; only a type read as loopback
    // does.
    if (ReadSysAttribute(base + "/type", &text) && ParseLong(text, &type) &&
        type == kLoopbackLinkType) {
      continue;
    }
    // Adapters without a six-byte hexadecimal address are dropped here.
    if (!ReadSysAttribute(base + "/address", &text) || !ParseAddress(text, &adapter.address)) {
      continue;
    }
    if (!ReadSysAttribute(base + "/ifindex", &text) || !ParseLong(text, &adapter.index)) {
      adapter.index = LONG_MAX;
    }
    adapter.on_pci = LinkTargetName(base + "/device/subsystem") == "pci";
    // Either entry marks the interface as wireless; Exists uses stat, which follows links.
    adapter.wireless = Exists(base + "/wireless") || Exists(base + "/phy80211");
    adapters.push_back(std::move(adapter));
  }
  ::closedir(dir);
  // Sorting by index, then by name, makes the choice independent of readdir's order, so the same
  // machine picks the same adapter on every run.
  std::sort(adapters.begin(), adapters.end(), [](const Adapter& a, const Adapter& b) {
    return a.index != b.index ? a.index < b.index : a.name < b.name;
  });
  return adapters;
}

// Applied after substitution, so the cut falls on the disguised text.
std::wstring Truncated(std::wstring text) {
  if (text.size() > MachineIdentity::kMaxText) text.resize(MachineIdentity::kMaxText);
  return text;
}

// First the hex MD5 of the joined text, then the MD5 of those 32 digits with kSalt appended; the
// result is again 32 lower-case hex digits.
std::string DoubleDigest(const std::string& joined) {
  cMD5 md5;
  const std::string first = md5.GetStringMD5(joined.c_str());
  return md5.GetStringMD5((first + kSalt).c_str());
}

std::string Utf8Slot(const MachineIdentity& identity, std::size_t slot) {
  return UnicodeToUTF8(identity.texts[slot]);
}

}  // namespace

CMachineId::CMachineId(std::string root) : root_(std::move(root)) {}

// A function-local static: built once, on first use, over the default root "/", with thread-safe
// initialization.
CMachineId& CMachineId::Instance() {
  static CMachineId instance;
  return instance;
}

void CMachineId::GetMachineId(std::wstring& id) const {
  MachineIdentity identity;
  CollectMachineIdentity(identity);
  id = MakeMachineId(identity);
}

void CMachineId::GetMachineIdWithoutDisk(std::wstring& id) const {
  MachineIdentity identity;
  CollectMachineIdentity(identity);
  // Like MakeMachineId but without the disk slot, joined as processor, adapter, volume, so the
  // result differs from GetMachineId on the same machine.
  id = UTF8ToUnicode(DoubleDigest(Utf8Slot(identity, kProcessorSlot) + "_" +
                                  Utf8Slot(identity, kAdapterSlot) + "_" +
                                  Utf8Slot(identity, kVolumeSlot)));
}

void CMachineId::GetMachineIdentityText(std::wstring& text) const {
  MachineIdentity identity;
  CollectMachineIdentity(identity);
  // The texts are already disguised and truncated, or random when nothing was found; they are
  // joined in the same order as MakeMachineId.
  text = identity.texts[kDiskSerialSlot] + L"_" + identity.texts[kProcessorSlot] + L"_" +
         identity.texts[kAdapterSlot] + L"_" + identity.texts[kVolumeSlot];
}

void CMachineId::CollectMachineIdentity(MachineIdentity& identity) const {
  std::wstring texts[kMachineIdentitySlots];
  GetCpuIdText(texts[kProcessorSlot]);
  texts[kDiskSerialSlot] = GetDiskSerial();
  GetFirstAdapterMac(texts[kAdapterSlot]);
  GetSystemVolumeSerial(texts[kVolumeSlot]);
  // The record is replaced by random texts only when all four probes come up empty. Each such call
  // draws new texts, so the id then differs between calls. A single empty slot stays empty and
  // still takes its place in the join.
  if (std::all_of(std::begin(texts), std::end(texts),
                  [](const std::wstring& text) { return text.empty(); })) {
    MakeRandomIdentity(identity);
    return;
  }
  // At least one text was found, so the record counts as collected rather than random.
  identity.all_missing = 0;
  for (std::size_t slot = 0; slot < kMachineIdentitySlots; ++slot) {
    identity.texts[slot] = Truncated(SubstituteIdentityText(texts[slot]));
  }
}

void CMachineId::GetSystemVolumeSerial(std::wstring& serial) const {
  serial.clear();
  struct stat info {};
  // The device numbers of the file system that holds root_ form the key of udev's record, e.g.
  // "8:2".
  if (::stat(root_.c_str(), &info) != 0) return;
  const std::string numbers =
      std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
  std::wstring digits;
  // Example: "ABCD-1234" gives "ABCD1234", and "1a2b-3c" gives "001A2B3C" after padding.
  // Lower-case digits are raised to upper case, dashes are skipped, and any other character leaves
  // the serial empty.
  for (const char c : UdevBlockProperty(root_, numbers, "ID_FS_UUID")) {
    // Stops at eight digits, so characters after the eighth are never examined.
    if (digits.size() == 8) break;
    if (c >= '0' && c <= '9') digits.push_back(static_cast<wchar_t>(c));
    else if (c >= 'a' && c <= 'f') digits.push_back(static_cast<wchar_t>(c - 'a' + 'A'));
    else if (c >= 'A' && c <= 'F') digits.push_back(static_cast<wchar_t>(c));
    else if (c != '-') return;  // no hexadecimal identifier
  }
  if (digits.empty()) return;
  // Pads a short identifier with leading zeros to exactly eight digits.
  serial.assign(8 - digits.size(), L'0');
  serial += digits;
}

void CMachineId::GetFirstAdapterMac(std::wstring& address) const {
  address.clear();
  const std::vector<Adapter> adapters = ListAdapters(root_);
  if (adapters.empty()) return;
  // Takes the first adapter, in index order, that is on PCI or wireless; adapters with neither
  // mark are used only when no marked one exists.
  auto chosen = std::find_if(adapters.begin(), adapters.end(),
                             [](const Adapter& adapter) { return adapter.on_pci || adapter.wireless; });
  if (chosen == adapters.end()) chosen = adapters.begin();
  // Twelve upper-case hex digits plus the closing NUL; each byte is promoted to int for %02X.
  wchar_t text[13];
  std::swprintf(text, 13, L"%02X%02X%02X%02X%02X%02X", chosen->address[0], chosen->address[1],
                chosen->address[2], chosen->address[3], chosen->address[4], chosen->address[5]);
  address = text;
}

std::wstring CMachineId::GetDiskSerial() const {
  // Disks come in CDiskIdentity's order; the first fixed one wins even when its serial is empty.
  CDiskIdentity disks(root_);
  disks.Collect();
  for (const DriveIdentity& drive : disks.drives()) {
    if (drive.media_type == kDriveMediaFixed) return UTF8ToUnicode(drive.serial);
  }
  return {};
}

std::uint32_t CMachineId::GetAdapterAddressNumber() const {
  // Unlike GetFirstAdapterMac, there is no PCI or wireless preference: the result is the first
  // adapter, in index order, whose low four bytes are not all zero. Example: 02:42:ac:11:00:02
  // gives 0xAC110002.
  for (const Adapter& adapter : ListAdapters(root_)) {
    const std::uint32_t number = (std::uint32_t{adapter.address[2]} << 24) |
                                 (std::uint32_t{adapter.address[3]} << 16) |
                                 (std::uint32_t{adapter.address[4]} << 8) | adapter.address[5];
    if (number != 0) return number;
  }
  return 0;
}

bool CMachineId::IsUnlistedMachine() const {
  std::wstring id;
  // Computes the full id, which runs all four probes on every call.
  GetMachineId(id);
  return std::find(kListedMachines.begin(), kListedMachines.end(), id) == kListedMachines.end();
}

// Each of these forwards to the single instance over "/".
void GetMachineId(std::wstring& id) { CMachineId::Instance().GetMachineId(id); }
void GetMachineIdWithoutDisk(std::wstring& id) { CMachineId::Instance().GetMachineIdWithoutDisk(id); }
void GetMachineIdentityText(std::wstring& text) { CMachineId::Instance().GetMachineIdentityText(text); }
void CollectMachineIdentity(MachineIdentity& identity) {
  CMachineId::Instance().CollectMachineIdentity(identity);
}
void GetSystemVolumeSerial(std::wstring& serial) { CMachineId::Instance().GetSystemVolumeSerial(serial); }
void GetFirstAdapterMac(std::wstring& address) { CMachineId::Instance().GetFirstAdapterMac(address); }
std::wstring GetDiskSerial() { return CMachineId::Instance().GetDiskSerial(); }
std::uint32_t GetAdapterAddressNumber() { return CMachineId::Instance().GetAdapterAddressNumber(); }
bool IsUnlistedMachine() { return CMachineId::Instance().IsUnlistedMachine(); }

void GetCpuIdText(std::wstring& text) {
  text.clear();
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid returns 0 when leaf 1 is not available, which leaves the text empty; on other
  // processors the text is always empty.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return;
  wchar_t buffer[17];
  // Sixteen hex digits plus the NUL, EDX first, so the feature flags lead the text.
  std::swprintf(buffer, 17, L"%08X%08X", edx, eax);
  text = buffer;
#endif
}

std::wstring SubstituteIdentityText(const std::wstring& text) {
  std::wstring result = text;
  for (wchar_t& c : result) {
    // Code points '0' to 'Z' index kSubstitution from 0 to 42; lower-case letters, '_', '-' and
    // every other character pass through unchanged.
    if (c >= L'0' && c <= L'Z') c = kSubstitution[c - L'0'];
  }
  return result;
}

void MakeRandomIdentity(MachineIdentity& identity) {
  // A generator of this call's own: nothing reseeds the process's shared one.
  std::mt19937 generator(std::random_device{}());
  for (std::size_t slot = 0; slot < kMachineIdentitySlots; ++slot) {
    std::wstring text;
    // Drawn modulo 28, so only "A" to "Z", "0" and "1" occur.
    for (int i = 0; i < 12; ++i) text.push_back(kRandomAlphabet[generator() % 28]);
    // Twelve drawn symbols plus a three-character suffix make 15 characters per slot, well below
    // kMaxText.
    identity.texts[slot] = text + kRandomSuffixes[slot];
  }
  // Marks the record as random rather than collected.
  identity.all_missing = 1;
}

std::wstring MakeMachineId(const MachineIdentity& identity) {
  // Empty slots still add their '_' separators, so the join keeps its shape: a disk text "X" with
  // the other three empty gives "X___".
  return UTF8ToUnicode(DoubleDigest(Utf8Slot(identity, kDiskSerialSlot) + "_" +
                                    Utf8Slot(identity, kProcessorSlot) + "_" +
                                    Utf8Slot(identity, kAdapterSlot) + "_" +
                                    Utf8Slot(identity, kVolumeSlot)));
}

}  // namespace LM
