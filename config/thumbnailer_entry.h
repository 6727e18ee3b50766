#pragma once
// The preview extension of the file-association page: a thumbnailer entry
// that lets the desktop's file manager draw previews of the suite's picture
// types with Lumopeek from the program folder. Ticking the option writes
// the entry, unticking removes it; nothing is run.

#include <string>

namespace LM {

class ThumbnailerEntry {
 public:
  static constexpr const char* kFileName = "LumoImagebox.thumbnailer";

  // program_folder: where Lumopeek lies (no trailing separator needed).
  explicit ThumbnailerEntry(std::wstring program_folder);

  // $XDG_DATA_HOME/thumbnailers/LumoImagebox.thumbnailer; empty without a
  // data folder.
  static std::string Path();
  std::string BuildText() const;
  // Writes the entry through a temporary file and a rename; false when it
  // could not be written.
  bool Write() const;
  // True when the entry is gone (also when it never existed).
  static bool Remove();

 private:
  std::wstring program_folder_;
};

}  // namespace LM
