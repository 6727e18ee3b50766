// A turn written back over the kinds of file users have, made at test time
// by PIL and ImageMagick: every written file, read by both, is the original
// turned and nothing else (pixels, alpha, mode, bit depth, palette, pages,
// compression, colour profile, EXIF); a file whose form the encoder cannot
// keep is not written and the view says why.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/base/logging.h"
#include "render/image_free_view.h"
#include "render/image_gdi_view.h"
#include "render/tests/commit_turn.h"
#include "render/tests/picture_fixtures.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"

namespace LM {
namespace {

namespace fs = std::filesystem;
using lumo::test::ReadBytes;
using lumo::test::ScopedTempDir;

constexpr const char* kPython = "/usr/bin/python3";
constexpr unsigned kViewerFlags = 6;
constexpr int kPilAlone = -1;

// Writes every fixture of the table into the folder given as its argument.
constexpr const char* kMakeFixtures = R"PY(
import sys, os
from PIL import Image, ImageCms
os.chdir(sys.argv[1])
W, H = 6, 4
def fill(mode, f):
    im = Image.new(mode, (W, H))
    im.putdata([f(x, y) for y in range(H) for x in range(W)])
    return im
rgb = fill('RGB', lambda x, y: (40 * x + 10, 60 * y + 5, 200 - 30 * x - 20 * y))
# Never wholly clear: a lossless WebP encoder may change the colour there.
alpha = fill('L', lambda x, y: 40 * x + 30 * y + 15)
grey = rgb.convert('L')
rgba = Image.merge('RGBA', (*rgb.split(), alpha))
la = Image.merge('LA', (grey, alpha))
open('srgb.icc', 'wb').write(ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')).tobytes())
icc = open('srgb.icc', 'rb').read()
exif = Image.Exif(); exif[0x010F] = 'Lumo test'
# Smooth and of whole blocks, as lossy coders are made for.
smooth = rgb.resize((32, 16), Image.BILINEAR)
smooth.save('photo.jpg', quality=95, exif=exif.tobytes(), icc_profile=icc)
# As Photoshop saves a TIFF: its resources in tag 34377, a resolution
# block and the thumbnail JPEG, small, or declaring 65000 x 65000.
import io, struct
def resource(rid, data):
    return b'8BIM' + struct.pack('>H', rid) + b'\0\0' + struct.pack('>I', len(data)) + data + b'\0' * (len(data) % 2)
def thumbnail(jpeg, w, h):
    return resource(1036, struct.pack('>IIIIIIHH', 1, w, h, (w * 24 + 31) // 32 * 4, 0, len(jpeg), 24, 1) + jpeg)
small = io.BytesIO(); rgb.resize((3, 2)).save(small, 'JPEG')
huge = b'\xff\xd8\xff\xc2\x00\x0b\x08\xfd\xe8\xfd\xe8\x01\x01\x11\x00\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00' + b'\x55' * 400 + b'\xff\xd9'
resolution = resource(1005, struct.pack('>IHHIHH', 72 << 16, 1, 2, 72 << 16, 1, 2))
rgb.save('photoshop.tif', tiffinfo={34377: resolution + thumbnail(small.getvalue(), 3, 2)})
rgb.save('photoshop_huge_thumbnail.tif', tiffinfo={34377: resolution + thumbnail(huge, 65000, 65000)})
grey.save('grey8.png')
fill('I;16', lambda x, y: 9000 * x + 3000 * y).save('grey16.png')
la.save('grey_alpha.png')
pal = rgb.quantize(16)
pal.save('palette_trns.png', transparency=3)
pal.save('palette4.png', bits=4)
rgb.save('interlaced.png', interlace=1)
rgb.save('icc.png', icc_profile=icc, exif=exif.tobytes())
rgba.save('rgba.png')
grey.save('pil_grey.tif')
la.save('pil_grey_alpha.tif')
rgb.save('lzw.tif', compression='tiff_lzw')
fill('I;16', lambda x, y: 9000 * x + 3000 * y).save('grey16.tif')
fill('F', lambda x, y: x * 0.25 - y * 1.5).save('float.tif')
rgb.convert('CMYK').save('cmyk.tif')
rgb.convert('CMYK').save('mixed_inks.tif', save_all=True, append_images=[rgb])
rgb.save('pages.tif', save_all=True, append_images=[grey.convert('RGB'), rgb.transpose(Image.FLIP_LEFT_RIGHT)])
pal.convert('RGB').quantize(16).save('palette4.bmp', bits=4)
pal.save('palette8.bmp')
rgb.save('rgb24.bmp')
exif6 = Image.Exif(); exif6[0x0112] = 6
rgb.save('exif6.png', exif=exif6.tobytes())
rgb.save('lossless.webp', lossless=True, icc_profile=icc)
smooth.save('lossy.webp', quality=80)
rgba.save('alpha.webp', lossless=True)
rgb.save('rle.tga', compression='tga_rle')
rgba.save('rgba.tga')
grey.save('grey8.pgm')
rgb.save('rgb8.ppm')
)PY";

// ImageMagick's own variants, made from PIL's pictures above.
constexpr const char* kMagickFixtures[][2] = {
    {"im_grey_alpha.tif", "convert pil_grey.tif -alpha on -channel A -fx 'i/w' -type GrayscaleAlpha im_grey_alpha.tif"},
    {"tiled.tif", "convert rgba.png -alpha off -define tiff:tile-geometry=16x16 -compress zip tiled.tif"},
    {"icc.tif", "convert rgba.png -alpha off -profile srgb.icc icc.tif"},
    {"rgba32.bmp", "convert rgba.png BMP:rgba32.bmp"},
    {"grey16.pgm", "convert grey16.png -depth 16 grey16.pgm"},
    {"rgb16.ppm", "convert rgba.png -alpha off -depth 16 rgb16.ppm"},
    {"rgb16.png", "convert rgba.png -alpha off -depth 16 PNG48:rgb16.png"},
    // Square and of 16 pixels at least, as FreeImage writes icons only so.
    {"icon.ico", "convert rgba.png -sample 16x16! icon.ico"},
    // Run lengths FreeImage does not read: the fallback decoder shows it.
    {"im_rle8.bmp", "convert palette8.bmp -compress RLE BMP3:im_rle8.bmp"},
};

// Compares the written file with the original turned a quarter clockwise,
// as PIL and ImageMagick read both; prints what differs and fails.
constexpr const char* kJudge = R"PY(
import sys, subprocess
from PIL import Image, ImageChops, ImageSequence
orig, written, tolerance = sys.argv[1], sys.argv[2], int(sys.argv[3])
magick_pixels = tolerance >= 0
tolerance = max(tolerance, 0)
wrong = []
a, b = Image.open(orig), Image.open(written)
if a.format != b.format: wrong.append('format %s, not %s' % (b.format, a.format))
if a.mode != b.mode: wrong.append('mode %s, not %s' % (b.mode, a.mode))
if getattr(a, 'n_frames', 1) != getattr(b, 'n_frames', 1): wrong.append('pages')
for key in ('icc_profile', 'compression', 'transparency', 'interlace'):
    if a.info.get(key) != b.info.get(key): wrong.append('%s %r, not %r' % (key, b.info.get(key), a.info.get(key)))
if a.mode == 'P' and a.getpalette() != b.getpalette(): wrong.append('palette')
ea, eb = a.getexif(), b.getexif()
# A missing orientation reads as upright, as a written 1 does.
if ea.get(0x010F) != eb.get(0x010F) or ea.get(0x0112, 1) != eb.get(0x0112, 1): wrong.append('EXIF')
raw_a, raw_b = open(orig, 'rb').read(), open(written, 'rb').read()
if a.format == 'PNG' and raw_a[24:26] != raw_b[24:26]: wrong.append('PNG depth or colour type')
if a.format == 'BMP' and raw_a[28:30] != raw_b[28:30]: wrong.append('BMP bits')
if a.format in ('PPM',) and raw_a[:2] != raw_b[:2]: wrong.append('PNM kind %r' % raw_b[:2])
if a.format == 'WEBP' and (b'VP8L' in raw_a) != (b'VP8L' in raw_b): wrong.append('WebP coding')
for i, (fa, fb) in enumerate(zip(ImageSequence.Iterator(a), ImageSequence.Iterator(Image.open(written)))):
    want = fa.transpose(Image.ROTATE_270)
    if want.size != fb.size: wrong.append('page %d size %s' % (i, fb.size)); continue
    if tolerance == 0:
        if list(want.getdata()) != list(fb.getdata()): wrong.append('page %d pixels (PIL)' % i)
    else:
        diff = ImageChops.difference(want.convert('RGBA'), fb.convert('RGBA'))
        if max(hi for lo, hi in diff.getextrema()) > tolerance: wrong.append('page %d pixels off' % i)
def magick(fmt, path):
    return subprocess.run(['identify', '-quiet', '-format', fmt, path], capture_output=True, text=True).stdout
fmt = '%m %[channels] %z %r %n|'
if magick(fmt, orig) != magick(fmt, written): wrong.append('ImageMagick reads %s, not %s' % (magick(fmt, written), magick(fmt, orig)))
# A TIFF's turn goes through TIFF: ImageMagick compares a colour map it
# kept in MIFF apart from the same map read from a TIFF.
between = 'tiff' if a.format == 'TIFF' else 'miff'
ae = magick_pixels and subprocess.run(['sh', '-c', 'convert -quiet "$1[0]" -rotate 90 %s:- | compare -quiet -metric AE -fuzz %g%% - "$2[0]" null:' % (between, tolerance or 0.01), '-', orig, written], capture_output=True, text=True)
if ae and ae.stderr.strip().split(' ')[0] != '0': wrong.append('ImageMagick pixels: %s' % ae.stderr.strip())
print('; '.join(wrong))
sys.exit(1 if wrong else 0)
)PY";

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Turns the file once clockwise as the viewer does: shown by the first
// decoder that reads it, committed as the view leaves it.
ImageFailure TurnAsTheViewerDoes(const fs::path& path, ImageFailure* atClick) {
  std::unique_ptr<IImageViewImpl> view = std::make_unique<CImageFreeView>();
  if (!view->Load(path.wstring(), kViewerFlags)) {
    view = std::make_unique<CImageGDIView>();
    if (!view->Load(path.wstring(), kViewerFlags)) return ImageFailure::kNotAPicture;
  }
  if (!view->RotateRight()) return ImageFailure::kWriteFailed;
  *atClick = view->GetRotationFailure();
  return lumo::test::CommitNow(*view);
}

class TurnWriteBackTest : public testing::Test {
 protected:
  void SetUp() override {
    logging::SetLogFolder(logDir_.path());
    if (lumo::test::ToolMissing("convert") || lumo::test::ToolMissing(kPython)) {
      GTEST_SKIP() << "PIL or ImageMagick is missing";
    }
    std::ofstream(dir_.path() / "make.py") << kMakeFixtures;
    std::ofstream(dir_.path() / "judge.py") << kJudge;
    ASSERT_TRUE(Shell(std::string(kPython) + " " + Quoted(dir_.path() / "make.py") + " " +
                      Quoted(dir_.path())));
    for (const auto& [name, command] : kMagickFixtures) {
      ASSERT_TRUE(Shell("cd " + Quoted(dir_.path()) + " && " + command + " 2>/dev/null")) << name;
    }
  }
  void TearDown() override { logging::SetLogFolder({}); }

  ScopedTempDir dir_;
  ScopedTempDir logDir_;
};

TEST_F(TurnWriteBackTest, EveryKindIsWrittenInItsOwnFormTurned) {
  struct Case {
    const char* file;
    // Per channel, for files whose coding is lossy; kPilAlone where
    // ImageMagick misreads the original itself (PIL's float TIFF, and TGA
    // files, which it reads upside down).
    int tolerance;
  };
  const Case cases[] = {
      {"photo.jpg", 12},
      {"grey8.png", 0},       {"grey16.png", 0},    {"grey_alpha.png", 0}, {"palette_trns.png", 0},
      {"palette4.png", 0},    {"interlaced.png", 0}, {"icc.png", 0},        {"rgba.png", 0},
      {"rgb16.png", 0},       {"exif6.png", 0},
      {"pil_grey.tif", 0},    {"lzw.tif", 0},       {"grey16.tif", 0},     {"float.tif", kPilAlone},
      {"cmyk.tif", 0},        {"pages.tif", 0},     {"tiled.tif", 0},      {"icc.tif", 0},
      {"photoshop.tif", 0},   {"photoshop_huge_thumbnail.tif", 0},
      {"palette4.bmp", 0},    {"palette8.bmp", 0},  {"rgb24.bmp", 0},     {"rgba32.bmp", 0},
      {"lossless.webp", 0},   {"lossy.webp", 12},   {"alpha.webp", 0},
      {"icon.ico", 0},        {"rle.tga", kPilAlone}, {"rgba.tga", kPilAlone},
      {"grey8.pgm", 0},       {"rgb8.ppm", 0},      {"grey16.pgm", 0},     {"rgb16.ppm", 0},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path path = dir_.path() / c.file;
    const fs::path original = dir_.path() / (std::string("original-") + c.file);
    fs::copy_file(path, original);
    ImageFailure atClick = ImageFailure::kNone;
    ASSERT_EQ(TurnAsTheViewerDoes(path, &atClick), ImageFailure::kNone);
    EXPECT_EQ(atClick, ImageFailure::kNone);
    EXPECT_TRUE(Shell(std::string(kPython) + " " + Quoted(dir_.path() / "judge.py") + " " +
                      Quoted(original) + " " + Quoted(path) + " " + std::to_string(c.tolerance)));
  }
}

// A TIFF saved by Photoshop carries a thumbnail FreeImage is never given
// (see the metadata guard): the turn is written all the same, and keeps the
// Photoshop resources but the thumbnail, which the turn made stale.
TEST_F(TurnWriteBackTest, APhotoshopTiffIsTurnedWithoutItsStaleThumbnail) {
  const std::string resolution("8BIM\x03\xED", 6), thumbnail("8BIM\x04\x0C", 6);
  for (const char* file : {"photoshop.tif", "photoshop_huge_thumbnail.tif"}) {
    SCOPED_TRACE(file);
    const fs::path path = dir_.path() / file;
    ASSERT_NE(ReadBytes(path).find(thumbnail), std::string::npos);
    ImageFailure atClick = ImageFailure::kNone;
    EXPECT_EQ(TurnAsTheViewerDoes(path, &atClick), ImageFailure::kNone);
    EXPECT_EQ(atClick, ImageFailure::kNone);
    const std::string written = ReadBytes(path);
    EXPECT_NE(written.find(resolution), std::string::npos);
    EXPECT_EQ(written.find(thumbnail), std::string::npos);
    // ImageMagick finds the resources where they belong.
    EXPECT_TRUE(Shell("identify -quiet -verbose " + Quoted(path) + " | grep -q 'Profile-8bim: 28 bytes'"));
  }
  // The view that was turned never gave FreeImage a thumbnail to decode.
  std::ifstream log(logging::GetLogFilePath());
  const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  for (const char* file : {"photoshop.tif", "photoshop_huge_thumbnail.tif"}) {
    EXPECT_NE(logged.find("Metadata that would mislead the decoder is left unread: " + (dir_.path() / file).string()),
              std::string::npos)
        << file;
  }
}

// Run lengths only the fallback decoder reads (whose writer makes plain
// 24-bit BMPs): the file is left whole and the turn stays in the view with
// its reason.
TEST_F(TurnWriteBackTest, AFormTheEncoderCannotKeepIsTurnedInViewOnly) {
  for (const char* file : {"im_rle8.bmp"}) {
    SCOPED_TRACE(file);
    const fs::path path = dir_.path() / file;
    const std::string before = ReadBytes(path);
    ImageFailure atClick = ImageFailure::kNone;
    TurnAsTheViewerDoes(path, &atClick);
    EXPECT_EQ(atClick, ImageFailure::kCannotKeepForm);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_STREQ(RotationFailureTextKey(atClick), L"IDS_MAINAPP_FAIL_KEEPFORM");
  }
}

// ---- TIFF: every directory and every tag through a turn ----

// TIFFs whose tags and directories FreeImage's writer would not keep, made
// by PIL, tifffile and vips, in the folder given as the argument.
constexpr const char* kMakeTiffKeeps = R"PY(
import sys, os, subprocess, numpy as np, tifffile
from PIL import Image
os.chdir(sys.argv[1])
W, H = 6, 4
rgb = Image.new('RGB', (W, H))
rgb.putdata([(40 * x + 10, 60 * y + 5, 200 - 30 * x - 20 * y) for y in range(H) for x in range(W)])
# PIL writes each colour of the map as value * 256, not * 257.
rgb.quantize(16).save('pil_palette.tif')
tifffile.imwrite('half_float.tif', (np.arange(W * H, dtype=np.float32).reshape(H, W) / 7 - 1.3).astype(np.float16))
tifffile.imwrite('planar_doubles.tif', np.arange(3 * H * W, dtype=np.float64).reshape(3, H, W) / 10,
                 planarconfig='separate', photometric='rgb')
rgb.save('no_resolution.tif')
rgb.save('text_tags.tif', dpi=(150, 150), tiffinfo={
    270: 'A description', 305: 'Lumo tests', 315: 'An artist', 306: '2024:01:02 03:04:05', 271: 'A maker',
    272: 'A model', 33432: 'Nobody', 316: 'A host', 269: 'A document', 285: 'A page'})
rgb.resize((300, 200)).save('ramp.png')
def vips(*args): subprocess.run(['vips'] + list(args), check=True)
vips('copy', 'ramp.png', 'vips_cm.tif')
vips('tiffsave', 'ramp.png', 'vips_pyramid.tif', '--tile', '--pyramid', '--tile-width', '16', '--tile-height', '16',
     '--compression', 'deflate')
subprocess.run(['tiffcp', '-c', 'lzw:2', 'text_tags.tif', 'pil_grey_alpha.tif', 'two_kinds.tif'], check=True)
)PY";

// Every directory of the written TIFF is the original's turned a quarter
// clockwise, its samples bit for bit (tifffile) and its tags the same
// (tifffile and libtiff's tiffinfo), but for the sides, their pieces and an
// upright orientation; a stored resolution trades its sides.
constexpr const char* kTiffKeepJudge = R"PY(
import sys, subprocess, numpy as np, tifffile
orig, written = sys.argv[1], sys.argv[2]
wrong = []
OWN = {256, 257, 273, 274, 278, 279, 322, 323, 324, 325, 34377}
def same(u, v):
    try: return bool(np.array_equal(np.asarray(u), np.asarray(v), equal_nan=np.asarray(u).dtype.kind == 'f'))
    except Exception: return u == v
with tifffile.TiffFile(orig) as a, tifffile.TiffFile(written) as b:
    if len(a.pages) != len(b.pages): wrong.append('%d directories, not %d' % (len(b.pages), len(a.pages)))
    for i, (p, q) in enumerate(zip(a.pages, b.pages)):
        ta = {t.code: t.value for t in p.tags.values() if t.code not in OWN}
        tb = {t.code: t.value for t in q.tags.values() if t.code not in OWN}
        if 282 in ta and 283 in ta: ta[282], ta[283] = ta[283], ta[282]
        for code in sorted(set(ta) | set(tb)):
            if code not in ta or code not in tb or not same(ta[code], tb[code]):
                wrong.append('directory %d tag %d: %r, not %r' % (i, code, tb.get(code), ta.get(code)))
        if 274 in q.tags and q.tags[274].value != 1: wrong.append('directory %d not upright' % i)
# The samples of each directory, uncompressed by libtiff's own copier.
plain = [orig + '.plain.tif', written + '.plain.tif']
for f, g in zip((orig, written), plain): subprocess.run(['tiffcp', '-c', 'none', f, g], check=True)
with tifffile.TiffFile(plain[0]) as a, tifffile.TiffFile(plain[1]) as b:
    for i, (p, q) in enumerate(zip(a.pages, b.pages)):
        x, y = p.asarray(), q.asarray()
        want = np.rot90(x, -1, axes=(p.axes.index('Y'), p.axes.index('X')))
        if want.shape != y.shape or not same(want, y): wrong.append('directory %d samples' % i)
def info(path):
    skip = ('TIFF Directory', 'Image Width', 'Tile Width', 'Rows/Strip', 'Orientation', 'Photoshop')
    lines = subprocess.run(['tiffinfo', path], capture_output=True, text=True).stdout.splitlines()
    return [l for l in lines if not l.strip().startswith(skip)]
if info(orig) != info(written): wrong.append('tiffinfo: %s' % sorted(set(info(written)) ^ set(info(orig))))
print('; '.join(wrong))
sys.exit(1 if wrong else 0)
)PY";

TEST_F(TurnWriteBackTest, ATiffKeepsEveryDirectoryAndTagThroughATurn) {
  if (lumo::test::ToolMissing("vips") || lumo::test::ToolMissing("tiffinfo") ||
      lumo::test::ToolMissing("tiffcp") || !Shell(std::string(kPython) + " -c 'import tifffile' 2>/dev/null")) {
    lumo::test::FailInCi("vips, libtiff's tools or tifffile is missing");
    GTEST_SKIP() << "vips, libtiff's tools or tifffile is missing";
  }
  std::ofstream(dir_.path() / "make_keeps.py") << kMakeTiffKeeps;
  std::ofstream(dir_.path() / "keep_judge.py") << kTiffKeepJudge;
  ASSERT_TRUE(Shell(std::string(kPython) + " " + Quoted(dir_.path() / "make_keeps.py") + " " + Quoted(dir_.path())));
  struct Case {
    const char* file;
    bool pilReads;  // PIL reads no half floats nor doubles
  };
  const Case cases[] = {
      {"pil_palette.tif", true},   {"half_float.tif", false},     {"planar_doubles.tif", false},
      {"no_resolution.tif", true}, {"text_tags.tif", true},       {"vips_cm.tif", true},
      {"vips_pyramid.tif", true},  {"two_kinds.tif", true},       {"pil_grey_alpha.tif", true},
      {"im_grey_alpha.tif", true}, {"mixed_inks.tif", true},      {"photoshop.tif", true},
      {"lzw.tif", true},           {"tiled.tif", true},           {"cmyk.tif", true},
      {"pages.tif", true},         {"grey16.tif", true},          {"icc.tif", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path path = dir_.path() / c.file;
    const fs::path original = dir_.path() / (std::string("original-") + c.file);
    fs::copy_file(path, original);
    ImageFailure atClick = ImageFailure::kNone;
    const ImageFailure turned = TurnAsTheViewerDoes(path, &atClick);
    EXPECT_EQ(turned, ImageFailure::kNone);
    EXPECT_EQ(atClick, ImageFailure::kNone);
    if (turned != ImageFailure::kNone) continue;
    EXPECT_TRUE(Shell(std::string(kPython) + " " + Quoted(dir_.path() / "keep_judge.py") + " " + Quoted(original) +
                      " " + Quoted(path)));
    if (c.pilReads) {
      EXPECT_TRUE(Shell(std::string(kPython) + " " + Quoted(dir_.path() / "judge.py") + " " + Quoted(original) + " " +
                        Quoted(path) + " 0"));
    }
  }
}

}  // namespace
}  // namespace LM
