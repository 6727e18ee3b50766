/*
 * Fills one OSInfo from uname and sysconf on first use and hands out that same record afterwards;
 * the kind is always kLinuxOSKind and the emulation state is always 0.
 */
#include "common/os_info.h"

#include <cstring>

#include <sys/utsname.h>
#include <unistd.h>

namespace LM {
namespace {

// Reads the leading decimal number of text and moves past it and one
// following separator; 0 when no digit is there.
DWORD TakeNumber(const char*& text) {
  DWORD value = 0;
  while (*text >= '0' && *text <= '9') {
    value = value * 10 + static_cast<DWORD>(*text - '0');
    ++text;
  }
  // Only a dot is skipped: "5.15.0-91-generic" gives 5, 15 and 0 and never reads the "-91" part,
  // while "6.8" gives a third number of 0.
  if (*text == '.') ++text;
  return value;
}

DWORD SysconfOr(int name, long fallback) {
  long value = sysconf(name);
  // sysconf returns -1 on failure or for an unknown value; the fallback keeps the processor count
  // and page size non-zero.
  return static_cast<DWORD>(value > 0 ? value : fallback);
}

OSInfo BuildOSInfo() {
  OSInfo info;
  // If uname fails here, the version numbers keep their zero defaults.
  GetNtVersionNumbers(info.majorVersion, info.minorVersion, info.buildNumber);
  info.kind = kLinuxOSKind;
  utsname names{};
  if (uname(&names) == 0) info.architecture = ArchitectureOfMachine(names.machine);
  info.processorCount = SysconfOr(_SC_NPROCESSORS_ONLN, 1);
  info.allocationGranularity = SysconfOr(_SC_PAGESIZE, 4096);
  info.wow64State = 0;
  return info;
}

}  // namespace

const OSInfo* GetOSInfo() {
  static const OSInfo info = BuildOSInfo();
  return &info;
}

OSKind GetOSVersion() { return GetOSInfo()->kind; }

DWORD IsWow64(HANDLE /*process*/) { return GetOSInfo()->wow64State; }

bool GetNtVersionNumbers(DWORD& major, DWORD& minor, DWORD& build) {
  utsname names{};
  if (uname(&names) != 0) return false;
  KernelReleaseNumbers(names.release, major, minor, build);
  return true;
}

void KernelReleaseNumbers(const char* release, DWORD& major, DWORD& minor, DWORD& build) {
  major = TakeNumber(release);
  minor = TakeNumber(release);
  build = TakeNumber(release) & 0xFFFFu;
}

DWORD ArchitectureOfMachine(const char* machine) {
  if (std::strcmp(machine, "x86_64") == 0) return OSArchX64;
  // Exactly four characters, 'i', a digit from 3 to 6, then "86", which admits "i386" to "i686".
  if (std::strlen(machine) == 4 && machine[0] == 'i' && machine[1] >= '3' && machine[1] <= '6' &&
      std::strcmp(machine + 2, "86") == 0) {
    return OSArchX86;
  }
  return OSArchUnknown;
}

DWORD GetAllocationGranularity() { return GetOSInfo()->allocationGranularity; }

}  // namespace LM
