#pragma once
// The resource module's C interface (libResource.so beside the programs).
// It hands out whole UI packages by number and single resources by number or
// name. Every block it hands out is allocated with malloc: give it back with
// ResRelease, or free it yourself and clear the record.

#include <stdint.h>
#include <wchar.h>

extern "C" {

// A block handed out by the module. `unused` keeps the record's layout: the
// size follows the pointer and four spare bytes.
struct ResourceRecord {
  void* data;
  uint32_t unused;
  int64_t size;
};

// One entry of an accelerator table: key is a virtual-key code, fVirt a set of
// the kAccel* bits below, cmd the command id.
struct ResourceAccel {
  uint8_t fVirt;
  uint16_t key;
  uint16_t cmd;
};

// Package `package` (17 viewer, 18 settings program, 19 updater) read whole
// from "<program folder>/res/ui<package>.zip". The record is overwritten;
// without that file (or with an empty one) it is left empty: data null,
// size 0. Returns 1 when a package was handed over, else 0.
int GetResource(int package, ResourceRecord* record);

// Frees the record's block and clears the record. A null record, or one that
// holds nothing, is left as it is.
void ResRelease(ResourceRecord* record);

// The picture of type "PIC" named `name` (case ignored), as the bytes of its
// file (PNG). Returns 1 and fills the record, else 0 with the record empty.
int ResLoadPicture(const char* name, ResourceRecord* record);

// Cursor `id` as the bytes of its PNG picture and its hot spot in pixels of
// that picture. Returns 1 and fills the record, else 0 with the record empty.
int ResLoadCursor(int id, ResourceRecord* record, int* hotspotX, int* hotspotY);

// String `id` copied into buffer: at most capacity - 1 characters and a
// terminating NUL. Returns the characters copied; 0 for id 0, a missing
// string or no room.
int ResLoadString(unsigned int id, wchar_t* buffer, int capacity);

// Accelerator table `table`. Without a buffer (null or capacity below 1)
// returns the table's entry count; otherwise copies at most capacity entries
// and returns how many it copied. A missing table gives 0.
int ResCopyAccelerators(int table, ResourceAccel* entries, int capacity);

}  // extern "C"

inline constexpr uint8_t kAccelVirtKey = 0x01;
inline constexpr uint8_t kAccelNoInvert = 0x02;
inline constexpr uint8_t kAccelShift = 0x04;
inline constexpr uint8_t kAccelControl = 0x08;
inline constexpr uint8_t kAccelAlt = 0x10;
