// The thumbnailer on a picture file it is handed: the MNG frame size, the
// reduced PNG and BMP reads and the icon directory it reads itself, and
// Qt's readers behind them, must answer or refuse, and a refusal leaves no
// output behind.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include <QCoreApplication>
#include <QString>

#include "platform/peek/peek_thumbnail.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int argc = 1;
  static char name[] = "peek_thumbnail_fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
  static LM::fuzz::ScratchFile file(".mng");
  if (!file.Write(data, size)) return 0;
  const std::filesystem::path output = std::filesystem::path(file.Folder()) / "preview.png";
  std::filesystem::remove(output);
  const LM::PeekResult result =
      LM::MakeThumbnail(QString::fromStdString(file.Path()), QString::fromStdString(output.string()), 32);
  if (result != LM::PeekResult::kWritten && std::filesystem::exists(output)) __builtin_trap();
  return 0;
}
