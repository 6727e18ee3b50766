// DDS files as the decoder of the window's pictures opens them (through the
// decode helper): GIMP's BC4 shows at its size; a compression nothing here
// reads (the extended header of later versions, premultiplied DXT2) is
// refused as a kind that cannot be read here, not as damage; a BC4 cut
// short is damaged.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "render/shared/image_failure.h"
#include "render/views/image_free_view.h"
#include "render/tests/qt_app_fixture.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

namespace fs = std::filesystem;

class DdsKindsViewTest : public render_test::GuiAppTest {
 protected:
  // The view's answer for GIMP's BC4 file with `change` made to its bytes.
  ImageFailure Opened(const std::string& name, void (*change)(std::string&), int* width = nullptr) {
    const char* tree = std::getenv("LUMO_SOURCE_DIR");
    if (!tree) {
      ADD_FAILURE() << "LUMO_SOURCE_DIR is not set";
      return ImageFailure::kNone;
    }
    std::ifstream in(fs::path(tree) / "tests/data/editors/gimp-bc4.dds", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    change(bytes);
    const fs::path file = dir_.path() / name;
    std::ofstream(file, std::ios::binary) << bytes;
    CImageFreeView view;
    view.Load(file.wstring(), 6);
    if (width) *width = view.GetWidth();
    return view.GetLoadFailure();
  }

  lumo::test::ScopedTempDir dir_;
};

TEST_F(DdsKindsViewTest, EachKindIsShownOrRefusedWithItsTrueReason) {
  int width = 0;
  EXPECT_EQ(Opened("bc4.dds", [](std::string&) {}, &width), ImageFailure::kNone);
  EXPECT_EQ(width, 16);
  // The four-character code at byte 84 names the compression.
  EXPECT_EQ(Opened("dx10.dds", [](std::string& b) { b.replace(84, 4, "DX10"); }), ImageFailure::kUnsupportedKind);
  EXPECT_EQ(Opened("dxt2.dds", [](std::string& b) { b.replace(84, 4, "DXT2"); }), ImageFailure::kUnsupportedKind);
  EXPECT_EQ(Opened("cut.dds", [](std::string& b) { b.resize(150); }), ImageFailure::kDamaged);
}

}  // namespace
}  // namespace LM
