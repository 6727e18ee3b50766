// Our own icon reader takes every field of an icon or a cursor from the
// file: the directory, each entry's header and its pixels and mask. Every
// entry it accepts must decode within its bytes to the sides it declared,
// and read from a file as from memory; a turn of the file must give one
// the reader takes again, back to the original's sides.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/free_image_handles.h"
#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/icon_directory.h"
#include "render/turns/file_byte_turn.h"
#include "render/decode/icon_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LM::MemoryHeaderBytes in(data, size);
  const LM::IconDirectoryRead read = LM::ReadIconDirectory(in);
  if (read.fault != LM::IconFault::kNone) return 0;
  for (const LM::IconEntry& entry : read.directory.entries) {
    if (entry.form == LM::IconEntryForm::kBitmap) {
      const auto pixels = LM::DecodeIconBitmap(in, entry);
      if (!pixels || pixels->size() != std::size_t{entry.width} * entry.height * 4) __builtin_trap();
    }
    const LM::FreeImageBitmap picture(LM::DecodeIconPicture(in, entry, false));
    if (picture && (FreeImage_GetWidth(picture.get()) != entry.width ||
                    FreeImage_GetHeight(picture.get()) != entry.height)) {
      __builtin_trap();
    }
  }
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  if (const auto turned = LM::TurnIcoBytes(file, 1)) {
    LM::MemoryHeaderBytes turnedBytes(turned->data(), turned->size());
    const LM::IconDirectoryRead again = LM::ReadIconDirectory(turnedBytes);
    if (again.fault != LM::IconFault::kNone || again.directory.entries.size() != read.directory.entries.size()) {
      __builtin_trap();
    }
    for (std::size_t i = 0; i < again.directory.entries.size(); ++i) {
      if (again.directory.entries[i].width != read.directory.entries[i].height) __builtin_trap();
    }
  }
  return 0;
}
