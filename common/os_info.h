#pragma once
// One process-wide record of the system the program runs on. The code that
// reads it was written for Windows versions, so on Linux the coarse kind is a
// fixed value that sends every caller down its newest-system path, while the
// numbers describe the real kernel and machine.

#include "platform/win/win_types.h"

namespace LM {

enum OSKind : DWORD {
  OSKindUnknown = 0,
  OSKindXP = 1,
  OSKindServer2003 = 2,
  OSKindVista = 3,
  OSKindServer = 4,
  OSKindWin7 = 5,
  OSKindWin8 = 6,
  OSKindWin10 = 7,
  OSKindNewer = 8,
};

// The kind every Linux record carries: the newest row of the classification,
// so start-up flags and file association take their modern branches.
constexpr OSKind kLinuxOSKind = OSKindNewer;

enum OSArchitecture : DWORD {
  OSArchX86 = 0,
  OSArchX64 = 1,
  OSArchItanium = 2,
  OSArchUnknown = 3,
};

struct OSInfo {
  OSKind kind = OSKindUnknown;
  DWORD majorVersion = 0;
  DWORD minorVersion = 0;
  DWORD buildNumber = 0;
  DWORD servicePackMajor = 0;
  DWORD servicePackMinor = 0;
  DWORD architecture = OSArchUnknown;
  DWORD processorCount = 0;
  DWORD allocationGranularity = 0;
  // 0 not emulated, 1 emulated, 2 the query failed; Linux has no such layer.
  DWORD wow64State = 0;
};

// The record is built on first use and never changes or goes away afterwards.
const OSInfo* GetOSInfo();
OSKind GetOSVersion();
// The emulation state of the record; the process handle is not consulted.
DWORD IsWow64(HANDLE process);
// The kernel's release numbers (build = third number, low 16 bits); false
// when the kernel cannot be asked.
bool GetNtVersionNumbers(DWORD& major, DWORD& minor, DWORD& build);
DWORD GetAllocationGranularity();

// The numbers of a kernel release text such as "6.1.0-18-amd64": the
// leading decimal numbers separated by dots (0 where one is missing), the
// third cut to its low 16 bits.
void KernelReleaseNumbers(const char* release, DWORD& major, DWORD& minor, DWORD& build);
// The architecture of a uname machine name ("x86_64", "i386" to "i686").
DWORD ArchitectureOfMachine(const char* machine);

}  // namespace LM
