// Save as, copy and print as a user meets them: the real viewer under a
// window manager, its commands reached by keys and clicks, the save dialog
// filled in by typing, and the files written, the clipboard and the screen
// checked afterwards.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;
using lumo::test::WindowInfo;

// The texts the viewer shows in its default language.
const char kSaveTitle[] = "另存为";
// The reasons of a save refused for its folder or its name.
const char kSaveIsFolder[] = "已有同名的文件夹";
const char kSaveReadOnly[] = "该文件夹不可写入";
// Qt's own print dialog, in the same language.
const char kPrintTitle[] = "打印";

const QColor kRed(220, 30, 30), kGreen(30, 200, 30), kBlue(30, 30, 220), kYellow(230, 220, 40);

// Four quadrants: red, green above; blue, yellow below.
QImage Quadrants(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixelColor(x, y, x < width / 2 ? (y < height / 2 ? kRed : kBlue)
                                              : (y < height / 2 ? kGreen : kYellow));
  return image;
}

bool Near(const QColor& a, const QColor& b, int tolerance = 24) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// The colours at the centres of the picture's four quadrants, clockwise from
// the top left.
std::vector<QColor> QuadrantColours(const QImage& image, int left = 0, int top = 0, int width = -1,
                                    int height = -1) {
  if (width < 0) width = image.width();
  if (height < 0) height = image.height();
  return {image.pixelColor(left + width / 4, top + height / 4),
          image.pixelColor(left + 3 * width / 4, top + height / 4),
          image.pixelColor(left + 3 * width / 4, top + 3 * height / 4),
          image.pixelColor(left + width / 4, top + 3 * height / 4)};
}

bool SameColours(const std::vector<QColor>& actual, const std::vector<QColor>& expected) {
  if (actual.size() != expected.size()) return false;
  for (std::size_t i = 0; i < actual.size(); ++i)
    if (!Near(actual[i], expected[i])) return false;
  return true;
}

// What a file's first bytes say it is.
std::string Signature(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[4] = {};
  in.read(head, 4);
  const auto b = [&](int i) { return static_cast<unsigned char>(head[i]); };
  if (b(0) == 0xFF && b(1) == 0xD8 && b(2) == 0xFF) return "jpeg";
  if (b(0) == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G') return "png";
  if (head[0] == 'G' && head[1] == 'I' && head[2] == 'F') return "gif";
  if (head[0] == 'B' && head[1] == 'M') return "bmp";
  return "?";
}

void Put(std::string& out, std::uint32_t value, int bytes, bool bigEndian = false) {
  for (int i = 0; i < bytes; ++i) {
    const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
    out += static_cast<char>((value >> shift) & 0xFF);
  }
}

// A 32-bit BMP with a version 5 header whose bit fields carry alpha, as
// image editors write a transparent BMP: FreeImage refuses it, and the
// viewer's fallback decoder shows it. Left half opaque red, right half clear.
void WriteAlphaBmp(const fs::path& path, int width, int height) {
  std::string pixels;
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x) Put(pixels, x < width / 2 ? 0xFFDC1E1Eu : 0x00000000u, 4);
  std::string out = "BM";
  Put(out, 14 + 124 + static_cast<std::uint32_t>(pixels.size()), 4);
  Put(out, 0, 4);
  Put(out, 14 + 124, 4);
  for (std::uint32_t field : {124u, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)})
    Put(out, field, 4);
  Put(out, 1, 2);
  Put(out, 32, 2);
  for (std::uint32_t field : {3u, static_cast<std::uint32_t>(pixels.size()), 2835u, 2835u, 0u, 0u,
                              0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
    Put(out, field, 4);
  out += "BGRs";
  out.append(48, '\0');
  Put(out, 4, 4);
  out.append(12, '\0');
  std::ofstream(path, std::ios::binary) << out << pixels;
}

// A plain RGB PSD of the four quadrants, which the viewer hands to its
// decoding helper process.
void WritePsd(const fs::path& path, int width, int height) {
  const QImage image = Quadrants(width, height);
  std::string out = "8BPS";
  Put(out, 1, 2, true);
  out.append(6, '\0');
  Put(out, 3, 2, true);
  Put(out, static_cast<std::uint32_t>(height), 4, true);
  Put(out, static_cast<std::uint32_t>(width), 4, true);
  Put(out, 8, 2, true);
  Put(out, 3, 2, true);
  for (int section = 0; section < 3; ++section) Put(out, 0, 4, true);
  Put(out, 0, 2, true);  // raw planes
  for (int channel = 0; channel < 3; ++channel)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const QColor c = image.pixelColor(x, y);
        out += static_cast<char>(channel == 0 ? c.red() : channel == 1 ? c.green() : c.blue());
      }
  std::ofstream(path, std::ios::binary) << out;
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class SaveCopyPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = DesktopSession::Missing(options_); !missing.empty())
      GTEST_SKIP() << "needs " << missing;
    std::string error;
    ASSERT_TRUE(desktop_.Start(options_, &error)) << error;
    DesktopSession::WriteUserIni();
    pictures_ = dir_.path() / "pictures";
    fs::create_directories(pictures_);
    ASSERT_TRUE(Quadrants(800, 600).save(QString::fromStdString((pictures_ / "photo.jpg").string()),
                                         "JPEG", 100));
  }

  // Starts the viewer on the picture and gives its window the focus.
  void Open(const fs::path& picture, const std::vector<std::pair<std::string, std::string>>& env = {}) {
    viewer_ = desktop_.StartProgram("Imagebox", {"--FastOpen=" + picture.string()}, env);
    ASSERT_GT(viewer_, 0);
    const auto window = desktop_.WaitForWindow(viewer_, picture.filename().string());
    ASSERT_TRUE(window) << desktop_.SaveShot("save_copy_print_no_window");
    window_ = *window;
    desktop_.Click(window_.x + window_.width / 2, window_.y + window_.height / 2);
  }

  std::string Title() const {
    for (const WindowInfo& w : desktop_.Windows(viewer_))
      if (w.id == window_.id) return w.title;
    return {};
  }
  // "N/M" of the title: the picture's place in its folder and the count.
  std::string Place() const {
    std::smatch match;
    const std::string title = Title();
    return std::regex_search(title, match, std::regex("(\\d+/\\d+)")) ? match[1].str() : "";
  }

  // Ctrl+S, the type at `typeIndex` chosen in the dialog's type list, the
  // name typed, Enter.
  void SaveAs(int typeIndex, const fs::path& typed) {
    ASSERT_TRUE(desktop_.Key("ctrl+s"));
    ASSERT_TRUE(desktop_.WaitForWindow(viewer_, kSaveTitle)) << desktop_.SaveShot("save_as_no_dialog");
    desktop_.Key("Tab");  // the file name field holds the focus; the types follow
    for (int i = 0; i < typeIndex; ++i) desktop_.Key("Down");
    desktop_.Key("shift+Tab");
    desktop_.Key("ctrl+a");
    desktop_.Type(typed.string());
    desktop_.Key("Return");
  }
  void WaitForSaveDialogToClose() {
    ASSERT_TRUE(desktop_.WaitForNoWindow(viewer_, kSaveTitle)) << desktop_.SaveShot("save_as_stuck");
  }

  // The picture's rectangle on the screen: the view's pixels that are not
  // its background, inside the window.
  QRect PictureOnScreen(const QImage& screen) const {
    const QColor background = screen.pixelColor(window_.x + 4, window_.y + window_.height / 2);
    int left = window_.x + window_.width, right = -1, top = window_.y + window_.height, bottom = -1;
    // Rows between the caption and the tool bar.
    for (int y = window_.y + 40; y < window_.y + window_.height - 50; y += 2)
      for (int x = window_.x + 2; x < window_.x + window_.width - 2; x += 2)
        if (!Near(screen.pixelColor(x, y), background, 6)) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
  }

  DesktopOptions options_;
  DesktopSession desktop_;
  lumo::test::ScopedTempDir dir_;
  fs::path pictures_;
  pid_t viewer_ = -1;
  WindowInfo window_;
};

TEST_F(SaveCopyPrint, SaveAsWritesEachChosenTypeAndANamedTypeWins) {
  Open(pictures_ / "photo.jpg");
  const fs::path out = dir_.path() / "out";
  fs::create_directories(out);
  // A JPEG's dialog lists its own type first, then PNG, GIF and BMP.
  const struct {
    const char* extension;
    const char* signature;
  } types[] = {{"jpg", "jpeg"}, {"png", "png"}, {"gif", "gif"}, {"bmp", "bmp"}};
  for (int i = 0; i < 4; ++i) {
    const std::string name = "x" + std::to_string(i);
    SaveAs(i, out / name);
    WaitForSaveDialogToClose();
    const fs::path written = out / (name + "." + types[i].extension);
    ASSERT_TRUE(DesktopSession::WaitUntil([&] { return fs::exists(written); }))
        << written << desktop_.SaveShot("save_as_type_" + name);
    EXPECT_EQ(Signature(written), types[i].signature) << written;
    const QImage saved(QString::fromStdString(written.string()));
    ASSERT_EQ(saved.size(), QSize(800, 600)) << written;
    EXPECT_TRUE(SameColours(QuadrantColours(saved), {kRed, kGreen, kYellow, kBlue})) << written;
  }
  // The JPEG type chosen, but the name says PNG: a PNG, with no second
  // extension.
  SaveAs(0, out / "y.png");
  WaitForSaveDialogToClose();
  ASSERT_TRUE(DesktopSession::WaitUntil([&] { return fs::exists(out / "y.png"); }));
  EXPECT_EQ(Signature(out / "y.png"), "png");
  EXPECT_EQ(Names(out), (std::vector<std::string>{"x0.jpg", "x1.png", "x2.gif", "x3.bmp", "y.png"}));

  // Into the picture's own folder: listed, and the view still shows it.
  EXPECT_EQ(Place(), "1/1");
  SaveAs(1, pictures_ / "copy");
  WaitForSaveDialogToClose();
  EXPECT_TRUE(DesktopSession::WaitUntil([&] { return Place() == "2/2"; })) << Title();
  EXPECT_NE(Title().find("photo.jpg"), std::string::npos) << Title();
  EXPECT_FALSE(desktop_.Windows(viewer_).empty());
  for (const WindowInfo& w : desktop_.Windows(viewer_))
    EXPECT_FALSE(w.fullscreen) << "the dialog's Enter reached the viewer";
}

TEST_F(SaveCopyPrint, CopyAfterATurnHoldsThePictureAsShown) {
  Open(pictures_ / "photo.jpg", {{"LUMO_MAIN_FRAME_KEYS_AFTER_OPEN", "Hover:btn_status_wnd_left_rotate"}});
  ASSERT_TRUE(DesktopSession::WaitForLog(viewer_, "Test hook: hovering btn_status_wnd_left_rotate"));
  const std::vector<std::string> lines =
      DesktopSession::LogLines(viewer_, "Test hook: hovering btn_status_wnd_left_rotate");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(lines.back(), match, std::regex("at (-?\\d+) (-?\\d+) (\\d+) (\\d+)")));
  const int x = std::stoi(match[1]) + std::stoi(match[3]) / 2;
  const int y = std::stoi(match[2]) + std::stoi(match[4]) / 2;
  ASSERT_TRUE(desktop_.Click(x, y));

  // On the screen: taller than wide, green at the top left.
  QRect shown;
  ASSERT_TRUE(DesktopSession::WaitUntil([&] {
    shown = PictureOnScreen(desktop_.Grab());
    return shown.height() > shown.width();
  })) << desktop_.SaveShot("copy_turn_not_shown");
  const QImage screen = desktop_.Grab();
  const std::vector<QColor> turned{kGreen, kYellow, kBlue, kRed};
  EXPECT_TRUE(SameColours(
      QuadrantColours(screen, shown.x(), shown.y(), shown.width(), shown.height()), turned));

  desktop_.MoveTo(window_.x + window_.width / 2, window_.y + window_.height / 2);
  ASSERT_TRUE(desktop_.Key("ctrl+c"));
  QImage copied;
  ASSERT_TRUE(DesktopSession::WaitUntil([&] {
    copied = desktop_.ClipboardImage();
    return !copied.isNull();
  })) << desktop_.SaveShot("copy_turn_nothing");
  EXPECT_EQ(copied.size(), QSize(600, 800));
  EXPECT_TRUE(SameColours(QuadrantColours(copied), turned));
}

TEST_F(SaveCopyPrint, PicturesOfTheFallbackDecoderAndTheHelperAreCopiedAndSaved) {
  const fs::path folder = dir_.path() / "others";
  fs::create_directories(folder);
  WriteAlphaBmp(folder / "a-clear.bmp", 40, 30);
  WritePsd(folder / "b-layers.psd", 80, 60);
  Open(folder / "a-clear.bmp");

  // The fallback decoder's picture, transparency and all.
  ASSERT_TRUE(desktop_.Key("ctrl+c"));
  QImage copied;
  ASSERT_TRUE(DesktopSession::WaitUntil([&] {
    copied = desktop_.ClipboardImage();
    return !copied.isNull();
  })) << desktop_.SaveShot("copy_fallback_nothing");
  ASSERT_EQ(copied.size(), QSize(40, 30));
  EXPECT_TRUE(Near(copied.pixelColor(5, 5), QColor(220, 30, 30), 2));
  EXPECT_EQ(copied.pixelColor(35, 5).alpha(), 0);

  const fs::path out = dir_.path() / "out";
  fs::create_directories(out);
  SaveAs(0, out / "clear.png");
  WaitForSaveDialogToClose();
  ASSERT_TRUE(DesktopSession::WaitUntil([&] { return fs::exists(out / "clear.png"); }))
      << desktop_.SaveShot("save_fallback_nothing");
  const QImage saved(QString::fromStdString((out / "clear.png").string()));
  ASSERT_EQ(saved.size(), QSize(40, 30));
  EXPECT_TRUE(Near(saved.pixelColor(5, 5), QColor(220, 30, 30), 2));
  EXPECT_EQ(saved.pixelColor(35, 5).alpha(), 0);

  // The helper process's picture.
  ASSERT_TRUE(desktop_.Key("Right"));
  ASSERT_TRUE(desktop_.WaitForWindow(viewer_, "b-layers.psd")) << desktop_.SaveShot("psd_not_shown");
  ASSERT_TRUE(desktop_.Key("ctrl+c"));
  ASSERT_TRUE(DesktopSession::WaitUntil([&] {
    copied = desktop_.ClipboardImage();
    return copied.size() == QSize(80, 60);
  })) << desktop_.SaveShot("copy_helper_nothing");
  EXPECT_TRUE(SameColours(QuadrantColours(copied), {kRed, kGreen, kYellow, kBlue}));
  SaveAs(0, out / "layers.png");
  WaitForSaveDialogToClose();
  ASSERT_TRUE(DesktopSession::WaitUntil([&] { return fs::exists(out / "layers.png"); }))
      << desktop_.SaveShot("save_helper_nothing");
  EXPECT_EQ(Signature(out / "layers.png"), "png");
  const QImage layers(QString::fromStdString((out / "layers.png").string()));
  EXPECT_TRUE(SameColours(QuadrantColours(layers), {kRed, kGreen, kYellow, kBlue}));
}

TEST_F(SaveCopyPrint, AFailedSaveSaysWhyLeavesNoFileAndListsNothing) {
  // The name the save comes to is taken by a folder.
  fs::create_directories(pictures_ / "taken.png");
  Open(pictures_ / "photo.jpg");
  ASSERT_EQ(Place(), "1/1");
  // No question whether to replace a folder: the reason, in a message box
  // of its own.
  SaveAs(1, pictures_ / "taken");
  ASSERT_TRUE(DesktopSession::WaitForLog(viewer_, kSaveIsFolder))
      << desktop_.SaveShot("save_failed_no_reason");
  ASSERT_TRUE(desktop_.WaitForWindow(viewer_, kSaveTitle)) << desktop_.SaveShot("save_failed_no_box");
  desktop_.SaveShot("save_failed_reason");
  desktop_.Key("Return");
  WaitForSaveDialogToClose();
  EXPECT_EQ(Place(), "1/1") << Title();
  EXPECT_EQ(Names(pictures_), (std::vector<std::string>{"photo.jpg", "taken.png"}));
  EXPECT_TRUE(fs::is_empty(pictures_ / "taken.png"));
  for (const WindowInfo& w : desktop_.Windows(viewer_))
    EXPECT_FALSE(w.fullscreen) << "the message box's Enter reached the viewer";

  // A folder the user may not write into.
  if (geteuid() == 0) return;  // root writes anywhere
  const fs::path locked = dir_.path() / "locked";
  fs::create_directories(locked);
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  SaveAs(1, locked / "x");
  EXPECT_TRUE(DesktopSession::WaitForLog(viewer_, kSaveReadOnly));
  desktop_.Key("Return");
  WaitForSaveDialogToClose();
  chmod(locked.c_str(), 0755);
  EXPECT_TRUE(fs::is_empty(locked));
  EXPECT_EQ(Place(), "1/1");
}

TEST_F(SaveCopyPrint, ACancelledPrintShowsNothing) {
  Open(pictures_ / "photo.jpg");
  ASSERT_TRUE(desktop_.Key("ctrl+p"));
  const auto dialog = desktop_.WaitForWindow(viewer_, kPrintTitle);
  ASSERT_TRUE(dialog) << desktop_.SaveShot("print_no_dialog");
  ASSERT_TRUE(desktop_.Key("Escape"));
  ASSERT_TRUE(desktop_.WaitForNoWindow(viewer_, kPrintTitle)) << desktop_.SaveShot("print_stays");
  // No message comes, no page setup follows: only the viewer's window.
  DesktopSession::Pause(std::chrono::milliseconds(1500));
  std::vector<std::string> titles;
  for (const WindowInfo& w : desktop_.Windows(viewer_))
    if (!w.popup) titles.push_back(w.title);
  ASSERT_EQ(titles.size(), 1u) << desktop_.SaveShot("print_cancel_message");
  EXPECT_NE(titles[0].find("photo.jpg"), std::string::npos);
}

}  // namespace
