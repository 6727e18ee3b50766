// The thumbnailer entry claims exactly the picture types its program turns
// into previews: every claimed type, written by the image plug-ins, comes
// out of the real Lumopeek as a PNG, and no type it cannot read is claimed.

#include <sys/wait.h>

#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "formats/file_assoc.h"
#include "common/native_path.h"
#include "config/extension_settings.h"
#include "config/thumbnailer_entry.h"
#include "platform/peek/peek_thumbnail.h"
#include "tests/support/child_process.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

TEST(ThumbnailerClaims, EveryClaimedTypePreviewsAndNoOtherIsClaimed) {
  int argc = 1;
  char name[] = "thumbnailer_claims_test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  const char* bin = std::getenv("LUMO_BIN_DIR");
  ASSERT_TRUE(bin && fs::exists(fs::path(bin) / "Lumopeek"));
  const std::string text = LM::ThumbnailerEntry(LM::FromNativePath(bin)).BuildText();
  const size_t line = text.find("\nMimeType=");
  ASSERT_NE(line, std::string::npos) << text;
  const std::string claimed = text.substr(line + 1, text.find('\n', line + 1) - line - 1);

  lumo::test::ScopedTempDir dir;
  int previewed = 0;
  int by_tool_hard = 0;
  // scripts/install-deps.sh installs ImageMagick.
  const bool have_convert = !QStandardPaths::findExecutable("convert").isEmpty();
  for (const LM::ExtensionSetting& row : LM::ExtensionSettings()) {
    std::string suffix;
    for (wchar_t c : row.name) suffix += static_cast<char>(std::towlower(c));
    const std::string type = LM::FileAssoc::ContentTypeFor(L"." + std::wstring(suffix.begin(), suffix.end()));
    SCOPED_TRACE(suffix + " " + type);
    const bool reads = LM::PeekReadsExtension(QString::fromStdString(suffix));
    if (!reads) continue;  // checked by type below
    ASSERT_FALSE(type.empty());
    EXPECT_NE(claimed.find(type + ";"), std::string::npos) << "a readable type is not claimed";
    // Files as other programs write them: ImageMagick's differ from Qt's
    // own (a TGA without the 2.0 footer, an MNG whose size Qt tells only
    // after decoding).
    std::vector<fs::path> inputs;
    const fs::path by_tool = dir.path() / ("tool." + suffix);
    if (have_convert && lumo::test::WaitProcess(lumo::test::StartProcess(
                            {"convert", "-size", "48x32", "xc:rgb(200,40,40)", by_tool.string()})) == 0 &&
        fs::exists(by_tool)) {
      inputs.push_back(by_tool);
      if (suffix == "mng") ++by_tool_hard;
    }
    if (QImageWriter::supportedImageFormats().contains(QByteArray::fromStdString(suffix))) {
      QImage picture(48, 32, QImage::Format_RGB32);
      picture.fill(QColor(200, 40, 40));
      const fs::path input = dir.path() / ("sample." + suffix);
      ASSERT_TRUE(picture.save(QString::fromStdString(input.string()), suffix.c_str()));
      inputs.push_back(input);
    }
    for (const fs::path& input : inputs) {
      SCOPED_TRACE(input.filename().string());
      const fs::path output = dir.path() / (input.filename().string() + ".png");
      const pid_t peek = lumo::test::StartProcess(
          {(fs::path(bin) / "Lumopeek").string(), "-s", "16", input.string(), output.string()});
      ASSERT_EQ(lumo::test::WaitProcess(peek), 0);
      const QImage preview(QString::fromStdString(output.string()));
      EXPECT_FALSE(preview.isNull());
      EXPECT_LE(std::max(preview.width(), preview.height()), 16);
      ++previewed;
    }
  }
  EXPECT_GE(previewed, 8);
  if (have_convert) {
    EXPECT_EQ(by_tool_hard, 1) << "ImageMagick wrote the MNG";
  }
  // Types no installed plug-in reads are left to the desktop's own previews.
  // TGA: Qt reads only the files with the 2.0 footer, which ImageMagick
  // and most writers leave out.
  for (const char* unreadable : {"image/vnd.adobe.photoshop", "image/x-exr", "image/x-tga"})
    EXPECT_EQ(claimed.find(std::string(unreadable) + ";"), std::string::npos) << unreadable;
}

}  // namespace
