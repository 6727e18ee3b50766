// lumo_art: draws the suite's pictures at build time.
//
//   lumo_art <output folder> [--sheet <contact sheet.png>]
//
// Writes every picture at 1x and 2x, the icon files and the cursor hot-spot
// list under the output folder (see picture_catalog.h for the layout).

#include <QBuffer>
#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "res/art/art_writer.h"
#include "res/art/contact_sheet.h"

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--sheet")) {
    std::cerr << "usage: lumo_art <output folder> [--sheet <file.png>]\n";
    return 2;
  }
  // Only the contact sheet's labels need fonts; no display is ever opened.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication application(argc, argv);

  std::string error;
  if (!LM::art::WriteArt(argv[1], &error)) {
    std::cerr << "lumo_art: " << error << "\n";
    return 1;
  }
  if (argc == 4) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    LM::art::DrawContactSheet().save(&buffer, "PNG");
    if (!LM::art::WriteWholeFile(argv[3], png, &error)) {
      std::cerr << "lumo_art: " << error << "\n";
      return 1;
    }
  }
  return 0;
}
