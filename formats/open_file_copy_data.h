#pragma once
// The open request that reaches the viewer's main window through WM_COPYDATA:
// the start-up file of this process once its main window exists (kind 1), or
// the file a second start of the viewer hands to the running one (kind 2).
//
// The record is 524 bytes, little-endian: a 32-bit signed kind, then the
// path as 260 UTF-16 units, zero-terminated. Kind 1 carries the path too,
// though its receiver opens its own start-up file instead.
//
// Long form: a path of 260 units or more does not fit the fixed field, and a
// cut path names another file, so such a path is never truncated. It travels
// in the long form of the record instead: the kind followed by a path field
// of exactly the path's units plus the terminator, so the record is longer
// than 524 bytes (at most 4 + 2 * kMaxPathUnits). A sender uses the long form
// only when the fixed field is too small; our receiver takes both.
//
// Names that are not UTF-8 hold escaped bytes (U+DC80 to U+DCFF, see
// common/native_path.h). Each travels as that same lone UTF-16 unit, which
// well-formed UTF-16 never holds alone, so the receiver reaches the same
// file. Any other lone surrogate makes the record malformed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/os/channel_message.h"
#include "platform/win/win_types.h"

namespace LM {

namespace win {

// What WM_COPYDATA's lParam points to.
struct COPYDATASTRUCT {
  std::uintptr_t dwData = 0;
  DWORD cbData = 0;
  const void* lpData = nullptr;
};

}  // namespace win

struct OpenFileCopyData {
  // Open the receiving process's own start-up file.
  static constexpr std::int32_t kOpenStartupFile = 1;
  // Open the path carried in the record.
  static constexpr std::int32_t kOpenCarriedPath = 2;

  static constexpr size_t kRecordSize = 524;
  static constexpr size_t kPathUnits = 260;
  // Longest path field of the long form, terminator included: a Linux path
  // is at most 4096 bytes with its NUL, and never needs more UTF-16 units.
  static constexpr size_t kMaxPathUnits = 4096;

  std::int32_t kind = 0;
  std::wstring path;

  // The record's bytes: the fixed form when the path fits, else the long
  // form. Empty when the kind is neither 1 nor 2 or the path cannot travel
  // (a NUL inside, a code point that is neither text nor an escaped byte,
  // kMaxPathUnits units or more).
  std::vector<BYTE> Encode() const;

  // Reads a record. Refused: a size that is neither 524 nor a long form, a
  // kind other than 1 or 2, a path field without a terminator or with a
  // malformed unit, and a kind-2 path that is not absolute (it would be read
  // against the wrong folder). A kind-2 path may name anything else: a file
  // that is gone, a folder, a pipe or an unsupported type reaches the
  // window, which refuses it with its reason (looking with stat only, so a
  // pipe blocks nothing). The output is changed only on success.
  static bool Decode(const void* bytes, size_t size, OpenFileCopyData* out);

  // What the main window's WM_COPYDATA handler gets. A message without data
  // asks for the start-up file, as kind 1 does; data of zero length counts
  // as none.
  static bool FromCopyData(const win::COPYDATASTRUCT* data, OpenFileCopyData* out);
};

// The WM_COPYDATA message that carries `request` across the instance channel;
// nullopt when the request cannot be encoded.
std::optional<win::ChannelMessage> MakeOpenRequestMessage(const OpenFileCopyData& request);

}  // namespace LM
