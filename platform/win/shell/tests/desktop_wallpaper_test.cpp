#include "platform/win/shell/desktop_wallpaper.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/os/reg_key.h"
#include "platform/win/shell/tests/fake_session_service.h"
#include "platform/win/shell/tests/private_session_bus.h"
#include "platform/win/utf_codec.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using LM::WallpaperError;
using LM::WallpaperFailure;

// The desktops' background schemas as far as the wallpaper uses them,
// compiled for this program whether or not the machine has the real ones.
constexpr char kSchemas[] = R"(<schemalist>
  <enum id="lumo.test.options">
    <value nick="none" value="0"/><value nick="wallpaper" value="1"/>
    <value nick="centered" value="2"/><value nick="scaled" value="3"/>
    <value nick="stretched" value="4"/><value nick="zoom" value="5"/>
  </enum>
  <schema id="org.gnome.desktop.background" path="/org/gnome/desktop/background/">
    <key name="picture-uri" type="s"><default>''</default></key>
    <key name="picture-uri-dark" type="s"><default>''</default></key>
    <key name="picture-options" enum="lumo.test.options"><default>'zoom'</default></key>
  </schema>
  <schema id="org.cinnamon.desktop.background" path="/org/cinnamon/desktop/background/">
    <key name="picture-uri" type="s"><default>''</default></key>
    <key name="picture-options" enum="lumo.test.options"><default>'zoom'</default></key>
  </schema>
  <schema id="org.mate.background" path="/org/mate/desktop/background/">
    <key name="picture-filename" type="s"><default>''</default></key>
    <key name="picture-options" enum="lumo.test.options"><default>'zoom'</default></key>
  </schema>
</schemalist>
)";

// Set in a child run of this program that has no GNOME schema.
constexpr char kWithoutGnomeSchema[] = "LUMO_TEST_WITHOUT_GNOME_SCHEMA";

// GSettings picks its backend and schemas once per process: both are set
// before the first case that reaches GSettings, and only in the process that
// runs this file's cases.
void UseTestSchemas() {
  const fs::path dir = lumo::test::SandboxRoot() / "schemas";
  fs::create_directories(dir);
  std::string schemas = kSchemas;
  // In the child run, the GNOME schema block is cut out, from its opening tag up to the next
  // schema tag, leaving the Cinnamon and MATE schemas.
  if (std::getenv(kWithoutGnomeSchema) != nullptr) {
    const auto from = schemas.find("  <schema id=\"org.gnome");
    schemas.erase(from, schemas.find("  <schema", from + 1) - from);
  }
  std::ofstream(dir / "lumo-test.gschema.xml") << schemas;
  // The folder is single-quoted for the shell; a nonzero exit from glib-compile-schemas fails the
  // suite setup.
  const std::string compile = "glib-compile-schemas '" + dir.string() + "'";
  ASSERT_EQ(std::system(compile.c_str()), 0);
  // Both variables must be set before GSettings is first used, or the real schemas and backend
  // would be picked.
  setenv("GSETTINGS_SCHEMA_DIR", dir.c_str(), 1);
  setenv("GSETTINGS_BACKEND", "keyfile", 1);
}

// What the keyfile backend wrote: "group/key" to the value's text.
std::map<std::string, std::string> KeyfileValues() {
  std::map<std::string, std::string> values;
  // The keyfile backend's file lives under the user config folder; a missing file gives an empty
  // map, which the "nothing set" checks compare against.
  const fs::path file = fs::path(g_get_user_config_dir()) / "glib-2.0" / "settings" / "keyfile";
  GKeyFile* keyfile = g_key_file_new();
  if (g_key_file_load_from_file(keyfile, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
    gchar** groups = g_key_file_get_groups(keyfile, nullptr);
    for (gchar** group = groups; *group != nullptr; ++group) {
      gchar** keys = g_key_file_get_keys(keyfile, *group, nullptr, nullptr);
      // Values keep their GVariant text form, so a string reads back quoted; expectations go
      // through Quoted to match.
      for (gchar** key = keys; key != nullptr && *key != nullptr; ++key) {
        gchar* value = g_key_file_get_value(keyfile, *group, *key, nullptr);
        // Keys whose group is org/gnome/desktop/background come out as
        // "org/gnome/desktop/background/picture-uri", the form the cases index by.
        values[std::string(*group) + "/" + *key] = value;
        g_free(value);
      }
      g_strfreev(keys);
    }
    g_strfreev(groups);
  }
  g_key_file_free(keyfile);
  return values;
}

std::string Quoted(const std::string& text) {
  // A floating reference: ref_sink takes ownership so the unref below frees it.
  GVariant* value = g_variant_new_string(text.c_str());
  // Printed without type annotation, matching how the keyfile backend writes a plain string value.
  gchar* printed = g_variant_print(value, FALSE);
  std::string result(printed);
  g_free(printed);
  g_variant_unref(g_variant_ref_sink(value));
  return result;
}

std::string Uri(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string result(uri);
  g_free(uri);
  return result;
}

std::map<std::string, std::wstring> RegistryValues() {
  std::map<std::string, std::wstring> values;
  LM::win::CRegKey key;
  // An unopenable key yields an empty map, which is what "nothing written" looks like.
  if (key.Open(LM::win::RegRoot::kCurrentUser, L"Control Panel\\Desktop") != 0) return values;
  for (const wchar_t* name : {L"WallpaperStyle", L"Wallpaper", L"TileWallpaper"}) {
    std::wstring value;
    // An absent value is left out of the map, so a refusal shows as an empty map rather than empty
    // strings.
    if (key.QueryStringValue(name, &value) == 0) values[LM::utf::EncodeUtf8(name)] = value;
  }
  return values;
}

class DesktopWallpaper : public ::testing::Test {
 protected:
  // Once per suite, before any case reaches GSettings.
  static void SetUpTestSuite() { UseTestSchemas(); }
  void SetUp() override {
    LM::win::CRegKey panel;
    if (panel.Open(LM::win::RegRoot::kCurrentUser, L"Control Panel", LM::win::RegAccess::kAll) ==
        0) {
      // Deletes the whole Desktop key so each case starts with no registry values; the loop test
      // also calls SetUp by hand per round.
      panel.RecurseDeleteKey(L"Desktop");
    }
  }
  // Keeps one case's desktop from leaking into the next.
  void TearDown() override { unsetenv("XDG_CURRENT_DESKTOP"); }
  void UseDesktop(const char* names) { setenv("XDG_CURRENT_DESKTOP", names, 1); }

  lumo::test::ScopedTempDir temp_;
};

TEST_F(DesktopWallpaper, GSettingsDesktopsTakeEveryArrangement) {
  struct Case {
    const char* desktop;
    int arrangement;
    const char* group;
    const char* pictureKey;
    bool uri;
    bool dark;
    const char* options;
    const wchar_t* style;
    const wchar_t* tile;
  };
  // Arrangements 0, 1 and 2 map to centered, wallpaper and stretched, and 3 falls back to centered
  // like 0. WallpaperStyle is 2 only for stretched and TileWallpaper is 1 only for tiled.
  // GNOME-based desktops also get picture-uri-dark, and MATE's key takes a plain path rather than
  // a URI.
  const Case cases[] = {
      {"GNOME", 0, "org/gnome/desktop/background", "picture-uri", true, true, "centered", L"0",
       L"0"},
      {"ubuntu:GNOME", 1, "org/gnome/desktop/background", "picture-uri", true, true, "wallpaper",
       L"1", L"1"},
      {"Budgie:GNOME", 2, "org/gnome/desktop/background", "picture-uri", true, true, "stretched",
       L"2", L"0"},
      {"Unity", 3, "org/gnome/desktop/background", "picture-uri", true, true, "centered", L"0",
       L"0"},
      {"X-Cinnamon", 1, "org/cinnamon/desktop/background", "picture-uri", true, false,
       "wallpaper", L"1", L"1"},
      {"MATE", 2, "org/mate/desktop/background", "picture-filename", false, false, "stretched",
       L"2", L"0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.desktop) + " " + std::to_string(c.arrangement));
    // The fixture's SetUp runs once per test, so it is repeated here to clear the registry for
    // each round.
    SetUp();
    UseDesktop(c.desktop);
    // This file is never created: the path is recorded without being read.
    const std::string path =
        (temp_.path() / ("wall " + std::to_string(c.arrangement) + ".bmp")).string();
    WallpaperError error;
    ASSERT_TRUE(LM::SetDesktopWallpaper(LM::utf::DecodeUtf8Lossy(path), c.arrangement, &error))
        << error.detail;
    auto values = KeyfileValues();
    const std::string group = std::string(c.group) + "/";
    // URI keys hold g_filename_to_uri's form, so the space in "wall 0.bmp" appears escaped; MATE
    // gets the path itself.
    EXPECT_EQ(values[group + c.pictureKey], Quoted(c.uri ? Uri(path) : path));
    EXPECT_EQ(values[group + "picture-options"], Quoted(c.options));
    // count checks whether the key exists at all, since operator[] would insert an empty value.
    EXPECT_EQ(values.count(group + "picture-uri-dark"), c.dark ? 1u : 0u);
    if (c.dark) {
      EXPECT_EQ(values[group + "picture-uri-dark"], Quoted(Uri(path)));
    }
    auto registry = RegistryValues();
    EXPECT_EQ(registry["WallpaperStyle"], c.style);
    // The registry holds the path itself, never the URI, whatever the desktop.
    EXPECT_EQ(registry["Wallpaper"], LM::utf::DecodeUtf8Lossy(path));
    EXPECT_EQ(registry["TileWallpaper"], c.tile);
  }
}

TEST_F(DesktopWallpaper, TheCopyKeepsTheBytesAndFeedsTheDesktop) {
  UseDesktop("GNOME");
  // 28 bytes with an embedded NUL, so the length is given explicitly; the copy must come out named
  // .png although the picture is called sun.jpg.
  const std::string bytes("\x89PNG\r\n\x1a\n\0not really a bitmap", 28);
  const fs::path picture = temp_.WriteFile("sun.jpg", bytes);
  const fs::path data = temp_.path() / "data";
  const char* oldData = std::getenv("XDG_DATA_HOME");
  const std::string savedData = oldData != nullptr ? oldData : "";
  // Points the copy into the temp folder; the previous value is restored at the end.
  setenv("XDG_DATA_HOME", data.c_str(), 1);

  WallpaperError error;
  EXPECT_TRUE(LM::SetPictureAsWallpaper(LM::utf::DecodeUtf8Lossy(picture.string()), 0, &error))
      << error.detail;
  // Named by its bytes (PNG), not by the picture's extension or the old ".bmp".
  const fs::path copy = data / "lm_bg_sun.png";
  std::ifstream in(copy, std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  // Byte-for-byte equality, the embedded NUL included.
  EXPECT_EQ(read.str(), bytes);
  EXPECT_EQ(KeyfileValues()["org/gnome/desktop/background/picture-uri"],
            Quoted(Uri(copy.string())));
  // The only file in the folder: the temporary one was renamed.
  EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 1);

  // A data folder that takes no file: nothing is set anywhere.
  SetUp();
  // Snapshot taken before the failing run, so the comparison below shows GSettings was not
  // touched.
  const auto before = KeyfileValues();
  // Root is not stopped by a 0555 mode, so it gets /proc instead, where no file can be created;
  // other users make the data folder read-only.
  if (geteuid() == 0) {
    setenv("XDG_DATA_HOME", "/proc", 1);
  } else {
    chmod(data.c_str(), 0555);
  }
  const fs::path other = temp_.WriteFile("moon.png", "moon");
  EXPECT_FALSE(LM::SetPictureAsWallpaper(LM::utf::DecodeUtf8Lossy(other.string()), 1, &error));
  // The copy fails before the desktop is asked, so the keyfile and the registry stay as they were.
  EXPECT_EQ(error.failure, WallpaperFailure::kCopyFailed);
  EXPECT_EQ(KeyfileValues(), before);
  EXPECT_TRUE(RegistryValues().empty());
  // Writable again, so the next three cases fail on their source rather than on the folder.
  chmod(data.c_str(), 0755);
  const fs::path pipe = temp_.path() / "pipe.png";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // A missing file, a FIFO and a directory must each fail as a source with kCopyFailed, leaving
  // the registry empty.
  for (const fs::path& unreadable : {fs::path("/no/such/picture.png"), pipe, temp_.path()}) {
    EXPECT_FALSE(LM::SetPictureAsWallpaper(LM::utf::DecodeUtf8Lossy(unreadable.string()), 1,
                                           &error))
        << unreadable;
    EXPECT_EQ(error.failure, WallpaperFailure::kCopyFailed);
  }
  EXPECT_TRUE(RegistryValues().empty());
  setenv("XDG_DATA_HOME", savedData.c_str(), 1);
}

// The signature wins over the picture's extension. With an unknown signature, a short extension of
// letters and digits is kept in lower case (PSD becomes psd, avi stays avi). An empty, slashed or
// 16-character extension falls back to bmp.
TEST(WallpaperCopyName, TheBytesDecideTheExtension) {
  using namespace std::string_literals;
  const struct {
    std::string head;
    const char* pictureExtension;
    const char* expected;
  } cases[] = {
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "jpg", "png"},
      {"\xff\xd8\xff\xe0\0\x10JFIF"s, "png", "jpg"},
      {"\xff\xd8\xff\xe1"s, "", "jpg"},
      {"BM\x36\0\0\0"s, "png", "bmp"},
      {"GIF89a\x01\0"s, "bmp", "gif"},
      {"RIFF\x24\0\0\0WEBPVP8 "s, "jpg", "webp"},
      {"II*\0\x08\0\0\0"s, "png", "tif"},
      {"MM\0*\0\0\0\x08"s, "", "tif"},
      // Unknown content keeps a plain extension of its own, lower case.
      {"8BPS\0\x01"s, "PSD", "psd"},
      {""s, "png", "png"},
      {"RIFF\x24\0\0\0AVI "s, "avi", "avi"},
      // ... and nothing odd ever reaches the name.
      {"nothing known"s, "", "bmp"},
      {"nothing known"s, "a/b", "bmp"},
      {"nothing known"s, "toolongextension", "bmp"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LM::WallpaperExtensionFor(c.head, c.pictureExtension), c.expected)
        << c.pictureExtension << " " << c.head;
}

TEST_F(DesktopWallpaper, ACopyOfAnotherTypeReplacesTheStaleOneOnlyOnceTheDesktopTookIt) {
  const fs::path data = temp_.path() / "data";
  const char* oldData = std::getenv("XDG_DATA_HOME");
  const std::string savedData = oldData != nullptr ? oldData : "";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  fs::create_directories(data);
  // A copy an earlier version made, an unrelated file, and a folder and a
  // link that merely look like copies.
  temp_.WriteFile("data/lm_bg_sun.bmp", "old bytes");
  temp_.WriteFile("data/lm_bg_sunset.bmp", "another picture");
  temp_.WriteFile("data/keep.txt", "x");
  // Only a file with the stem lm_bg_sun under another extension is stale. The directory and
  // symlink sharing that stem, lm_bg_sunset.bmp and keep.txt must all survive.
  fs::create_directory(data / "lm_bg_sun.dir");
  fs::create_symlink(data / "keep.txt", data / "lm_bg_sun.lnk");
  // A .bmp name with JPEG bytes, so the new copy is lm_bg_sun.jpg and the old lm_bg_sun.bmp
  // becomes the stale one.
  const fs::path picture = temp_.WriteFile("sun.bmp", "\xff\xd8\xff\xe0 a JPEG inside");

  // A refused setting leaves the old copy (the desktop may still show it)
  // and no copy of its own.
  UseDesktop("Nothing");
  WallpaperError error;
  // An unknown desktop refuses; afterwards the old .bmp is still there and no lm_bg_sun.jpg
  // exists.
  EXPECT_FALSE(LM::SetPictureAsWallpaper(LM::utf::DecodeUtf8Lossy(picture.string()), 0, &error));
  EXPECT_TRUE(fs::exists(data / "lm_bg_sun.bmp"));
  EXPECT_FALSE(fs::exists(data / "lm_bg_sun.jpg")) << "the refused copy stays behind";

  UseDesktop("GNOME");
  // Once GNOME takes it, the .jpg copy is recorded and only lm_bg_sun.bmp is removed, as the
  // listing below checks.
  ASSERT_TRUE(LM::SetPictureAsWallpaper(LM::utf::DecodeUtf8Lossy(picture.string()), 0, &error))
      << error.detail;
  EXPECT_EQ(KeyfileValues()["org/gnome/desktop/background/picture-uri"],
            Quoted(Uri((data / "lm_bg_sun.jpg").string())));
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(data)) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"lm_bg_sun.jpg", "lm_bg_sunset.bmp", "keep.txt",
                                          "lm_bg_sun.dir", "lm_bg_sun.lnk"}));

  // Another picture of the same name refused: the copy the desktop shows
  // keeps its bytes, and nothing else is left.
  const fs::path other = temp_.WriteFile("other/sun.jpg", "\xff\xd8\xff\xe0 another JPEG");
  UseDesktop("Nothing");
  // A refusal for a new picture with the same stem must leave the shown copy's bytes and the
  // folder listing exactly as they were.
  EXPECT_FALSE(LM::SetPictureAsWallpaper(LM::utf::DecodeUtf8Lossy(other.string()), 0, &error));
  std::ifstream in(data / "lm_bg_sun.jpg", std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  EXPECT_EQ(read.str(), "\xff\xd8\xff\xe0 a JPEG inside");
  std::set<std::string> after;
  for (const auto& entry : fs::directory_iterator(data)) after.insert(entry.path().filename());
  EXPECT_EQ(after, names);
  setenv("XDG_DATA_HOME", savedData.c_str(), 1);
}

TEST_F(DesktopWallpaper, AnUnknownDesktopIsRefusedAndNothingIsSet) {
  const auto before = KeyfileValues();
  // An empty name, LXQt, and a colon list naming no driven desktop all give kUnknownDesktop, with
  // the desktop text in the detail.
  for (const char* desktop : {"", "LXQt", "sway:wlroots"}) {
    SCOPED_TRACE(desktop);
    UseDesktop(desktop);
    WallpaperError error;
    EXPECT_FALSE(LM::SetDesktopWallpaper(L"/tmp/sun.bmp", 0, &error));
    EXPECT_EQ(error.failure, WallpaperFailure::kUnknownDesktop);
    EXPECT_NE(error.detail.find(desktop), std::string::npos);
  }
  unsetenv("XDG_CURRENT_DESKTOP");
  // With the variable unset, clearing fails as well, and neither store changes.
  EXPECT_FALSE(LM::ClearDesktopWallpaper());
  EXPECT_EQ(KeyfileValues(), before);
  EXPECT_TRUE(RegistryValues().empty());
}

TEST_F(DesktopWallpaper, AMissingSchemaIsRefusedAndNothingIsSet) {
  // Parent run: starts this same executable through /proc/self/exe with the flag set, filtered to
  // this case and logging to a file. It passes only if the child's log reports one passed test.
  if (std::getenv(kWithoutGnomeSchema) == nullptr) {
    // GSettings reads its schemas once per process: the case runs in a child
    // of this program whose schemas lack GNOME's.
    const fs::path log = temp_.path() / "child.log";
    // No data folders either, so an installed GNOME schema is not found.
    const std::string command = std::string(kWithoutGnomeSchema) + "=1 XDG_DATA_DIRS='" +
                                temp_.path().string() + "' '" +
                                fs::read_symlink("/proc/self/exe").string() +
                                "' --gtest_filter=DesktopWallpaper.AMissingSchema* > '" +
                                log.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[  PASSED  ] 1 test"), std::string::npos) << text.str();
    return;
  }
  // In the child the GNOME schema is absent, so GNOME fails with kNoSchema naming the schema and
  // nothing reaches the keyfile or the registry.
  UseDesktop("GNOME");
  WallpaperError error;
  EXPECT_FALSE(LM::SetDesktopWallpaper(L"/tmp/sun.bmp", 0, &error));
  EXPECT_EQ(error.failure, WallpaperFailure::kNoSchema);
  EXPECT_NE(error.detail.find("org.gnome.desktop.background"), std::string::npos);
  EXPECT_TRUE(KeyfileValues().empty());
  EXPECT_TRUE(RegistryValues().empty());
  // The other desktops' schemas are still there.
  UseDesktop("MATE");
  // A missing GNOME schema does not block the desktops whose schemas are present.
  EXPECT_TRUE(LM::SetDesktopWallpaper(L"/tmp/sun.bmp", 0, &error)) << error.detail;
}

// The string literals of a script, decoded as JavaScript reads them.
std::vector<std::string> StringLiterals(const std::string& script) {
  std::vector<std::string> literals;
  // Scans for a quote character and collects text up to the matching quote; text outside literals
  // is skipped.
  for (size_t i = 0; i < script.size(); ++i) {
    const char quote = script[i];
    if (quote != '"' && quote != '\'') continue;
    std::string text;
    for (++i; i < script.size() && script[i] != quote; ++i) {
      if (script[i] != '\\') {
        text += script[i];
      } else if (script[++i] == 'u') {
        text += static_cast<char>(std::stoi(script.substr(i + 1, 4), nullptr, 16));
        i += 4;
      } else {
        text += script[i];
      }
    }
    literals.push_back(text);
  }
  return literals;
}

// Introspection data for the fake shell: one method taking the script text.
constexpr char kPlasmaInterface[] =
    "<node><interface name='org.kde.PlasmaShell'>"
    "<method name='evaluateScript'><arg type='s' direction='in'/></method>"
    "</interface></node>";

TEST_F(DesktopWallpaper, PlasmaGetsThePictureAsOneLiteral) {
  lumo::test::PrivateSessionBus bus;
  ASSERT_TRUE(bus.ok());
  UseDesktop("KDE");
  // An apostrophe, a double quote and a backslash, all of which the script must carry inside one
  // string literal.
  const std::string path = temp_.path().string() + "/a'b\"c\\d.png";
  const std::wstring wide = LM::utf::DecodeUtf8Lossy(path);

  // No shell on the bus: refused, nothing recorded.
  WallpaperError error;
  // Nobody owns the shell's name on the bus yet, so the call gives kNoService and no registry
  // write.
  EXPECT_FALSE(LM::SetDesktopWallpaper(wide, 0, &error));
  EXPECT_EQ(error.failure, WallpaperFailure::kNoService);
  EXPECT_TRUE(RegistryValues().empty());

  std::mutex mutex;
  std::vector<std::string> scripts;
  lumo::test::FakeSessionService shell(
      bus.address(), "org.kde.plasmashell", "/PlasmaShell", kPlasmaInterface,
      [&](const std::string&, GVariant* parameters) -> GVariant* {
        const gchar* script = nullptr;
        g_variant_get(parameters, "(&s)", &script);
        std::lock_guard<std::mutex> lock(mutex);
        scripts.emplace_back(script);
        return nullptr;
      });
  // Expected FillMode for arrangements 0 to 3; arrangement 3 falls back to arrangement 0's value.
  const char* fillModes[] = {"6", "3", "0", "6"};
  for (int arrangement = 0; arrangement < 4; ++arrangement) {
    ASSERT_TRUE(LM::SetDesktopWallpaper(wide, arrangement, &error)) << error.detail;
    std::lock_guard<std::mutex> lock(mutex);
    // One script per call: the count after each round equals the arrangement plus one.
    ASSERT_EQ(scripts.size(), static_cast<size_t>(arrangement + 1));
    const std::string& script = scripts.back();
    std::vector<std::string> withPicture;
    for (const std::string& literal : StringLiterals(script)) {
      if (literal.find("d.png") != std::string::npos) withPicture.push_back(literal);
    }
    // Exactly one decoded literal may contain the picture, and it must equal the file URI, so the
    // path never spills out of its literal.
    ASSERT_EQ(withPicture.size(), 1u) << script;
    EXPECT_EQ(withPicture[0], Uri(path));
    // Searched in the raw script: the FillMode setting with this arrangement's number.
    EXPECT_NE(script.find(std::string("\"FillMode\", ") + fillModes[arrangement] + ")"),
              std::string::npos)
        << script;
  }
  // The registry is written once Plasma took the picture.
  EXPECT_EQ(RegistryValues()["Wallpaper"], wide);
}

constexpr char kXfconfInterface[] =
    "<node><interface name='org.xfce.Xfconf'>"
    "<method name='GetAllProperties'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='a{sv}' direction='out'/></method>"
    "<method name='SetProperty'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='in'/></method>"
    "</interface></node>";

TEST_F(DesktopWallpaper, XfceSetsEveryBackdropImage) {
  lumo::test::PrivateSessionBus bus;
  ASSERT_TRUE(bus.ok());
  UseDesktop("XFCE");
  std::mutex mutex;
  // Two existing image entries (one on a named monitor and another workspace), an image-style, and
  // a setting that is not an image and must stay unchanged.
  std::map<std::string, std::string> properties = {
      {"/backdrop/screen0/monitor0/workspace0/last-image", "'old.png'"},
      {"/backdrop/screen0/monitor0/workspace0/image-style", "5"},
      {"/backdrop/screen0/monitorHDMI-1/workspace1/last-image", "'old.png'"},
      {"/backdrop/single-workspace-mode", "true"},
  };
  lumo::test::FakeSessionService xfconf(
      bus.address(), "org.xfce.Xfconf", "/org/xfce/Xfconf", kXfconfInterface,
      [&](const std::string& method, GVariant* parameters) -> GVariant* {
        std::lock_guard<std::mutex> lock(mutex);
        // GetAllProperties answers with the table, each value parsed back from its text form.
        if (method == "GetAllProperties") {
          GVariantBuilder all;
          g_variant_builder_init(&all, G_VARIANT_TYPE("a{sv}"));
          for (const auto& [name, text] : properties) {
            g_variant_builder_add(&all, "{sv}", name.c_str(),
                                  g_variant_parse(nullptr, text.c_str(), nullptr, nullptr, nullptr));
          }
          return g_variant_new("(a{sv})", &all);
        }
        const gchar* channel = nullptr;
        const gchar* name = nullptr;
        GVariant* value = nullptr;
        g_variant_get(parameters, "(&s&sv)", &channel, &name, &value);
        gchar* text = g_variant_print(value, FALSE);
        // A write to any other channel lands under "wrong channel", which the test then checks is
        // absent.
        properties[std::string(channel) == "xfce4-desktop" ? name : "wrong channel"] = text;
        g_free(text);
        g_variant_unref(value);
        return nullptr;
      });
  const std::string path = temp_.path().string() + "/a'b\"c\\d.png";
  WallpaperError error;
  // Arrangement 2, stretched.
  ASSERT_TRUE(LM::SetDesktopWallpaper(LM::utf::DecodeUtf8Lossy(path), 2, &error)) << error.detail;
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(properties.count("wrong channel"), 0u);
  for (const char* screen : {"/backdrop/screen0/monitor0/workspace0",
                             "/backdrop/screen0/monitorHDMI-1/workspace1"}) {
    // Each last-image gets the plain path, not a URI, and each gets image-style 3, even where no
    // image-style existed before.
    EXPECT_EQ(properties[std::string(screen) + "/last-image"], Quoted(path));
    EXPECT_EQ(properties[std::string(screen) + "/image-style"], "3");
  }
  // Settings that are not images are left alone.
  EXPECT_EQ(properties["/backdrop/single-workspace-mode"], "true");
  // WallpaperStyle 2 is the stretched arrangement's registry value.
  EXPECT_EQ(RegistryValues()["WallpaperStyle"], L"2");
}

}  // namespace
