#pragma once
// The device id of the usage statistics: 32 lower-case hexadecimal digits,
// stable for a machine and saying nothing about it, made from four identity
// texts (processor signature, serial of the first fixed disk, address of a
// network adapter, serial of the root file system) disguised by a fixed
// substitution and digested twice with a salt.
//
// Everything is read from the kernel's descriptions below a root folder
// ("/" normally; tests hand in a tree of their own): no program is run and no
// administrator rights are needed. Nothing of the suite sends the id.

#include <cstddef>
#include <cstdint>
#include <string>

namespace LM {

enum MachineIdentitySlot : std::size_t {
  kProcessorSlot = 0,
  kDiskSerialSlot = 1,
  kAdapterSlot = 2,
  kVolumeSlot = 3,
  kMachineIdentitySlots = 4,
};

// What the collector fills: the four texts (at most kMaxText characters each)
// and whether all of them came out empty. A fresh record is all missing.
struct MachineIdentity {
  static constexpr std::size_t kMaxText = 259;
  std::wstring texts[kMachineIdentitySlots];
  std::uint32_t all_missing = 1;
};

// The fingerprint generator. Each computation gathers afresh into a record
// of its own, so several may run at once.
class CMachineId {
 public:
  explicit CMachineId(std::string root = "/");

  // The process-wide generator over "/".
  static CMachineId& Instance();

  void GetMachineId(std::wstring& id) const;
  // The same over processor, adapter and volume only.
  void GetMachineIdWithoutDisk(std::wstring& id) const;
  // The four disguised texts "disk_processor_adapter_volume", undigested.
  void GetMachineIdentityText(std::wstring& text) const;
  void CollectMachineIdentity(MachineIdentity& identity) const;

  // The root file system's UUID as a volume serial: its first 8
  // hexadecimal digits, upper case; empty when udev recorded none.
  void GetSystemVolumeSerial(std::wstring& serial) const;
  // The address ("0242AC110002") of the first adapter, by interface index and
  // leaving out loopback, that sits on PCI or is wireless; else of the first
  // adapter; empty when there is none.
  void GetFirstAdapterMac(std::wstring& address) const;
  // The serial of the first fixed disk; empty when there is none.
  std::wstring GetDiskSerial() const;
  // Walking the adapters as above, the first non-zero value of address bytes
  // 2 to 5 (byte 2 most significant); 0 when there is none.
  std::uint32_t GetAdapterAddressNumber() const;
  // False when the device id is one of two held in the library.
  bool IsUnlistedMachine() const;

 private:
  std::string root_;
};

// The same over the process-wide generator.
void GetMachineId(std::wstring& id);
void GetMachineIdWithoutDisk(std::wstring& id);
void GetMachineIdentityText(std::wstring& text);
void CollectMachineIdentity(MachineIdentity& identity);
void GetSystemVolumeSerial(std::wstring& serial);
void GetFirstAdapterMac(std::wstring& address);
std::wstring GetDiskSerial();
std::uint32_t GetAdapterAddressNumber();
bool IsUnlistedMachine();

// Processor feature word (EDX) then signature (EAX) of identification leaf 1,
// "%08X%08X"; empty where there is no such instruction.
void GetCpuIdText(std::wstring& text);

// Maps '0'-'9' one-to-one onto digits, 'A'-'Z' onto upper-case letters and
// the seven characters between them onto one character; leaves the rest.
std::wstring SubstituteIdentityText(const std::wstring& text);

// Fills the four slots with random texts of 12 symbols and a suffix per slot
// ("_AV", "_XX", "_UA", "_SD") and marks the record all missing.
void MakeRandomIdentity(MachineIdentity& identity);

// The device id of a collected record: the UTF-8 texts joined with "_" in the
// order disk, processor, adapter, volume, their MD5 in hexadecimal, then the
// MD5 of that with the salt appended.
std::wstring MakeMachineId(const MachineIdentity& identity);

}  // namespace LM
