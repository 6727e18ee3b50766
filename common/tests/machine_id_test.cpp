/*
 * Tests machine identification against fake sysfs and udev trees built in a temporary folder,
 * which CMachineId takes as its root so its reads of those trees stay inside the folder. Helpers
 * write network adapters and the udev record of the root file system. The tests then check adapter
 * choice, volume serial parsing, the per-class character substitution, the pinned hash of a known
 * identity, that one tree gives a repeatable id, and the shape of random identities. The processor
 * text comes from GetCpuIdText rather than the tree, so where the real processor takes part, ids
 * are compared with each other instead of with fixed values.
 */
#include "common/machine_id.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::ScopedTempDir;

// One network interface of a fake tree.
struct Adapter {
  std::string name;
  int index;
  std::string address;
  // Only kPci and kUsb get a device folder; kWireless adds a wireless subfolder, kLoopback changes
  // the type file, and kVirtual writes just the three common files.
  enum Bus { kVirtual, kPci, kUsb, kWireless, kLoopback } bus;
};

void WriteAdapter(const ScopedTempDir& root, const Adapter& adapter) {
  const std::string base = "sys/class/net/" + adapter.name + "/";
  root.WriteFile(base + "ifindex", std::to_string(adapter.index) + "\n");
  root.WriteFile(base + "address", adapter.address + "\n");
  root.WriteFile(base + "type", adapter.bus == Adapter::kLoopback ? "772\n" : "1\n");
  // The empty .keep file exists only so that the wireless folder is created, since that folder's
  // presence is the mark.
  if (adapter.bus == Adapter::kWireless) root.WriteFile(base + "wireless/.keep", "");
  if (adapter.bus == Adapter::kPci || adapter.bus == Adapter::kUsb) {
    const char* bus = adapter.bus == Adapter::kPci ? "pci" : "usb";
    // A USB adapter hangs below a PCI controller: only the bus of the device
    // itself counts.
    const std::string device = "sys/devices/pci0000:00/" + adapter.name + "-dev";
    root.WriteFile(device + "/vendor", "0x8086\n");
    fs::create_directories(root.path() / "sys/bus" / bus);
    fs::create_directory_symlink(root.path() / "sys/bus" / bus, root.path() / device / "subsystem");
    // The interface's device link points at the device folder, and that folder's subsystem link
    // names the bus.
    fs::create_directory_symlink(root.path() / device, root.path() / base / "device");
  }
}

TEST(MachineId, AdapterChoice) {
  struct Case {
    const char* what;
    std::vector<Adapter> adapters;
    std::wstring address;
    // The expected number is the low four bytes of an address, but not always of the adapter whose
    // text is chosen. 0xAC110002 comes from eth0 while the text comes from wlan0, and in the third
    // case 0x56789ABC comes from veth9 while docker0, with the lowest index 5, gives the text.
    std::uint32_t number;
  } const cases[] = {
      {"wireless after a wired adapter off PCI",
       {{"eth0", 2, "02:42:ac:11:00:02", Adapter::kUsb},
        {"wlan0", 3, "a4:c3:f0:12:34:56", Adapter::kWireless}},
       L"A4C3F0123456", 0xAC110002},
      {"PCI by interface index, not by name",
       {{"lo", 1, "00:00:00:00:00:00", Adapter::kLoopback},
        {"wlp2s0", 4, "a4:c3:f0:12:34:56", Adapter::kWireless},
        {"enp0s31f6", 3, "8c:16:45:aa:bb:cc", Adapter::kPci}},
       L"8C1645AABBCC", 0x45AABBCC},
      {"none qualifies: the first by index",
       {{"veth9", 7, "12:34:56:78:9a:bc", Adapter::kVirtual},
        {"docker0", 5, "02:42:00:00:00:00", Adapter::kVirtual}},
       L"024200000000", 0x56789ABC},
      {"loopback only", {{"lo", 1, "00:00:00:00:00:00", Adapter::kLoopback}}, L"", 0},
      {"no six-byte address",
       {{"tun0", 2, "", Adapter::kVirtual}, {"ib0", 3, "80:00:02:08:fe:80:00:00", Adapter::kPci}},
       L"", 0},
      {"no adapter", {}, L"", 0},
  };
  for (const Case& c : cases) {
    ScopedTempDir root;
    for (const Adapter& adapter : c.adapters) WriteAdapter(root, adapter);
    const LM::CMachineId machine(root.path().string());
    // Starting from a non-empty value proves the call overwrites its output, and clears it when no
    // adapter qualifies.
    std::wstring address = L"stale";
    machine.GetFirstAdapterMac(address);
    EXPECT_EQ(address, c.address) << c.what;
    EXPECT_EQ(machine.GetAdapterAddressNumber(), c.number) << c.what;
  }
}

// The udev record of the file system holding `root`.
void WriteFileSystemUuid(const ScopedTempDir& root, const std::string& uuid) {
  struct stat info {};
  ASSERT_EQ(::stat(root.path().c_str(), &info), 0);
  // The record is named b<major>:<minor> from the st_dev of the temporary folder, so it describes
  // the file system that actually holds that folder.
  root.WriteFile("run/udev/data/b" + std::to_string(major(info.st_dev)) + ":" +
                     std::to_string(minor(info.st_dev)),
                 "E:ID_FS_TYPE=ext4\nE:ID_FS_UUID=" + uuid + "\n");
}

TEST(MachineId, VolumeSerialFromTheRootFileSystemUuid) {
  struct Case {
    const char* uuid;
    std::wstring serial;
  } const cases[] = {
      {"3e6be9de-8139-11d1-9106-a43f08d823a6", L"3E6BE9DE"},
      {"AB12-cd34", L"AB12CD34"},  // FAT
      {"1a2b", L"00001A2B"},
      {"not-a-uuid", L""},
      {"", L""},
  };
  // The expected serial is the first eight hex digits in upper case. Separators are dropped
  // (AB12-cd34 gives AB12CD34), short values are left-padded with zeros (1a2b gives 00001A2B), and
  // text that is not hex gives empty.
  for (const Case& c : cases) {
    ScopedTempDir root;
    WriteFileSystemUuid(root, c.uuid);
    std::wstring serial = L"stale";
    LM::CMachineId(root.path().string()).GetSystemVolumeSerial(serial);
    EXPECT_EQ(serial, c.serial) << c.uuid;
  }
  // A tree with no udev record at all must also clear the output.
  ScopedTempDir bare;
  std::wstring serial = L"stale";
  LM::CMachineId(bare.path().string()).GetSystemVolumeSerial(serial);
  EXPECT_EQ(serial, L"");
}

TEST(MachineId, SubstitutionIsOneToOneWithinEachClass) {
  std::set<wchar_t> digits, letters, between;
  for (wchar_t c = L'0'; c <= L'Z'; ++c) {
    const std::wstring out = LM::SubstituteIdentityText(std::wstring(1, c));
    ASSERT_EQ(out.size(), 1u);
    if (c <= L'9') {
      EXPECT_TRUE(out[0] >= L'0' && out[0] <= L'9') << static_cast<int>(c);
      digits.insert(out[0]);
    } else if (c < L'A') {
      between.insert(out[0]);
    } else {
      EXPECT_TRUE(out[0] >= L'A' && out[0] <= L'Z') << static_cast<int>(c);
      letters.insert(out[0]);
    }
  }
  EXPECT_EQ(digits.size(), 10u);
  EXPECT_EQ(letters.size(), 26u);
  // The seven characters from ':' to '@' all map to one and the same output, while digits and
  // letters are each permuted within their own class.
  EXPECT_EQ(between.size(), 1u);
  EXPECT_NE(LM::SubstituteIdentityText(L"ABC0123"), L"ABC0123");
  // Lower case, punctuation outside the range and other scripts stay.
  EXPECT_EQ(LM::SubstituteIdentityText(L"ws-c e_x/\u00e9"), L"ws-c e_x/\u00e9");
}

TEST(MachineId, DeviceIdOfKnownTextsIsPinned) {
  LM::MachineIdentity identity;
  identity.texts[LM::kProcessorSlot] = L"BFEBFBFF000906EA";
  identity.texts[LM::kDiskSerialSlot] = L"S3Z9NB0K123456";
  identity.texts[LM::kAdapterSlot] = L"8C1645AABBCC";
  identity.texts[LM::kVolumeSlot] = L"3E6BE9DE";
  identity.all_missing = 0;
  // Every installation's id hangs on the salt and the join: they must not move.
  EXPECT_EQ(LM::MakeMachineId(identity), L"1f17b4d6681efb6b2bd3d3bcba0a72f8");
  // Clearing only the adapter slot changes the id, so that slot takes part in the hash.
  identity.texts[LM::kAdapterSlot].clear();
  EXPECT_NE(LM::MakeMachineId(identity), L"1f17b4d6681efb6b2bd3d3bcba0a72f8");
}

TEST(MachineId, SameTreeGivesTheSameId) {
  ScopedTempDir root;
  WriteAdapter(root, {"enp0s31f6", 2, "8c:16:45:aa:bb:cc", Adapter::kPci});
  WriteFileSystemUuid(root, "3e6be9de-8139-11d1-9106-a43f08d823a6");
  // A disk is found through sys/block: the size and removable files sit beside a device link, and
  // the link's target holds the serial.
  root.WriteFile("sys/block/sda/size", "1000\n");
  root.WriteFile("sys/block/sda/removable", "0\n");
  root.WriteFile("sys/devices/t0/serial", "WD-X1234\n");
  fs::create_directory_symlink(root.path() / "sys/devices/t0", root.path() / "sys/block/sda/device");

  const LM::CMachineId machine(root.path().string());
  EXPECT_EQ(machine.GetDiskSerial(), L"WD-X1234");
  LM::MachineIdentity identity;
  machine.CollectMachineIdentity(identity);
  EXPECT_EQ(identity.all_missing, 0u);
  // Collected texts are stored after SubstituteIdentityText, so they are compared with the
  // substituted raw values.
  EXPECT_EQ(identity.texts[LM::kDiskSerialSlot], LM::SubstituteIdentityText(L"WD-X1234"));
  EXPECT_EQ(identity.texts[LM::kAdapterSlot], LM::SubstituteIdentityText(L"8C1645AABBCC"));
  EXPECT_EQ(identity.texts[LM::kVolumeSlot], LM::SubstituteIdentityText(L"3E6BE9DE"));
  std::wstring processor;
  LM::GetCpuIdText(processor);
  EXPECT_EQ(identity.texts[LM::kProcessorSlot], LM::SubstituteIdentityText(processor));

  std::wstring first, second, without_disk;
  machine.GetMachineId(first);
  machine.GetMachineId(second);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of(L"0123456789abcdef"), std::wstring::npos);
  machine.GetMachineIdWithoutDisk(without_disk);
  EXPECT_NE(without_disk, first);
  // Another disk, another id.
  root.WriteFile("sys/devices/t0/serial", "WD-X1235\n");
  std::wstring third;
  // The same object picks up the changed serial, so the tree is read on each call rather than once
  // at construction.
  machine.GetMachineId(third);
  EXPECT_NE(third, first);
}

TEST(MachineId, EmptyTreeStillGivesAnId) {
  ScopedTempDir root;
  std::wstring id;
  LM::CMachineId(root.path().string()).GetMachineId(id);
  // Even with no adapter, disk or volume in the tree, an id of full length is produced.
  EXPECT_EQ(id.size(), 32u);
}

TEST(MachineId, RandomIdentityShape) {
  LM::MachineIdentity first, second;
  LM::MakeRandomIdentity(first);
  LM::MakeRandomIdentity(second);
  const wchar_t* suffixes[] = {L"_AV", L"_XX", L"_UA", L"_SD"};
  for (std::size_t slot = 0; slot < LM::kMachineIdentitySlots; ++slot) {
    const std::wstring& text = first.texts[slot];
    // Each random text is twelve characters drawn from A to Z, 0 and 1, followed by a suffix that
    // depends on the slot, in slot order.
    ASSERT_EQ(text.size(), 15u);
    EXPECT_EQ(text.substr(12), suffixes[slot]);
    EXPECT_EQ(text.substr(0, 12).find_first_not_of(L"ABCDEFGHIJKLMNOPQRSTUVWXYZ01"),
              std::wstring::npos);
  }
  // all_missing is 1 for a random identity, unlike the 0 of a collected one.
  EXPECT_EQ(first.all_missing, 1u);
  // Each call draws afresh; nothing reseeds from the clock.
  EXPECT_NE(first.texts[0] + first.texts[1], second.texts[0] + second.texts[1]);
}

}  // namespace
