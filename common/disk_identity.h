#pragma once
// The machine's disks with model, serial number, firmware revision, size and
// media type, for the machine fingerprint.
//
// The disks are read from the kernel's description of its block devices
// under a root folder ("/" normally; tests hand in a tree of their own):
// every sys/block entry that has a device behind it, in name order. Nothing
// here needs more than a user's rights; the identify reader asks the drive
// itself and is refused without them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace LM {

enum DriveMediaType : std::uint32_t {
  kDriveMediaUnknown = 0,
  kDriveMediaRemovable = 1,
  kDriveMediaFixed = 2,
};

// One disk found by the collector. Texts are at most kMaxDriveText bytes.
struct DriveIdentity {
  static constexpr std::size_t kMaxDriveText = 127;

  std::uint64_t size = 0;   // bytes
  std::string buffer_size;  // "%u" bytes; only from identify data
  std::string model;
  std::string serial;
  std::string revision;
  std::uint32_t media_type = kDriveMediaUnknown;
};

class CDiskIdentity {
 public:
  explicit CDiskIdentity(std::string root = "/");

  // Empties the list and reads the block devices; the number of entries.
  std::size_t Collect();

  // The readers; each tells whether it added a drive.
  // The kernel's block device descriptions: model = vendor then model, the
  // serial (else the one udev recorded), revision, size and removability.
  bool ReadWithStorageQuery();
  // The identify reply of every listed disk (HDIO_GET_IDENTITY); refused
  // without the rights to open the disk.
  bool ReadWithSmart();
  // Readers of older systems and of SCSI miniports: there are none here.
  bool ReadLegacyDriver() { return false; }
  bool ReadThroughScsi() { return false; }

  // Decodes 256 identify words into an entry and adds it.
  bool AddIdentifyData(const std::uint16_t words[256]);
  // Drops an entry without a serial, or with the serial and model of one
  // already listed; else appends it.
  bool AddDrive(const DriveIdentity& drive);

  const std::vector<DriveIdentity>& drives() const { return drives_; }

 private:
  // Every sys/block name with a device behind it, in name order.
  std::vector<std::string> BlockDeviceNames() const;

  std::string root_;
  std::vector<DriveIdentity> drives_;
};

// A string a device reported: hexadecimal text ("4142" for "AB", a space
// counting as the digit 0) when it reads as such, else the text itself (empty
// when it holds anything unprintable); with `swap`, the bytes of each pair
// are exchanged, (length + 1) / 2 pairs, so an odd length loses its last
// character. White space is trimmed from both ends.
std::string DecodeDescriptorString(const std::string& text, bool swap);

// Words `first` to `last` of identify data, high byte first, trailing white
// space cut, then trimmed.
std::string CopyIdentifyString(const std::uint16_t* words, int first, int last);

// `text` without tab, line feed, form feed, carriage return and space at its
// ends.
std::string TrimSpaces(const std::string& text);
bool IsTrimSpace(char c);

}  // namespace LM
