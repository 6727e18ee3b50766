// lumo_draw_pictures: draws the suite's built-in pictures at build time.
//
//   lumo_draw_pictures --error <file.png>     the picture for unloadable files
//   lumo_draw_pictures --cursors <folder>     <folder>/<id>.png per cursor

#include <filesystem>
#include <iostream>
#include <string>

#include "res/tools/builtin_pictures.h"

namespace {

// Makes the target's parent folder first, then writes the image as PNG. A null image, which
// DrawCursor gives for an id not in kCursors, counts as a failure just like a failed write. Both
// are reported with the path.
bool Save(const QImage& image, const std::filesystem::path& path) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (image.isNull() || !image.save(QString::fromStdString(path.string()), "PNG")) {
    std::cerr << "lumo_draw_pictures: cannot write " << path << "\n";
    return false;
  }
  return true;
}

}  // namespace

// Exit codes: 2 for a wrong argument count or an unknown option, 1 when a picture cannot be
// written, 0 when every picture was written.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: lumo_draw_pictures --error <file.png> | --cursors <folder>\n";
    return 2;
  }
  std::string what = argv[1];
  std::filesystem::path target = argv[2];
  if (what == "--error") return Save(LM::pictures::DrawErrorPicture(), target) ? 0 : 1;
  if (what == "--cursors") {
    // Writes one file per cursor, named by its id (cursor 101 becomes <folder>/101.png), and stops
    // at the first cursor that cannot be written.
    for (const LM::pictures::CursorShape& cursor : LM::pictures::kCursors) {
      if (!Save(LM::pictures::DrawCursor(cursor.id),
                target / (std::to_string(cursor.id) + ".png")))
        return 1;
    }
    return 0;
  }
  std::cerr << "lumo_draw_pictures: unknown option " << what << "\n";
  return 2;
}
