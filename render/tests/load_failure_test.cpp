// What each decoder and the view say about a file they cannot show, and
// that no file which is not a regular file can block them.

#include <FreeImage.h>
#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "common/native_path.h"
#include "platform/base/logging.h"
#include "platform/base/tests/special_files.h"
#include "platform/picture_header/file_budget.h"
#include "render/decode/decode_budget.h"
#include "render/views/image_dx_view.h"
#include "render/views/image_free_view.h"
#include "render/views/image_gdi_view.h"
#include "render/views/image_view_facade.h"
#include "render/views/library_messages.h"
#include "render/tests/gif_encoder.h"
#include "render/tests/jpeg_fixtures.h"
#include "render/tests/picture_fixtures.h"
#include "render/tests/qt_app_fixture.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

std::string Le16(unsigned v) { return {char(v), char(v >> 8)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// A BMP header declaring far more pixels than the budget, and no pixels.
std::string HugeBmp() {
  return "BM" + Le32(54) + std::string(4, '\0') + Le32(54) + Le32(40) + Le32(100000) +
         Le32(100000) + Le16(1) + Le16(24) + std::string(24, '\0');
}

// The bytes, then zeros up to `size` without using the disk for them.
std::filesystem::path WriteSparse(const std::filesystem::path& path, const std::string& head,
                                  std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
  return path;
}

std::string SmallGif() {
  lumo::test::GifAnimation gif;
  gif.width = gif.height = 16;
  gif.global = {0, 0, 0, 255, 0, 0};
  gif.images.push_back(lumo::test::Solid(0, 0, 16, 16, 1));
  return lumo::test::EncodeGif(gif);
}

// A whole small picture of that format but its end marker or chunk: a
// reader goes on looking for it.
std::string WithoutEnd(FREE_IMAGE_FORMAT fif, std::size_t endBytes) {
  FIBITMAP* dib = lumo::test::MakePicture(16, 16, 24, lumo::test::Distinct);
  FIMEMORY* memory = FreeImage_OpenMemory();
  FreeImage_SaveToMemory(fif, dib, memory, 0);
  BYTE* data = nullptr;
  DWORD size = 0;
  FreeImage_AcquireMemory(memory, &data, &size);
  std::string bytes(reinterpret_cast<const char*>(data), size - endBytes);
  FreeImage_CloseMemory(memory);
  FreeImage_Unload(dib);
  return bytes;
}

// One way of loading a file, and the reason it gives afterwards.
struct Loader {
  const char* name;
  std::function<bool(const std::wstring&, ImageFailure*)> load;
};

template <class View>
Loader DecoderLoader(const char* name) {
  return {name, [](const std::wstring& path, ImageFailure* failure) {
            View view;
            const bool loaded = view.Load(path, 0);
            *failure = view.GetLoadFailure();
            return loaded;
          }};
}

std::vector<Loader> Loaders() {
  return {
      DecoderLoader<CImageFreeView>("FreeImage decoder"),
      DecoderLoader<CImageGDIView>("fallback decoder"),
      DecoderLoader<CImageDXView>("device image"),
      {"view",
       [](const std::wstring& path, ImageFailure* failure) {
         CImageView view(RGB(0, 0, 0));
         const bool loaded = view.Load(path, 0);
         *failure = view.GetLastFailure();
         return loaded;
       }},
  };
}

class LoadFailureTest : public render_test::GuiAppTest {
 protected:

  std::filesystem::path WritePicture(const std::string& name) {
    const auto path = dir_.path() / name;
    EXPECT_TRUE(lumo::test::SaveAndUnload(
        FIF_PNG, lumo::test::MakePicture(4, 3, 24, lumo::test::Distinct), path));
    return path;
  }

  lumo::test::ScopedTempDir dir_;
};

TEST_F(LoadFailureTest, EachLoaderNamesTheReason) {
  const auto good = WritePicture("good.png");
  const std::string png = [&] {
    std::vector<std::uint8_t> bytes;
    std::ifstream in(good, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  const auto goodIcon = dir_.path() / "good.ico";
  ASSERT_TRUE(lumo::test::SaveAndUnload(FIF_ICO, lumo::test::MakePicture(16, 16, 32, lumo::test::Distinct), goodIcon));
  const std::string icon = lumo::test::ReadBytes(goodIcon);
  ASSERT_EQ(icon.substr(22 + 14, 2), std::string("\x20\0", 2));
  // Its one entry's bit count, at the bitmap header's byte 14: none an icon
  // has, which FreeImage's icon reader takes to size rows it writes past.
  std::string lyingIcon = icon;
  lyingIcon.replace(22 + 14, 2, "\xFE\xFF");
  std::string cursor = icon;
  cursor[2] = '\2';
  struct Case {
    std::filesystem::path path;
    ImageFailure expected;
  };
  const Case cases[] = {
      {good, ImageFailure::kNone},
      {goodIcon, ImageFailure::kNone},
      {dir_.WriteFile("cursor.cur", cursor), ImageFailure::kNone},
      {dir_.WriteFile("lying.ico", lyingIcon), ImageFailure::kDamaged},
      {dir_.path() / "missing.png", ImageFailure::kUnreadable},
      {dir_.WriteFile("words.png", "no picture in here at all"), ImageFailure::kNotAPicture},
      {dir_.WriteFile("cut.png", png.substr(0, png.size() / 2)), ImageFailure::kDamaged},
      {dir_.WriteFile("huge.bmp", HugeBmp()), ImageFailure::kOverPixelBudget},
  };
  for (const Loader& loader : Loaders()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(loader.name) + ": " + c.path.filename().string());
      ImageFailure failure = ImageFailure::kDecoderDied;
      EXPECT_EQ(loader.load(c.path.wstring(), &failure), c.expected == ImageFailure::kNone);
      EXPECT_EQ(failure, c.expected) << ImageFailureLogText(failure);
    }
  }
}

// A JPEG whose file ends inside its picture: libjpeg would make up the rest
// in grey and every reader would show the top. The window's loaders refuse
// it as damaged, like any other damaged picture, and the log says why.
TEST_F(LoadFailureTest, AJpegCutShortIsDamagedForTheWindow) {
  InstallLibraryMessageHandlers();
  const auto whole = dir_.path() / "whole.jpg";
  ASSERT_TRUE(lumo::test::SaveAndUnload(
      FIF_JPEG,
      lumo::test::MakePicture(96, 64, 24,
                              [](int x, int y) { return QColor(x * 2, y * 3, (x + y) % 256); }),
      whole));
  std::ifstream in(whole, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const auto cut = dir_.WriteFile("cut.jpg", bytes.substr(0, bytes.size() * 2 / 3));
  const auto logs = dir_.path() / "logs";
  std::filesystem::create_directory(logs);
  logging::SetLogFolder(logs);
  const Loader forWindow = {"view for a window", [](const std::wstring& path, ImageFailure* failure) {
                              CImageView view(RGB(0, 0, 0));
                              const bool loaded = view.Load(path, 1280u << kFirstShownSideShift);
                              *failure = view.GetLastFailure();
                              return loaded;
                            }};
  for (const Loader& loader : {DecoderLoader<CImageFreeView>("FreeImage decoder"),
                               DecoderLoader<CImageDXView>("device image"), forWindow}) {
    SCOPED_TRACE(loader.name);
    ImageFailure failure = ImageFailure::kDecoderDied;
    EXPECT_TRUE(loader.load(whole.wstring(), &failure));
    EXPECT_FALSE(loader.load(cut.wstring(), &failure));
    EXPECT_EQ(failure, ImageFailure::kDamaged) << ImageFailureLogText(failure);
  }
  logging::SetLogFolder({});
  RemoveLibraryMessageHandlers();
  std::ifstream log(logs / "debug.log");
  const std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(text.find("JPEG cut short (its file ends before its picture): " + cut.string()),
            std::string::npos)
      << text;
}

// An empty file, and one cut after its first byte, get one reason whatever
// their type, as the viewer loads them (for a window: FreeImage first, the
// fallback after): an empty file is damaged (a GIF's was "cannot be read"),
// a single byte is no picture.
TEST_F(LoadFailureTest, EmptyAndOneByteFilesGetOneReasonWhateverTheirType) {
  const struct {
    const char* extension;
    char firstByte;  // of the type's signature
  } types[] = {
      {"png", '\x89'}, {"jpg", '\xFF'}, {"gif", 'G'}, {"bmp", 'B'},
      {"tif", 'I'},     {"ico", '\0'},   {"webp", 'R'}, {"psd", '8'},
  };
  const Loader forWindow = {"view for a window", [](const std::wstring& path, ImageFailure* failure) {
                              CImageView view(RGB(0, 0, 0));
                              const bool loaded = view.Load(path, 1280u << kFirstShownSideShift);
                              *failure = view.GetLastFailure();
                              return loaded;
                            }};
  for (const Loader& loader : {DecoderLoader<CImageFreeView>("FreeImage decoder"), forWindow}) {
    for (const auto& type : types) {
      for (const size_t size : {size_t{0}, size_t{1}}) {
        const std::string name = "cut" + std::to_string(size) + "." + type.extension;
        const auto path = dir_.WriteFile(name, std::string(size, type.firstByte));
        SCOPED_TRACE(std::string(loader.name) + ": " + name);
        ImageFailure failure = ImageFailure::kDecoderDied;
        EXPECT_FALSE(loader.load(path.wstring(), &failure));
        EXPECT_EQ(failure, size == 0 ? ImageFailure::kDamaged : ImageFailure::kNotAPicture)
            << ImageFailureLogText(failure);
      }
    }
  }
}

// The log tells why, not just that, a picture was not shown.
TEST_F(LoadFailureTest, TheLogLineNamesTheReason) {
  const auto logs = dir_.path() / "logs";
  std::filesystem::create_directory(logs);
  logging::SetLogFolder(logs);
  CImageView view(RGB(0, 0, 0));
  const auto huge = dir_.WriteFile("huge.bmp", HugeBmp());
  EXPECT_FALSE(view.Load(huge.wstring(), 0));
  logging::SetLogFolder({});
  std::ifstream in(logs / "debug.log");
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(log.find("over the pixel budget"), std::string::npos) << log;
  EXPECT_NE(log.find(huge.string()), std::string::npos) << log;
}

// A FIFO swapped in for a listed picture, a socket, a link to a device and a
// folder: every loader refuses them at once, and none blocks its thread.
TEST_F(LoadFailureTest, NoLoaderBlocksOnWhatIsNoRegularFile) {
  const auto listed = WritePicture("listed.png");
  ImageFailure failure = ImageFailure::kDecoderDied;
  ASSERT_TRUE(Loaders().back().load(listed.wstring(), &failure));
  std::filesystem::remove(listed);
  ASSERT_EQ(::mkfifo(listed.c_str(), 0600), 0);

  int socketFd = -1;
  auto files = lumo::test::MakeSpecialFiles(dir_.path(), &socketFd);
  files.insert(files.begin(), {"FIFO swapped in after listing", listed});
  for (const Loader& loader : Loaders()) {
    for (const auto& special : files) {
      SCOPED_TRACE(std::string(loader.name) + ": " + special.kind);
      bool loaded = true;
      failure = ImageFailure::kDecoderDied;
      EXPECT_TRUE(lumo::test::FinishesWithin(
          [&] { loaded = loader.load(special.path.wstring(), &failure); }, listed));
      EXPECT_FALSE(loaded);
      EXPECT_EQ(failure, ImageFailure::kNotRegularFile);
    }
  }
  if (socketFd >= 0) ::close(socketFd);
}

// A name that is no UTF-8 reaches its file through every loader.
TEST_F(LoadFailureTest, NamesThatAreNotUtf8) {
  const auto path = WritePicture("bild\xff\xfe.png");
  const std::wstring wide = FromNativePath(path.native());
  for (const Loader& loader : Loaders()) {
    SCOPED_TRACE(loader.name);
    ImageFailure failure = ImageFailure::kDecoderDied;
    EXPECT_TRUE(loader.load(wide, &failure));
    EXPECT_EQ(failure, ImageFailure::kNone);
  }
}

// Past the size read into memory, the fallback decoder reads from the
// descriptor, from its start whatever the format check read before.
TEST_F(LoadFailureTest, FallbackDecoderReadsLargeFilesFromTheStart) {
  const auto path = WritePicture("large.png");
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << std::string(kMaxMemoryDecodeBytes, '\0');
  }
  CImageGDIView view;
  ASSERT_TRUE(view.Load(path.wstring(), 0)) << ImageFailureLogText(view.GetLoadFailure());
  EXPECT_EQ(view.GetWidth(), 4);
}

// A valid header, then 8 GiB of nothing: refused as too large for the
// viewer (not as damaged) by every loader before a reader works through the
// zeros (a test that hangs here found a reader doing so).
TEST_F(LoadFailureTest, MostlyNothingIsRefusedAsTooLarge) {
  constexpr std::uint64_t kSparseBytes = std::uint64_t{8} << 30;
  const struct {
    const char* name;
    std::string head;
  } cases[] = {{"screen.gif", SmallGif().substr(0, 13 + 6)},
               {"endless.jpg", WithoutEnd(FIF_JPEG, 2)},
               {"endless.png", WithoutEnd(FIF_PNG, 12)}};
  for (const auto& c : cases) {
    const auto path = WriteSparse(dir_.path() / c.name, c.head, kSparseBytes);
    base::RegularFile file = base::RegularFile::Open(path.string());
    ASSERT_TRUE(file.IsValid());
    const PictureSource source = PictureSource::Opened(file, path.string());
    EXPECT_EQ(CheckFileBudget(IdentifyPicture(source), source), ImageFailure::kOverFileBudget)
        << c.name;
    for (const Loader& loader : Loaders()) {
      SCOPED_TRACE(std::string(c.name) + ", " + loader.name);
      ImageFailure failure = ImageFailure::kNone;
      EXPECT_FALSE(loader.load(path.wstring(), &failure));
      EXPECT_EQ(failure, ImageFailure::kOverFileBudget) << ImageFailureLogText(failure);
    }
  }
}

// Room beyond the pixels stays for metadata and trailing bytes: a picture
// within it opens with every loader.
TEST_F(LoadFailureTest, APictureWithinItsFileBudgetOpens) {
  const auto path = WriteSparse(dir_.path() / "padded.gif", SmallGif(), kFileSlackBytes - 4096);
  for (const Loader& loader : Loaders()) {
    SCOPED_TRACE(loader.name);
    ImageFailure failure = ImageFailure::kDamaged;
    EXPECT_TRUE(loader.load(path.wstring(), &failure)) << ImageFailureLogText(failure);
  }
}

}  // namespace
}  // namespace LM
