// JPEG XR files, written at test time by the format's reference encoder, as
// the decoder of the window's pictures opens them: a kind the decode helper hands on shows at its size;
// one it does not (48-bit colour, or one the decoder is to turn) is refused
// as a kind that cannot be read here, not as damage; a file cut short is
// damaged.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "render/shared/image_failure.h"
#include "render/views/image_free_view.h"
#include "render/tests/qt_app_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"

namespace LM {
namespace {

namespace fs = std::filesystem;

class JpegXrViewTest : public render_test::GuiAppTest {
 protected:
  void SetUp() override {
    if (lumo::test::ToolMissing("JxrEncApp") || lumo::test::ToolMissing("convert")) {
      GTEST_SKIP() << "JxrEncApp or ImageMagick is missing";
    }
  }

  // The view's answer for `file`, made by `write` (a shell line given the
  // folder as its working one).
  ImageFailure Opened(const std::string& file, const std::string& write, int* width = nullptr) {
    const std::string line = "cd '" + dir_.path().string() + "' && (" + write + ") >/dev/null 2>&1";
    if (std::system(line.c_str()) != 0) {
      ADD_FAILURE() << "not written: " << write;
      return ImageFailure::kNone;
    }
    // The decoder of the window's pictures, which hands JPEG XR to the
    // helper, with the image loader's flags.
    CImageFreeView view;
    view.Load((dir_.path() / file).wstring(), 6);
    if (width) *width = view.GetWidth();
    return view.GetLoadFailure();
  }

  lumo::test::ScopedTempDir dir_;
};

TEST_F(JpegXrViewTest, EachKindIsShownOrRefusedWithItsTrueReason) {
  const std::string source = "convert -size 37x21 gradient:red-blue -type TrueColor -compress None BMP3:source.bmp";
  int width = 0;
  EXPECT_EQ(Opened("colour.jxr", source + " && JxrEncApp -i source.bmp -o colour.jxr -q 1", &width), ImageFailure::kNone);
  EXPECT_EQ(width, 37);

  EXPECT_EQ(Opened("wide.jxr", "convert -size 37x21 gradient:red-blue -depth 16 ppm:wide.pnm && "
                               "JxrEncApp -i wide.pnm -o wide.jxr -q 1"),
            ImageFailure::kUnsupportedKind);

  // A picture to be shown turned a quarter (the container's orientation,
  // 4), which the library's decode leaves undone.
  EXPECT_EQ(Opened("turned.jxr", "/usr/bin/python3 -c 'import struct; d = bytearray(open(\"colour.jxr\", \"rb\").read()); "
                                 "at = struct.unpack(\"<I\", d[4:8])[0]; "
                                 "e = [at + 2 + 12 * i for i in range(d[at]) if d[at + 2 + 12 * i:at + 4 + 12 * i] == b\"\\x02\\xbc\"][0]; "
                                 "d[e + 8] = 4; open(\"turned.jxr\", \"wb\").write(d)'"),
            ImageFailure::kUnsupportedKind);

  EXPECT_EQ(Opened("cut.jxr", "head -c 300 colour.jxr > cut.jxr"), ImageFailure::kDamaged);
}

}  // namespace
}  // namespace LM
