// The launcher's first look on a real X screen: the real launcher and viewer
// under an Xvfb of the test's own. The first look must show the GIF's first
// frame on the very rectangle where the viewer then draws it (no jump when
// the viewer takes over), and go as soon as the viewer has painted, not
// when its bound runs out. A frame the first look cannot show exactly gets
// none.

#include <gif_lib.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/first_look_start.h"
#include "tests/support/child_process.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb_server.h"
#include "tests/support/test_skip.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
// Only keeps a broken build from hanging the run; nothing is timed.
constexpr auto kBound = std::chrono::seconds(30);

struct Rgb {
  std::uint8_t r, g, b;
};

// Four quadrants of distinct colours (so the picture's rectangle and
// orientation can be read back from the screen), then a second frame of
// another colour after a long delay (the screen keeps the first meanwhile).
struct Fixture {
  int width;
  int height;
  Rgb quadrants[4];
  bool transparent_corner = false;  // the first frame's top-left pixel transparent
};

void PutGraphicsControl(GifFileType* gif, int delay_cs, int transparent) {
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
  gcb.DelayTime = delay_cs;
  gcb.TransparentColor = transparent;
  GifByteType extension[4];
  const size_t length = EGifGCBToExtension(&gcb, extension);
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
}

void WriteGif(const fs::path& path, const Fixture& f) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  ASSERT_NE(gif, nullptr) << error;
  GifColorType colours[8] = {};
  for (int i = 0; i < 4; ++i) colours[i] = {f.quadrants[i].r, f.quadrants[i].g, f.quadrants[i].b};
  colours[4] = {250, 250, 20};
  ColorMapObject* map = GifMakeMapObject(8, colours);
  EGifSetGifVersion(gif, true);
  ASSERT_EQ(EGifPutScreenDesc(gif, f.width, f.height, 8, 0, map), GIF_OK);
  PutGraphicsControl(gif, 3000, f.transparent_corner ? 7 : NO_TRANSPARENT_COLOR);
  ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, f.width, f.height, false, nullptr), GIF_OK);
  std::vector<GifPixelType> row(f.width);
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      row[x] = static_cast<GifPixelType>((y >= f.height / 2 ? 2 : 0) + (x >= f.width / 2 ? 1 : 0));
    }
    if (f.transparent_corner && y == 0) row[0] = 7;
    ASSERT_EQ(EGifPutLine(gif, row.data(), f.width), GIF_OK);
  }
  PutGraphicsControl(gif, 3000, NO_TRANSPARENT_COLOR);
  ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, f.width, f.height, false, nullptr), GIF_OK);
  std::fill(row.begin(), row.end(), GifPixelType{4});
  for (int y = 0; y < f.height; ++y) ASSERT_EQ(EGifPutLine(gif, row.data(), f.width), GIF_OK);
  GifFreeMapObject(map);
  ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
}

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

// The screen as the X server has it, read through a connection of the
// test's own.
class Screen {
 public:
  explicit Screen(const std::string& display) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const char name[] = "_LUMO_FIRST_LOOK";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr);
    if (atom) marker_ = atom->atom;
    free(atom);
  }
  ~Screen() { xcb_disconnect(connection_); }

  bool ok() const { return !xcb_connection_has_error(connection_) && marker_ != XCB_NONE; }

  // The first-look window's rectangle, when one is mapped.
  std::optional<Rect> FirstLook() {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    if (!tree) return std::nullopt;
    std::optional<Rect> found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
      xcb_get_property_reply_t* marked = xcb_get_property_reply(
          connection_,
          xcb_get_property(connection_, 0, children[i], marker_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
      const bool has = marked && marked->value_len == 1;
      free(marked);
      if (!has) continue;
      xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
          connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
      xcb_get_geometry_reply_t* geometry =
          xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, children[i]), nullptr);
      if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
        found = Rect{geometry->x, geometry->y, geometry->width, geometry->height};
      }
      free(attributes);
      free(geometry);
    }
    free(tree);
    return found;
  }

  Rgb Pixel(int x, int y) {
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), 1, 1, ~0u),
        nullptr);
    Rgb pixel{0, 0, 0};
    if (image && xcb_get_image_data_length(image) >= 4) {
      const std::uint8_t* data = xcb_get_image_data(image);
      pixel = Rgb{data[2], data[1], data[0]};
    }
    free(image);
    return pixel;
  }

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
  xcb_atom_t marker_ = XCB_NONE;
};

bool Near(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
}

// The quadrant colours at points well inside each quadrant of `r`, away
// from the animation bar the viewer lays over the picture's top middle.
void ExpectQuadrants(Screen& screen, const Rect& r, const Fixture& f, const char* who) {
  const int xs[2] = {r.x + r.width / 8, r.x + r.width * 7 / 8};
  const int ys[2] = {r.y + r.height / 8, r.y + r.height * 7 / 8};
  for (int q = 0; q < 4; ++q) {
    const Rgb seen = screen.Pixel(xs[q % 2], ys[q / 2]);
    EXPECT_TRUE(Near(seen, f.quadrants[q])) << who << ": quadrant " << q << " reads " << int(seen.r)
                                            << "," << int(seen.g) << "," << int(seen.b);
  }
}

// Edge pixels just inside `r` hold the picture and those just outside do
// not: the viewer's picture covers exactly that rectangle.
void ExpectCovers(Screen& screen, const Rect& r, const Fixture& f) {
  auto picture = [&](Rgb c) {
    for (const Rgb& q : f.quadrants)
      if (Near(c, q)) return true;
    return false;
  };
  const int low_y = r.y + r.height * 7 / 8;
  const int left_x = r.x + 2;
  EXPECT_TRUE(picture(screen.Pixel(r.x, low_y))) << "left edge";
  EXPECT_FALSE(picture(screen.Pixel(r.x - 1, low_y))) << "left of the picture";
  EXPECT_TRUE(picture(screen.Pixel(r.x + r.width - 1, low_y))) << "right edge";
  EXPECT_FALSE(picture(screen.Pixel(r.x + r.width, low_y))) << "right of the picture";
  EXPECT_TRUE(picture(screen.Pixel(left_x, r.y))) << "top edge";
  EXPECT_FALSE(picture(screen.Pixel(left_x, r.y - 1))) << "above the picture";
  EXPECT_TRUE(picture(screen.Pixel(left_x, r.y + r.height - 1))) << "bottom edge";
  EXPECT_FALSE(picture(screen.Pixel(left_x, r.y + r.height))) << "below the picture";
}

class FirstLookScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (lumo::test::ToolMissing("Xvfb")) GTEST_SKIP() << "needs Xvfb";
    const char* built = std::getenv("LUMO_BIN_DIR");
    ASSERT_TRUE(built && fs::exists(fs::path(built) / "Imagebox"));
    launcher_ = fs::path(built) / "Imagebox";
    std::string error;
    ASSERT_TRUE(x_.Start(kScreenWidth, kScreenHeight, &error)) << error;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    screen_ = std::make_unique<Screen>(x_.display());
    ASSERT_TRUE(screen_->ok());
  }
  void TearDown() override {
    if (viewer_ > 0) {
      kill(viewer_, SIGTERM);
      lumo::test::WaitProcess(viewer_);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }

  // A fresh settings folder (with a remembered window rectangle when given)
  // and the picture, then the launcher.
  void Start(const Fixture& f, const std::string& clientpos = {}) {
    const fs::path config = folder_.path() / "config";
    if (!clientpos.empty()) {
      fs::create_directories(config / "LumoImageboxUser");
      std::ofstream(config / "LumoImageboxUser" / "LumoImageboxUser.ini")
          << "[AppConfig]\nclientpos=" << clientpos << "\n";
    }
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    picture_ = folder_.path() / "quadrants.gif";
    WriteGif(picture_, f);
    viewer_ = lumo::test::StartProcess({launcher_.string(), "--FastOpen=" + picture_.string()});
    ASSERT_GT(viewer_, 0);
  }

  // Polls until `done` holds or the bound passes.
  template <typename Done>
  bool WaitFor(Done done) {
    const auto deadline = Clock::now() + kBound;
    while (Clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  lumo::test::XvfbServer x_;
  std::unique_ptr<Screen> screen_;
  lumo::test::ScopedTempDir folder_;
  fs::path launcher_;
  fs::path picture_;
  pid_t viewer_ = -1;
};

struct Case {
  const char* name;
  Fixture fixture;
  const char* clientpos;  // "" = never closed before: the default size, centred
  Rect expected;          // where the viewer draws the fitted picture
};

TEST_F(FirstLookScreenTest, TheFirstLookLiesExactlyWhereTheViewerDrawsAndGoesWhenItHas) {
  const Rgb a{200, 40, 40}, b{40, 170, 60}, c{40, 60, 200}, d{220, 160, 30};
  const Case cases[] = {
      // 968 x 600 centred at (156, 100); the view's fit box is 954 x 520.
      {"scaled down", {800, 600, {a, b, c, d}}, "", Rect{293, 132, 693, 520}},
      {"small, never enlarged", {240, 160, {b, c, d, a}}, "", Rect{520, 312, 240, 160}},
      // The remembered 900 x 660 is centred at (190, 70), wherever it was.
      {"remembered window, wide picture",
       {1000, 300, {c, d, a, b}},
       "200,100,1100,760",
       Rect{197, 259, 886, 265}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_NO_FATAL_FAILURE(Start(test.fixture, test.clientpos));

    std::optional<Rect> look;
    ASSERT_TRUE(WaitFor([&] { return (look = screen_->FirstLook()).has_value(); }))
        << "no first look came up";
    const Clock::time_point shown = Clock::now();
    EXPECT_EQ(*look, test.expected);
    ExpectQuadrants(*screen_, *look, test.fixture, "first look");

    ASSERT_TRUE(WaitFor([&] { return !screen_->FirstLook(); }));
    EXPECT_LT(Clock::now() - shown, std::chrono::milliseconds(LM::FirstLookStart::kBoundMs - 2000))
        << "the viewer never removed the first look; its bound did";
    // The viewer's own picture is there at once, on the same rectangle.
    ExpectQuadrants(*screen_, test.expected, test.fixture, "viewer");
    ExpectCovers(*screen_, test.expected, test.fixture);

    kill(viewer_, SIGTERM);
    lumo::test::WaitProcess(viewer_);
    viewer_ = -1;
  }
}

TEST_F(FirstLookScreenTest, AFrameWithTransparencyGetsNoFirstLook) {
  const Rgb a{200, 40, 40}, b{40, 170, 60}, c{40, 60, 200}, d{220, 160, 30};
  const Fixture fixture{800, 600, {a, b, c, d}, true};
  ASSERT_NO_FATAL_FAILURE(Start(fixture));
  // The viewer's own picture comes; no first look ever showed before it.
  const Rect expected{293, 132, 693, 520};
  bool seen_look = false;
  ASSERT_TRUE(WaitFor([&] {
    seen_look = seen_look || screen_->FirstLook().has_value();
    return Near(
        screen_->Pixel(expected.x + expected.width / 8, expected.y + expected.height * 7 / 8), c);
  }));
  EXPECT_FALSE(seen_look);
}

}  // namespace
