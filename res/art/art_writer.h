#pragma once
// Writes the drawn pictures into an output folder: every picture as
// <folder>/<name>.png and <name>@2x.png, every icon file as
// <folder>/<name>.ico, and cursors.txt (one "id hotx hoty" line per cursor,
// at 1x). Files are replaced whole, never left half-written.

#include <QByteArray>
#include <filesystem>
#include <string>

namespace LM::art {

bool WriteArt(const std::filesystem::path& root, std::string* error);

bool WriteWholeFile(const std::filesystem::path& path, const QByteArray& bytes, std::string* error);

}  // namespace LM::art
