/*
 * Tests LM::CDiskIdentity and its string decoder. DecodeDescriptorString turns a serial that may
 * be hexadecimal text, optionally byte-swapped in pairs, into printable text. AddIdentifyData
 * parses a 256-word identify block into a DriveIdentity. Collect walks a fake sys/block tree under
 * the root given to the constructor, reading sysfs files and udev data, and rebuilds drives() on
 * each call. The identify readers must fail when the device node is not a block device.
 */
#include "common/disk_identity.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace {

using lumo::test::ScopedTempDir;

TEST(DiskIdentity, DecodesDescriptorStrings) {
  // swap trades the two bytes of each pair. Text decodes as hexadecimal only when its length is
  // even and every character is a digit or a blank; otherwise the trimmed text is kept as it is.
  struct Case {
    const char* text;
    bool swap;
    const char* expected;
  } const cases[] = {
      {"5748443132333435", false, "WHD12345"},  // hexadecimal text
      {"5748443132333435", true, "HW1D3254"},
      {"  20574431", false, "WD1"},             // a blank is the digit 0; 0 bytes drop out
      {"C0FFEE00", false, "C0FFEE00"},          // decodes past 0x7F: taken as it stands
      {"12G4", false, "12G4"},                  // no hexadecimal digit
      {"ABC", false, "ABC"},                    // odd: never hexadecimal
      {"ABCD", true, "BADC"},
      {"ABCDE", true, "BADC"},                  // the last one trades places with the NUL
      {"  WD-WCC4  ", false, "WD-WCC4"},
      {"bad\x01text", false, ""},               // unprintable plain text
      {"", true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LM::DecodeDescriptorString(c.text, c.swap), c.expected)
        << '"' << c.text << "\" swap " << c.swap;
  }
}

// Packs text two characters to a word, the first in the high byte, and pads an odd tail with a
// blank, the way identify data stores strings.
void PutText(std::uint16_t* words, int first, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const auto high = static_cast<unsigned char>(text[i]);
    const auto low = static_cast<unsigned char>(i + 1 < text.size() ? text[i + 1] : ' ');
    words[first + i / 2] = static_cast<std::uint16_t>(high << 8 | low);
  }
}

TEST(DiskIdentity, IdentifyDataGivesTextsSizeAndMedia) {
  std::uint16_t words[256] = {};
  // Words 10 to 46 hold the serial, revision and model fields. Filling them with blanks first
  // gives the space padding the parser trims.
  for (int i = 10; i <= 46; ++i) words[i] = 0x2020;
  PutText(words, 10, "  S3Z9NB0K123456");
  PutText(words, 23, "RVT04B6Q");
  PutText(words, 27, "Samsung SSD 860 EVO 500GB");
  words[0] = 0x0040;     // fixed
  // 16 sectors × 512 bytes = 8192, the buffer size text checked below.
  words[21] = 16;        // buffer: 16 sectors
  words[83] = 0x0400;    // 48-bit sector count
  // Word 100 is the low half and word 101 the high half of the 48-bit count.
  words[100] = 0x6030;   // 976773168 sectors
  words[101] = 0x3A38;
  words[60] = 0xFFFF;    // the 28-bit count is not used then
  LM::CDiskIdentity disks;
  ASSERT_TRUE(disks.AddIdentifyData(words));
  words[0] = 0x00C0;     // removable wins over fixed
  words[83] = 0;
  // Without the 48-bit flag, the 28-bit count in words 60 and 61 applies: 0x0001 high and 0x1000
  // low give 0x11000 sectors.
  words[60] = 0x1000;
  words[61] = 0x0001;
  PutText(words, 10, "REMOVABLE1");
  ASSERT_TRUE(disks.AddIdentifyData(words));
  // Clears 20 bytes, which are the ten words 10 to 19 of the serial field.
  std::memset(words + 10, 0, 20);  // no serial: not listed
  EXPECT_FALSE(disks.AddIdentifyData(words));

  // The refused third block adds nothing, so two drives remain, in the order they were added.
  ASSERT_EQ(disks.drives().size(), 2u);
  const LM::DriveIdentity& fixed = disks.drives()[0];
  EXPECT_EQ(fixed.serial, "S3Z9NB0K123456");
  EXPECT_EQ(fixed.revision, "RVT04B6Q");
  EXPECT_EQ(fixed.model, "Samsung SSD 860 EVO 500GB");
  EXPECT_EQ(fixed.buffer_size, "8192");
  EXPECT_EQ(fixed.size, 976773168ull * 512);
  EXPECT_EQ(fixed.media_type, LM::kDriveMediaFixed);
  EXPECT_EQ(disks.drives()[1].media_type, LM::kDriveMediaRemovable);
  EXPECT_EQ(disks.drives()[1].size, 0x11000ull * 512);
}

// One block device of a fake tree.
struct Disk {
  std::string name;
  std::optional<std::string> serial;  // device/serial
  std::string udev_serial;            // ID_SERIAL_SHORT, when not empty
  std::string removable = "0";
  // size is in sectors. When size is unset, or device is false, that file or folder is left out,
  // and the disk is not listed.
  std::optional<std::string> size = "1000";
  std::string model = "Disk Model";
  bool device = true;
};

// D makes a fixed disk with the given name and serial. Each helper below changes one field of a
// copy.
Disk D(std::string name, std::optional<std::string> serial) {
  Disk disk;
  disk.name = std::move(name);
  disk.serial = std::move(serial);
  return disk;
}
Disk Removable(Disk disk) {
  disk.removable = "1";
  return disk;
}
Disk Model(Disk disk, std::string model) {
  disk.model = std::move(model);
  return disk;
}
Disk UdevSerial(Disk disk, std::string serial) {
  disk.udev_serial = std::move(serial);
  return disk;
}
Disk Size(Disk disk, std::optional<std::string> size) {
  disk.size = std::move(size);
  return disk;
}
Disk NoDevice(Disk disk) {
  disk.device = false;
  return disk;
}

void WriteDisk(const ScopedTempDir& root, const Disk& disk, int minor) {
  const std::string base = "sys/block/" + disk.name + "/";
  // Device numbers use major 8 and the caller's minor. The udev data file is named after them, so
  // each disk needs its own minor.
  const std::string numbers = "8:" + std::to_string(minor);
  root.WriteFile(base + "dev", numbers + "\n");
  root.WriteFile(base + "removable", disk.removable + "\n");
  if (disk.size) root.WriteFile(base + "size", *disk.size + "\n");
  if (!disk.device) return;
  const std::string device = "sys/devices/target" + std::to_string(minor) + "/";
  root.WriteFile(device + "vendor", "ATA     \n");
  root.WriteFile(device + "model", disk.model + "\n");
  root.WriteFile(device + "rev", "1B6Q\n");
  if (disk.serial) root.WriteFile(device + "serial", *disk.serial + "\n");
  // The device link ties sys/block/<name> to its device folder, where the vendor, model, rev and
  // serial files live.
  std::filesystem::create_directory_symlink(root.path() / device, root.path() / base / "device");
  if (!disk.udev_serial.empty()) {
    root.WriteFile("run/udev/data/b" + numbers, "S:disk/by-id/x\nE:ID_SERIAL_SHORT=" +
                                                    disk.udev_serial + "\nE:ID_TYPE=disk\n");
  }
}

TEST(DiskIdentity, ListsBlockDevicesOfATree) {
  // Two disks make one entry only when both serial and model match. Removable disks are listed but
  // never the first fixed one. A disk lacking every serial, or its size or device link, is left
  // out. Entries follow name order, not the order of creation.
  struct Case {
    const char* what;
    std::vector<Disk> disks;
    std::vector<std::string> serials;  // listed, in order
    std::string first_fixed;
  } const cases[] = {
      {"hexadecimal serial", {D("sda", "5748443132333435")}, {"WHD12345"}, "WHD12345"},
      {"odd length kept whole", {D("sda", "WD-X1234"), D("sdb", "ABCDE")}, {"WD-X1234", "ABCDE"},
       "WD-X1234"},
      {"same serial and model once", {D("sda", "SAME1"), D("sdb", "SAME1")}, {"SAME1"}, "SAME1"},
      {"same serial, other model", {D("sda", "SAME1"), Model(D("sdb", "SAME1"), "Other")},
       {"SAME1", "SAME1"}, "SAME1"},
      {"removable never chosen", {Removable(D("sda", "USB1")), D("sdb", "FIXED1")},
       {"USB1", "FIXED1"}, "FIXED1"},
      {"only removable", {Removable(D("sdb", "USB1"))}, {"USB1"}, ""},
      {"udev serial when the device has none", {UdevSerial(D("nvme0n1", std::nullopt), "S4EWNX0N")},
       {"S4EWNX0N"}, "S4EWNX0N"},
      {"no serial at all", {D("sda", std::nullopt), D("sdb", "B1")}, {"B1"}, "B1"},
      {"no size, no device", {Size(D("sda", "A1"), std::nullopt), NoDevice(D("loop0", "L"))}, {},
       ""},
      {"name order", {D("sdb", "B2"), D("sda", "A2")}, {"A2", "B2"}, "A2"},
  };
  for (const Case& c : cases) {
    ScopedTempDir root;
    int minor = 0;
    // Minors go 16, 32 and so on, so each disk gets its own numbers and device folder.
    for (const Disk& disk : c.disks) WriteDisk(root, disk, minor += 16);
    LM::CDiskIdentity disks(root.path().string());
    // Collect returns how many drives it listed.
    EXPECT_EQ(disks.Collect(), c.serials.size()) << c.what;
    std::vector<std::string> serials;
    std::string first_fixed;
    for (const LM::DriveIdentity& drive : disks.drives()) {
      serials.push_back(drive.serial);
      if (first_fixed.empty() && drive.media_type == LM::kDriveMediaFixed) first_fixed = drive.serial;
    }
    EXPECT_EQ(serials, c.serials) << c.what;
    EXPECT_EQ(first_fixed, c.first_fixed) << c.what;
    // A second collection starts from an empty list.
    EXPECT_EQ(disks.Collect(), c.serials.size()) << c.what;
  }
}

TEST(DiskIdentity, EntryCarriesModelRevisionSizeAndMedia) {
  ScopedTempDir root;
  WriteDisk(root, Size(Model(D("sda", "  S1  "), "Samsung SSD 860"), "976773168"), 0);
  WriteDisk(root, Removable(D("sdb", "U1")), 16);
  // A trailing slash on the root is accepted.
  LM::CDiskIdentity disks(root.path().string() + "/");
  ASSERT_EQ(disks.Collect(), 2u);
  const LM::DriveIdentity& fixed = disks.drives()[0];
  // The model joins the trimmed vendor and model files, so the padded vendor adds just its
  // letters.
  EXPECT_EQ(fixed.model, "ATASamsung SSD 860");  // vendor then model, as the devices say
  EXPECT_EQ(fixed.serial, "S1");
  EXPECT_EQ(fixed.revision, "1B6Q");
  EXPECT_EQ(fixed.size, 976773168ull * 512);
  EXPECT_EQ(fixed.media_type, LM::kDriveMediaFixed);
  // Unlike identify data, the tree's removable flag yields kDriveMediaUnknown, not
  // kDriveMediaRemovable.
  EXPECT_EQ(disks.drives()[1].media_type, LM::kDriveMediaUnknown);
}

TEST(DiskIdentity, IdentifyReaderFailsCleanlyWithoutADevice) {
  ScopedTempDir root;
  WriteDisk(root, D("sda", "S1"), 0);
  // dev/sda under the root is a plain file, so every identify reader must fail without adding a
  // drive.
  root.WriteFile("dev/sda", "not a block device");
  LM::CDiskIdentity disks(root.path().string());
  EXPECT_FALSE(disks.ReadWithSmart());
  EXPECT_FALSE(disks.ReadLegacyDriver());
  EXPECT_FALSE(disks.ReadThroughScsi());
  EXPECT_TRUE(disks.drives().empty());
}

}  // namespace
