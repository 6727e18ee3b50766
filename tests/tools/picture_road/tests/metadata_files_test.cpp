// Pictures carrying the metadata cameras, editors and colour-managed
// programs write (an ICC profile, EXIF with its GPS directory, XMP, IPTC),
// each kind alone and all together, written by PIL and by ImageMagick in
// every container that holds them. Each opens on the viewer's road, its
// title's information and EXIF tags built as the window builds them, and in
// the decode helper. A kind alone matters: a TIFF whose only private tag is
// its ICC profile leaves FreeImage's EXIF model empty, which its tag search
// does not survive.

#include <FreeImage.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "road_child.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"

// Named apart: the folder's tests are built as one unit.
namespace metadata_files {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumo::test::ChildRun;

constexpr char kPython[] = "/usr/bin/python3";

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

enum class Writer { kPil, kMagick };

struct Container {
  const char* extension;
  FREE_IMAGE_FORMAT fif;
  // The metadata kinds the writer stores in it.
  std::vector<std::string> pilKinds;
  std::vector<std::string> magickKinds;
};

// PIL writes no XMP into a JPEG, and neither it nor WebP or PNG holds IPTC
// of PIL's making.
const std::vector<Container>& Containers() {
  static const std::vector<Container> containers = {
      {"tif", FIF_TIFF, {"icc", "exif", "xmp", "iptc", "all"}, {"icc", "exif", "xmp", "iptc", "all"}},
      {"jpg", FIF_JPEG, {"icc", "exif", "all"}, {"icc", "exif", "xmp", "iptc", "all"}},
      {"png", FIF_PNG, {"icc", "exif", "xmp", "all"}, {"icc", "exif", "xmp", "iptc", "all"}},
      {"webp", FIF_WEBP, {"icc", "exif", "xmp", "all"}, {"icc", "exif", "xmp", "all"}},
  };
  return containers;
}

// The PIL script that writes q.png into argv[1] with the metadata kind
// argv[2] names, taken from the files beside it.
std::string PilScript(const std::string& extension) {
  std::string script =
      "import sys\n"
      "from PIL import Image, PngImagePlugin\n"
      "icc = open('srgb.icc', 'rb').read(); xmp = open('x.xmp', 'rb').read(); iptc = open('x.iptc', 'rb').read()\n"
      "e = Image.Exif(); e[0x010f] = 'Lumo'; e[0x0112] = 1; e[0x8769] = {0x9003: '2026:12:16 10:00:00'}\n"
      "e[0x8825] = {1: 'N', 2: (52.0, 31.0, 12.5)}\n"
      "q = Image.open('q.png').convert('RGB')\n"
      "args = {}\n"
      "every = sys.argv[2] == 'all'\n"
      "if every or sys.argv[2] == 'icc': args['icc_profile'] = icc\n"
      "if every or sys.argv[2] == 'exif': args['exif'] = e.tobytes()\n";
  if (extension == "tif") {
    script +=
        "tags = {}\n"
        "if every or sys.argv[2] == 'xmp': tags[700] = xmp\n"
        "if every or sys.argv[2] == 'iptc': tags[33723] = iptc\n"
        "if tags: args['tiffinfo'] = tags\n";
  } else if (extension == "png") {
    script +=
        "if every or sys.argv[2] == 'xmp':\n"
        "    info = PngImagePlugin.PngInfo(); info.add_itxt('XML:com.adobe.xmp', xmp.decode()); args['pnginfo'] = info\n";
  } else if (extension == "webp") {
    script += "if every or sys.argv[2] == 'xmp': args['xmp'] = xmp\n";
  }
  return script + "q.save(sys.argv[1], **args)\n";
}

// ImageMagick takes EXIF along from a JPEG that carries it.
std::string MagickCommand(const std::string& kind, const fs::path& file) {
  const bool every = kind == "all";
  std::string command = "convert " + std::string(every || kind == "exif" ? "carrier.jpg" : "q.png");
  if (every || kind == "icc") command += " -profile srgb.icc";
  if (every || kind == "xmp") command += " -profile xmp:x.xmp";
  if (every || kind == "iptc") command += " -profile iptc:x.iptc";
  // Truecolour: a TIFF of four colours would be written with a 2-bit palette.
  return command + " -type TrueColor " + Quoted(file);
}

bool WriteSources(const fs::path& folder) {
  QImage q(97, 61, QImage::Format_RGB32);
  for (int y = 0; y < q.height(); ++y)
    for (int x = 0; x < q.width(); ++x) q.setPixel(x, y, qRgb(x * 2, y * 4, 128));
  if (!q.save(QString::fromStdString((folder / "q.png").string()), "PNG")) return false;
  std::ofstream(folder / "x.xmp")
      << "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator><rdf:Seq><rdf:li>Lumo</rdf:li></rdf:Seq>"
         "</dc:creator></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  // Record version, then a caption.
  std::ofstream(folder / "x.iptc", std::ios::binary)
      << std::string("\x1c\x02\x00\x00\x02\x00\x04\x1c\x02\x78\x00\x04Lumo", 16);
  const std::string cd = "cd " + Quoted(folder) + " && ";
  return Shell(cd + kPython +
               " -c \"from PIL import ImageCms; open('srgb.icc', 'wb').write("
               "ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')).tobytes())\"") &&
         Shell(cd + kPython +
               " -c \"from PIL import Image; e = Image.Exif(); e[0x010f] = 'Lumo'; e[0x0112] = 1; "
               "Image.open('q.png').convert('RGB').save('carrier.jpg', exif=e.tobytes())\"");
}

TEST(MetadataFiles, EveryKindByEveryWriterOpensOnTheViewersRoadAndInTheHelper) {
  if (lumo::test::ToolMissing("convert")) GTEST_SKIP() << "ImageMagick's convert is missing";
  if (!fs::exists(kPython) || !Shell(std::string(kPython) + " -c 'import PIL.ImageCms'")) {
    lumo::test::FailInCi("PIL for /usr/bin/python3 is missing");
    GTEST_SKIP() << "PIL for /usr/bin/python3 is missing";
  }
  const char* bin = std::getenv("LUMO_BIN_DIR");
  ASSERT_TRUE(bin) << "LUMO_BIN_DIR names no program folder";
  const fs::path helper = fs::path(bin) / "Lumodecode";
  const fs::path road = fs::read_symlink("/proc/self/exe").parent_path() / "picture_road";
  ASSERT_TRUE(fs::exists(helper) && fs::exists(road));

  lumo::test::ScopedTempDir dir;
  const fs::path folder = dir.path();
  ASSERT_TRUE(WriteSources(folder));
  const fs::path script = folder / "write.py";
  for (const Container& c : Containers()) {
    for (const Writer writer : {Writer::kPil, Writer::kMagick}) {
      const bool pil = writer == Writer::kPil;
      for (const std::string& kind : pil ? c.pilKinds : c.magickKinds) {
        const std::string name = std::string(pil ? "pil-" : "magick-") + kind + "." + c.extension;
        SCOPED_TRACE(name);
        const fs::path file = folder / name;
        std::string command = "cd " + Quoted(folder) + " && ";
        if (pil) {
          std::ofstream(script) << PilScript(c.extension);
          command += std::string(kPython) + " " + Quoted(script) + " " + Quoted(file) + " " + kind;
        } else {
          command += MagickCommand(kind, file);
        }
        if (!Shell(command)) {
          ADD_FAILURE() << "not written: " << command;
          continue;
        }
        const fs::path logs = folder / ("logs-" + name);
        fs::create_directories(logs);
        const fs::path shown = folder / "shown.png";
        fs::remove(shown);
        const ChildRun viewer = lumo::test::RunLimited({road.string(), file.string(), logs.string(), shown.string()},
                                                       {}, folder, 60s, std::uint64_t{4} << 30);
        EXPECT_EQ(viewer.code, 0) << "viewer: " << lumo::test::Told(viewer);
        EXPECT_EQ(QImage(QString::fromStdString(shown.string())).size(), QSize(97, 61)) << "viewer";

        const ChildRun decoded = lumo::test::RunLimited({helper.string(), "--format=" + std::to_string(c.fif)},
                                                        file, folder, 60s, std::uint64_t{4} << 30);
        EXPECT_EQ(decoded.code, 0) << "helper: " << lumo::test::Told(decoded);
        EXPECT_EQ(lumo::test::HelperPicture(decoded.out).size(), QSize(97, 61)) << "helper";
      }
    }
  }
}

}  // namespace
}  // namespace metadata_files
