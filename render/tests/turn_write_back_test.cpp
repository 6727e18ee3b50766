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
#include "render/views/image_free_view.h"
#include "render/views/image_gdi_view.h"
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
rgb.save('lossless.webp', lossless=True, icc_profile=icc)
smooth.save('lossy.webp', quality=80)
rgba.save('alpha.webp', lossless=True)
rgb.save('rle.tga', compression='tga_rle')
rgba.save('rgba.tga')
grey.save('grey8.pgm')
rgb.save('rgb8.ppm')
# Netpbm, Targa and BMP forms the turn keeps: a bitmap, grey Targas stored
# as they are and in runs, a BMP of two resolutions.
grey.convert('1', dither=Image.Dither.NONE).save('pil_mono.pbm')
grey.save('grey8.tga')
grey.save('grey_rle.tga', compression='tga_rle')
rgb.save('uneven_dpi.bmp', dpi=(72, 150))
# Odd sides, noise beside gradients and a flat band, so that a turn of any
# quarter shows how every pixel moved; its PNG rows take each of the five
# filters in turn (Paeth among them, with its ties), as a writer may.
import struct, zlib
OW, OH = 67, 45
seed = [12345]
def noise():
    seed[0] = (seed[0] * 1103515245 + 12345) % 2147483648
    return seed[0] >> 16 & 255
odd = Image.new('RGB', (OW, OH))
odd.putdata([(noise(), noise(), noise()) if (x + y) % 7 < 3 else (x * 3, y * 5, 90) if y < OH // 2 else (200, 40, 40)
             for y in range(OH) for x in range(OW)])
def filtered_png(im, path):
    raw, stride, bpp = im.tobytes(), OW * 3, 3
    out, prior = bytearray(), bytearray(stride)
    for y in range(OH):
        row, f = raw[y * stride:(y + 1) * stride], y % 5
        out.append(f)
        for i in range(stride):
            a = row[i - bpp] if i >= bpp else 0
            b, c = prior[i], prior[i - bpp] if i >= bpp else 0
            p = a + b - c
            paeth = a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else b if abs(p - b) <= abs(p - c) else c
            out.append((row[i] - (0, a, b, (a + b) // 2, paeth)[f]) & 255)
        prior = bytearray(row)
    chunk = lambda t, d: struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', OW, OH, 8, 2, 0, 0, 0)) +
                           chunk(b'IDAT', zlib.compress(bytes(out))) + chunk(b'IEND', b''))
filtered_png(odd, 'odd_filters.png')
odd.save('odd.bmp', dpi=(72, 150))
odd.quantize(16).save('odd_palette4.bmp', bits=4)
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
    // Netpbm's bitmaps and maximum values as its tools and ImageMagick
    // write them, and the old OS/2 BMP header.
    {"netpbm_plain.pbm", "pgmtopbm -threshold -plain grey8.pgm > netpbm_plain.pbm"},
    {"im_plain.pbm", "convert grey8.pgm -threshold 50% -compress none PBM:im_plain.pbm"},
    {"maxval15.pgm", "pnmdepth 15 grey8.pgm > maxval15.pgm"},
    {"plain_maxval15.pgm", "pnmdepth 15 grey8.pgm | pnmtoplainpnm > plain_maxval15.pgm"},
    {"maxval1000.ppm", "pnmdepth 1000 rgb8.ppm > maxval1000.ppm"},
    {"os2.bmp", "ppmtobmp -os2 rgb8.ppm > os2.bmp"},
};

// Icons and cursors in each form an entry is stored in, written by icoutils,
// netpbm and ImageMagick: bitmaps of 1, 4, 8 and 24 bits over their
// transparency masks, 32-bit bitmaps, PNG entries, several sizes in a file,
// and a picture wider than high (as icons may be; FreeImage writes none).
constexpr const char* kIconFixtures[][2] = {
    {"icon_src.png", "/usr/bin/python3 -c \"from PIL import Image\n"
                     "cols = [(200, 30, 30), (30, 200, 30), (30, 30, 200), (220, 220, 40)]\n"
                     "im = Image.new('RGBA', (6, 4))\n"
                     "im.putdata([(0, 0, 0, 0) if (x + y) % 5 == 0 else cols[(x // 2 + y) % 4] + (255,)"
                     " for y in range(4) for x in range(6)])\n"
                     "im.save('icon_src.png'); im.convert('LA').point(lambda v: 255 if v > 100 else 0)"
                     ".convert('RGBA').save('icon_mono.png')\""},
    {"classic1.ico", "icotool -c -b 1 -o classic1.ico icon_mono.png"},
    {"classic4.ico", "icotool -c -b 4 -o classic4.ico icon_src.png"},
    {"classic8.ico", "icotool -c -b 8 -o classic8.ico icon_src.png"},
    {"classic24.ico", "icotool -c -b 24 -o classic24.ico icon_src.png"},
    {"netpbm.ico", "pngtopam -alphapam icon_src.png | pamtowinicon -truetransparent > netpbm.ico 2>/dev/null"},
    {"png_entry.ico", "icotool -c -o png_entry.ico -r rgba.png"},
    {"sizes.ico", "icotool -c -o sizes.ico -b 8 icon_src.png -r rgba.png"},
    {"pointer.cur", "icotool -c --cursor -o pointer.cur icon_src.png"},
    {"wide.ico", "convert rgba.png -sample 24x16! wide.ico"},
};

// Compares the written file with the original turned clockwise by the
// quarters given (one when none are), as PIL and ImageMagick read both, and
// a netpbm picture as netpbm's own tools read it; prints what differs and
// fails.
constexpr const char* kJudge = R"PY(
import sys, subprocess
from PIL import Image, ImageChops, ImageSequence
orig, written, tolerance = sys.argv[1], sys.argv[2], int(sys.argv[3])
quarters = int(sys.argv[4]) if len(sys.argv) > 4 else 1
turn = {1: Image.ROTATE_270, 2: Image.ROTATE_180, 3: Image.ROTATE_90}[quarters]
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
bits_at = 24 if raw_a[14:15] == b'\x0c' else 28  # the old OS/2 header's, or the others'
if a.format == 'BMP' and raw_a[bits_at:bits_at + 2] != raw_b[bits_at:bits_at + 2]: wrong.append('BMP bits')
if a.format in ('PPM',) and raw_a[:2] != raw_b[:2]: wrong.append('PNM kind %r' % raw_b[:2])
if a.format == 'WEBP' and (b'VP8L' in raw_a) != (b'VP8L' in raw_b): wrong.append('WebP coding')
for i, (fa, fb) in enumerate(zip(ImageSequence.Iterator(a), ImageSequence.Iterator(Image.open(written)))):
    want = fa.transpose(turn)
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
ae = magick_pixels and subprocess.run(['sh', '-c', 'convert -quiet "$1[0]" -rotate %d %s:- | compare -quiet -metric AE -fuzz %g%% - "$2[0]" null:' % (90 * quarters, between, tolerance or 0.01), '-', orig, written], capture_output=True, text=True)
if ae and ae.stderr.strip().split(' ')[0] != '0': wrong.append('ImageMagick pixels: %s' % ae.stderr.strip())
def icon_entries(raw):
    import struct
    count = struct.unpack_from('<H', raw, 4)[0]
    entries = []
    for i in range(count):
        w, h, _, _, hx, hy, size, at = struct.unpack_from('<BBBBHHII', raw, 6 + 16 * i)
        data = raw[at:at + size]
        form = 'PNG' if data[:8] == b'\x89PNG\r\n\x1a\n' else 'BMP %d bits' % struct.unpack_from('<H', data, 14)[0]
        entries.append((w, h, form, hx, hy))
    return entries
if a.format in ('ICO', 'CUR'):
    # Each entry in its own form, its sides swapped; a cursor's hot spot on
    # its pixel turned.
    want = [(h, w, form, (h or 256) - 1 - hy if a.format == 'CUR' else hx, hx if a.format == 'CUR' else hy)
            for w, h, form, hx, hy in icon_entries(raw_a)]
    if icon_entries(raw_b) != want: wrong.append('entries %r, not %r' % (icon_entries(raw_b), want))
if a.format == 'ICO':
    for i in range(len(a.ico.entry)):
        fa, fb = a.ico.frame(i).transpose(Image.ROTATE_270), b.ico.frame(i)
        if list(fa.convert('RGBA').getdata()) != list(fb.convert('RGBA').getdata()): wrong.append('entry %d pixels' % i)
# A BMP's header keeps its form, and its resolutions, one a side, go with
# their sides (none is none).
if a.format == 'BMP':
    dpi = a.info.get('dpi')
    if dpi is not None and quarters % 2: dpi = tuple(reversed(dpi))
    if b.info.get('dpi') != dpi: wrong.append('dpi %r, not %r' % (b.info.get('dpi'), dpi))
    if raw_a[14:18] != raw_b[14:18]: wrong.append('BMP header of %d bytes' % raw_b[14])
if a.format == 'PPM':
    # netpbm: the kind, plain or raw, sides and maxval; then every sample.
    def netpbm(*command, stdin=None):
        return subprocess.run(command, capture_output=True, stdin=stdin).stdout
    said = netpbm('pamfile', orig).decode().split(':', 1)[-1].strip()
    kind, sides = said.split(',', 1)
    w, _, h = sides.split()[:3]
    if quarters % 2: sides = sides.replace('%s by %s' % (w, h), '%s by %s' % (h, w), 1)
    got = netpbm('pamfile', written).decode().split(':', 1)[-1].strip()
    if got != kind + ',' + sides: wrong.append('netpbm reads %r, not %r' % (got, kind + ',' + sides))
    flip = {1: '-cw', 2: '-r180', 3: '-ccw'}[quarters]
    if netpbm('pamflip', flip, orig) != netpbm('pamflip', '-null', written): wrong.append('netpbm pixels')
print('; '.join(wrong))
sys.exit(1 if wrong else 0)
)PY";

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Turns the file clockwise as the viewer does, once unless told otherwise:
// shown by the first decoder that reads it, committed as the view leaves it.
ImageFailure TurnAsTheViewerDoes(const fs::path& path, ImageFailure* atClick, int quarters = 1) {
  std::unique_ptr<IImageViewImpl> view = std::make_unique<CImageFreeView>();
  if (!view->Load(path.wstring(), kViewerFlags)) {
    view = std::make_unique<CImageGDIView>();
    if (!view->Load(path.wstring(), kViewerFlags)) return ImageFailure::kNotAPicture;
  }
  for (int i = 0; i < quarters; ++i) {
    if (!view->RotateRight()) return ImageFailure::kWriteFailed;
  }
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
    for (const auto& [name, command] : kIconFixtures) {
      ASSERT_TRUE(Shell("cd " + Quoted(dir_.path()) + " && " + command)) << name;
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
      {"rgb16.png", 0},
      {"pil_grey.tif", 0},    {"lzw.tif", 0},       {"grey16.tif", 0},     {"float.tif", kPilAlone},
      {"cmyk.tif", 0},        {"pages.tif", 0},     {"tiled.tif", 0},      {"icc.tif", 0},
      {"photoshop.tif", 0},   {"photoshop_huge_thumbnail.tif", 0},
      {"palette4.bmp", 0},    {"palette8.bmp", 0},  {"rgb24.bmp", 0},     {"rgba32.bmp", 0},
      {"lossless.webp", 0},   {"lossy.webp", 12},   {"alpha.webp", 0},
      {"icon.ico", 0},        {"rle.tga", kPilAlone}, {"rgba.tga", kPilAlone},
      {"grey8.pgm", 0},       {"rgb8.ppm", 0},      {"grey16.pgm", 0},     {"rgb16.ppm", 0},
      // Icons and cursors: every entry in its own form, its mask turned.
      {"classic1.ico", 0},    {"classic4.ico", 0},  {"classic8.ico", 0},   {"classic24.ico", 0},
      {"netpbm.ico", 0},      {"png_entry.ico", 0}, {"sizes.ico", 0},      {"pointer.cur", 0},
      {"wide.ico", 0},
      // Netpbm, Targa and BMP forms the turn keeps.
      {"pil_mono.pbm", 0},    {"netpbm_plain.pbm", 0}, {"im_plain.pbm", 0},  {"maxval15.pgm", 0},
      {"plain_maxval15.pgm", 0}, {"maxval1000.ppm", 0}, {"grey8.tga", kPilAlone}, {"grey_rle.tga", kPilAlone},
      {"os2.bmp", 0},         {"uneven_dpi.bmp", 0},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path path = dir_.path() / c.file;
    const fs::path original = dir_.path() / (std::string("original-") + c.file);
    fs::copy_file(path, original);
    ImageFailure atClick = ImageFailure::kNone;
    // Every row is judged: one that cannot be turned hides no other.
    const ImageFailure turned = TurnAsTheViewerDoes(path, &atClick);
    EXPECT_EQ(turned, ImageFailure::kNone);
    if (turned != ImageFailure::kNone) continue;
    EXPECT_EQ(atClick, ImageFailure::kNone);
    EXPECT_TRUE(Shell(std::string(kPython) + " " + Quoted(dir_.path() / "judge.py") + " " +
                      Quoted(original) + " " + Quoted(path) + " " + std::to_string(c.tolerance)));
  }
}

// Each quarter of a turn moves every pixel where it belongs, in a picture
// of odd sides: a left turn is no transposition, a Paeth filter's ties are
// broken as the format says (the fixture's and the written file's), and a
// BMP's resolutions go with their sides.
TEST_F(TurnWriteBackTest, EveryQuarterOfAnOddPictureIsWrittenTurned) {
  for (const char* file : {"odd_filters.png", "odd.bmp", "odd_palette4.bmp"}) {
    for (const int quarters : {1, 2, 3}) {
      SCOPED_TRACE(std::string(file) + " turned by " + std::to_string(quarters));
      const fs::path original = dir_.path() / file;
      const fs::path path = dir_.path() / (std::to_string(quarters) + "-" + file);
      fs::copy_file(original, path, fs::copy_options::overwrite_existing);
      ImageFailure atClick = ImageFailure::kNone;
      ASSERT_EQ(TurnAsTheViewerDoes(path, &atClick, quarters), ImageFailure::kNone);
      EXPECT_EQ(atClick, ImageFailure::kNone);
      EXPECT_TRUE(Shell(std::string(kPython) + " " + Quoted(dir_.path() / "judge.py") + " " + Quoted(original) +
                        " " + Quoted(path) + " 0 " + std::to_string(quarters)));
    }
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

// A TIFF of inks whose EXIF directory once sent its turn through the
// library's TIFF writer, and whose second page holds float inks: a page the
// library's reader aborts on. libtiff turns it.
constexpr const char* kMakeFaultingPageTiff = R"PY(
import struct, sys
def ifd(entries, after_at, next_at):
    out = struct.pack('<H', len(entries))
    for tag, typ, count, value in sorted(entries):
        out += struct.pack('<HHIHH', tag, typ, count, value, 0) if typ == 3 else struct.pack('<HHII', tag, typ, count, value)
    return out + struct.pack('<I', next_at)
size = lambda n: 2 + 12 * n + 4
first_at, exif_at = 8, 8 + size(10)
second_at = exif_at + size(1)
strip1 = second_at + size(9)
strip2 = strip1 + 64
first = ifd([(256, 4, 1, 4), (257, 4, 1, 4), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 5), (273, 4, 1, strip1),
             (277, 3, 1, 4), (278, 4, 1, 4), (279, 4, 1, 64), (34665, 4, 1, exif_at)], 0, second_at)
exif = ifd([(0xA002, 4, 1, 4)], 0, 0)
second = ifd([(256, 4, 1, 4), (257, 4, 1, 4), (258, 3, 1, 32), (262, 3, 1, 5), (273, 4, 1, strip2),
              (277, 3, 1, 4), (278, 4, 1, 4), (279, 4, 1, 256), (339, 3, 1, 3)], 0, 0)
data = b'II*\0' + struct.pack('<I', first_at) + first + exif + second + bytes(range(64)) + bytes(256)
open(sys.argv[1], 'wb').write(data)
)PY";

// A page libtiff's writer would have to code again to turn: its colour
// subsampled, stored plainly.
constexpr const char* kMakeSubsampledTiff = R"PY(
import struct, sys
# A 4x4 page of YCbCr samples, colour at half the resolution across and
# down, stored plainly: each 2x2 block's four Y, then its Cb and Cr.
def ifd(entries, next_at):
    out = struct.pack('<H', len(entries))
    for tag, typ, count, value in sorted(entries):
        out += struct.pack('<HHIHH', tag, typ, count, value[0], value[1]) if typ == 3 and count == 2 else (
            struct.pack('<HHIHH', tag, typ, count, value, 0) if typ == 3 else struct.pack('<HHII', tag, typ, count, value))
    return out + struct.pack('<I', next_at)
bits_at = 8
first_at = bits_at + 6
strip = first_at + 2 + 12 * 11 + 4
entries = [(256, 4, 1, 4), (257, 4, 1, 4), (258, 3, 3, bits_at), (259, 3, 1, 1), (262, 3, 1, 6), (273, 4, 1, strip),
           (277, 3, 1, 3), (278, 4, 1, 4), (279, 4, 1, 24), (284, 3, 1, 1), (530, 3, 2, (2, 2))]
blocks = b''.join(bytes([60 + 40 * b, 70 + 40 * b, 80 + 40 * b, 90 + 40 * b, 100 + 20 * b, 160 - 20 * b]) for b in range(4))
data = b'II*\0' + struct.pack('<I', first_at) + struct.pack('<HHH', 8, 8, 8) + ifd(entries, 0) + blocks
open(sys.argv[1], 'wb').write(data)
)PY";

// Run lengths only the fallback decoder reads (whose writer makes plain
// 24-bit BMPs), and a TIFF page of subsampled colour: the file is left
// whole and the turn stays in the view with its reason, which names what
// the file holds.
TEST_F(TurnWriteBackTest, AFormTheEncoderCannotKeepIsTurnedInViewOnly) {
  std::ofstream(dir_.path() / "subsampled.py") << kMakeSubsampledTiff;
  ASSERT_TRUE(Shell(std::string(kPython) + " " + Quoted(dir_.path() / "subsampled.py") + " " +
                    Quoted(dir_.path() / "subsampled.tif")));
  const struct {
    const char* file;
    ImageFailure failure;
    const wchar_t* tip;
  } cases[] = {
      {"im_rle8.bmp", ImageFailure::kCannotKeepRuns, L"IDS_MAINAPP_FAIL_KEEPRUNS"},
      {"subsampled.tif", ImageFailure::kCannotKeepForm, L"IDS_MAINAPP_FAIL_KEEPFORM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path path = dir_.path() / c.file;
    const std::string before = ReadBytes(path);
    ImageFailure atClick = ImageFailure::kNone;
    TurnAsTheViewerDoes(path, &atClick);
    EXPECT_EQ(atClick, c.failure);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_STREQ(RotationFailureTextKey(atClick), c.tip);
  }
}

// PNG and WebP files with an EXIF orientation: every orientation (1 to 8),
// in a PNG's eXIf chunk and a lossless and a lossy WebP's EXIF chunk beside
// a colour profile and XMP. Written by PIL, the stored pixels such that the
// tag stands the picture upright.
constexpr const char* kMakeOrientedFixtures = R"PY(
import sys, os
from PIL import Image, ImageCms
os.chdir(sys.argv[1])
W, H = 32, 16
# Quadrants of flat colour, each of whole blocks: a lossy coder keeps them,
# and every turn and mirror moves one.
colours = [(220, 30, 40), (40, 200, 60), (30, 60, 210), (240, 240, 230)]
upright = Image.new('RGB', (W, H))
upright.putdata([colours[(x >= W // 2) + 2 * (y >= H // 2)] for y in range(H) for x in range(W)])
icc = ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')).tobytes()
xmp = b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><lumo>kept</lumo></x:xmpmeta>'
store = {2: Image.FLIP_LEFT_RIGHT, 3: Image.ROTATE_180, 4: Image.FLIP_TOP_BOTTOM, 5: Image.TRANSPOSE,
         6: Image.ROTATE_90, 7: Image.TRANSVERSE, 8: Image.ROTATE_270}
for o in range(1, 9):
    exif = Image.Exif(); exif[0x0112] = o; exif[0x010F] = 'Lumo test'; exif[0x010E] = 'Described'
    stored = upright.transpose(store[o]) if o in store else upright
    stored.save('oriented%d.png' % o, exif=exif.tobytes())
    stored.save('oriented%d.webp' % o, lossless=True, exif=exif.tobytes(), icc_profile=icc, xmp=xmp)
    stored.save('oriented%d-lossy.webp' % o, quality=90, exif=exif.tobytes(), icc_profile=icc, xmp=xmp)
)PY";

// The written file against what the user saw turned a quarter clockwise
// (a lossy WebP coded again may stray by a few levels on average; a wrong
// turn or mirror strays by scores):
// PIL applying the tag (ImageOps.exif_transpose) and ignoring it, and
// ImageMagick (which applies no PNG or WebP tag here) all see it; exiftool
// reads the tag upright and the other EXIF entries kept; a WebP keeps its
// coding, colour profile and XMP (PIL and webpmux).
constexpr const char* kOrientedJudge = R"PY(
import sys, io, subprocess
from PIL import Image, ImageOps, ImageChops, ImageStat
orig, written, lossy = sys.argv[1], sys.argv[2], sys.argv[3] == '1'
wrong = []
a, b = Image.open(orig), Image.open(written)
want = ImageOps.exif_transpose(a).convert('RGB').transpose(Image.ROTATE_270)
def judge(seen, reader):
    seen = seen.convert('RGB')
    if seen.size != want.size: wrong.append('%s: size %s' % (reader, seen.size)); return
    diff = ImageChops.difference(seen, want)
    worst, mean = max(hi for lo, hi in diff.getextrema()), sum(ImageStat.Stat(diff).mean) / 3
    if (mean > 8 if lossy else worst > 0): wrong.append('%s: pixels off (mean %.1f, worst %d)' % (reader, mean, worst))
judge(ImageOps.exif_transpose(Image.open(written)), 'PIL applying the tag')
judge(Image.open(written), 'PIL ignoring the tag')
magick = subprocess.run(['convert', '-quiet', written, 'png:-'], capture_output=True).stdout
judge(Image.open(io.BytesIO(magick)), 'ImageMagick')
tags = subprocess.run(['exiftool', '-s', '-s', '-s', '-Orientation#', '-Make', '-ImageDescription', written],
                      capture_output=True, text=True).stdout.splitlines()
if tags != ['1', 'Lumo test', 'Described']: wrong.append('exiftool reads %r' % tags)
if a.format != b.format: wrong.append('format %s' % b.format)
if a.format == 'WEBP':
    if (b'VP8L' in open(orig, 'rb').read()) != (b'VP8L' in open(written, 'rb').read()): wrong.append('WebP coding')
    for key in ('icc_profile', 'xmp'):
        if a.info.get(key) != b.info.get(key): wrong.append('%s not kept' % key)
    mux = subprocess.run(['webpmux', '-info', written], capture_output=True, text=True).stdout
    if 'ICC profile EXIF metadata XMP metadata' not in mux: wrong.append('webpmux reads %r' % mux)
print('; '.join(wrong))
sys.exit(1 if wrong else 0)
)PY";

TEST_F(TurnWriteBackTest, AnOrientedPngOrWebpIsWrittenAsShownTurnedWithItsTagUpright) {
  for (const char* tool : {"exiftool", "webpmux"}) {
    if (lumo::test::ToolMissing(tool)) GTEST_SKIP() << tool << " is missing";
  }
  std::ofstream(dir_.path() / "make_oriented.py") << kMakeOrientedFixtures;
  std::ofstream(dir_.path() / "judge_oriented.py") << kOrientedJudge;
  ASSERT_TRUE(Shell(std::string(kPython) + " " + Quoted(dir_.path() / "make_oriented.py") + " " +
                    Quoted(dir_.path())));
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const std::string n = std::to_string(orientation);
    for (const std::string& file : {"oriented" + n + ".png", "oriented" + n + ".webp", "oriented" + n + "-lossy.webp"}) {
      SCOPED_TRACE(file);
      const fs::path path = dir_.path() / file;
      const fs::path original = dir_.path() / ("original-" + file);
      fs::copy_file(path, original);
      ImageFailure atClick = ImageFailure::kNone;
      ASSERT_EQ(TurnAsTheViewerDoes(path, &atClick), ImageFailure::kNone);
      EXPECT_EQ(atClick, ImageFailure::kNone);
      const bool lossy = file.find("lossy") != std::string::npos;
      EXPECT_TRUE(Shell(std::string(kPython) + " " + Quoted(dir_.path() / "judge_oriented.py") + " " +
                        Quoted(original) + " " + Quoted(path) + (lossy ? " 1" : " 0")));
    }
  }
}

// EXIF blocks as some writers end them, without the four bytes of the
// next-directory pointer after the first directory (PIL and exiftool read
// them), in either byte order, in a PNG's eXIf chunk, a WebP's EXIF chunk
// and a JPEG's APP1 segment. The maker's name and description are stored
// before the directory, so the block ends with the directory's entries.
constexpr const char* kMakeCutBlockFixtures = R"PY(
import sys, os, struct
from PIL import Image, ImageCms
os.chdir(sys.argv[1])
icc = ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')).tobytes()
xmp = b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><lumo>kept</lumo></x:xmpmeta>'
W, H = 32, 16
colours = [(220, 30, 40), (40, 200, 60), (30, 60, 210), (240, 240, 230)]
upright = Image.new('RGB', (W, H))
upright.putdata([colours[(x >= W // 2) + 2 * (y >= H // 2)] for y in range(H) for x in range(W)])
store = {5: Image.TRANSPOSE, 6: Image.ROTATE_90}
def block(order, orientation, cut):
    e = '<' if order == 'II' else '>'
    make, desc = b'Lumo test\0', b'Described\0'
    data = make + desc
    at = 8 + len(data)
    entries = [(0x010E, 2, len(desc), struct.pack(e + 'I', 8 + len(make))), (0x010F, 2, len(make), struct.pack(e + 'I', 8)),
               (0x0112, 3, 1, struct.pack(e + 'HH', orientation, 0))]
    ifd = struct.pack(e + 'H', len(entries)) + b''.join(struct.pack(e + 'HHI', t, ty, n) + v for t, ty, n, v in entries)
    return b'Exif\0\0' + order.encode() + struct.pack(e + 'HI', 42, at) + data + ifd + (b'' if cut else struct.pack(e + 'I', 0))
for order in ('II', 'MM'):
    for cut in (False, True):
        for o in (5, 6):
            name = 'block-%s-%s-%d' % (order, 'cut' if cut else 'whole', o)
            stored, exif = upright.transpose(store[o]), block(order, o, cut)
            stored.save(name + '.png', exif=exif)
            stored.save(name + '.webp', lossless=True, exif=exif, icc_profile=icc, xmp=xmp)
            stored.save(name + '.jpg', quality=95, exif=exif)
)PY";

TEST_F(TurnWriteBackTest, AnExifBlockOfEitherOrderCutBeforeItsNextPointerIsTurnedAsShown) {
  for (const char* tool : {"exiftool", "webpmux"}) {
    if (lumo::test::ToolMissing(tool)) GTEST_SKIP() << tool << " is missing";
  }
  std::ofstream(dir_.path() / "make_cut.py") << kMakeCutBlockFixtures;
  std::ofstream(dir_.path() / "judge_oriented.py") << kOrientedJudge;
  ASSERT_TRUE(Shell(std::string(kPython) + " " + Quoted(dir_.path() / "make_cut.py") + " " + Quoted(dir_.path())));
  for (const char* order : {"II", "MM"}) {
    for (const char* form : {"whole", "cut"}) {
      for (const int orientation : {5, 6}) {
        for (const char* extension : {"png", "webp", "jpg"}) {
          const std::string file = std::string("block-") + order + "-" + form + "-" + std::to_string(orientation) + "." +
                                   extension;
          SCOPED_TRACE(file);
          const fs::path path = dir_.path() / file;
          const fs::path original = dir_.path() / ("original-" + file);
          fs::copy_file(path, original);
          ImageFailure atClick = ImageFailure::kNone;
          EXPECT_EQ(TurnAsTheViewerDoes(path, &atClick), ImageFailure::kNone);
          EXPECT_EQ(atClick, ImageFailure::kNone);
          // A JPEG's blocks are moved, not decoded: its pixels stray as a
          // decoder's upsampling of the moved chroma does.
          const bool lossy = std::string(extension) == "jpg";
          EXPECT_TRUE(Shell(std::string(kPython) + " " + Quoted(dir_.path() / "judge_oriented.py") + " " +
                            Quoted(original) + " " + Quoted(path) + (lossy ? " 1" : " 0")));
        }
      }
    }
  }
}

// A JPEG whose writer put restart markers in its data (cjpeg -restart N):
// the turn keeps the header's interval (its DRI segment, read by a marker
// walk) and the markers in the data (as many, for a baseline file; a
// progressive one's scans all take the header's interval), and its pixels
// are those of jpegtran's exact turn.
constexpr const char* kRestartJudge = R"PY(
import sys, subprocess, struct
orig, written = sys.argv[1], sys.argv[2]
wrong = []
def walk(path):
    data = open(path, 'rb').read()
    interval, restarts, at, progressive, scanned = None, 0, 2, False, False
    while at + 4 <= len(data) and data[at] == 0xFF:
        kind = data[at + 1]
        if kind == 0xD9: break
        length = struct.unpack('>H', data[at + 2:at + 4])[0]
        if kind == 0xDD and not scanned: interval = struct.unpack('>H', data[at + 4:at + 6])[0]
        if kind == 0xC2: progressive = True
        if kind == 0xDA: scanned = True
        at += 2 + length
        if kind == 0xDA:
            # Entropy-coded data: RST0 to RST7 stand alone in it.
            while at + 1 < len(data):
                if data[at] == 0xFF and 0xD0 <= data[at + 1] <= 0xD7: restarts += 1; at += 2
                elif data[at] == 0xFF and data[at + 1] not in (0, 0xFF): break
                else: at += 1
    return interval, restarts, progressive
want_interval, want_restarts, progressive = walk(orig)
got_interval, got_restarts, still_progressive = walk(written)
if want_interval is None or want_restarts == 0: wrong.append('the fixture has no restart markers')
if got_interval != want_interval: wrong.append('DRI %r, not %r' % (got_interval, want_interval))
if got_restarts == 0 or (not progressive and got_restarts != want_restarts):
    wrong.append('%d restart markers, not %d' % (got_restarts, want_restarts))
if still_progressive != progressive: wrong.append('coding changed')
exact = subprocess.run(['jpegtran', '-perfect', '-rotate', '90', orig], capture_output=True, check=True).stdout
def pixels(jpeg): return subprocess.run(['djpeg', '-pnm'], input=jpeg, capture_output=True, check=True).stdout
if pixels(open(written, 'rb').read()) != pixels(exact): wrong.append('pixels differ from jpegtran -perfect -rotate 90')
tags = subprocess.run(['exiftool', '-s', '-s', '-s', '-Comment', written], capture_output=True, text=True).stdout.strip()
if tags != 'kept': wrong.append('comment %r' % tags)
print('; '.join(wrong))
sys.exit(1 if wrong else 0)
)PY";

TEST_F(TurnWriteBackTest, AJpegTurnKeepsItsRestartInterval) {
  for (const char* tool : {"cjpeg", "wrjpgcom", "djpeg", "jpegtran", "exiftool"}) {
    if (lumo::test::ToolMissing(tool)) GTEST_SKIP() << tool << " is missing";
  }
  std::ofstream(dir_.path() / "judge_restart.py") << kRestartJudge;
  for (const char* options : {"-restart 1", "-restart 3 -progressive", "-restart 2 -sample 1x1"}) {
    SCOPED_TRACE(options);
    const fs::path path = dir_.path() / "restarts.jpg", original = dir_.path() / "original-restarts.jpg";
    fs::remove(path);
    fs::remove(original);
    // 48 x 32: whole MCUs, so an exact turn is possible.
    ASSERT_TRUE(Shell("cd " + Quoted(dir_.path()) + " && convert rgb8.ppm -resize 48x32! ppm:- | cjpeg " + options +
                      " | wrjpgcom -comment kept > restarts.jpg"));
    fs::copy_file(path, original);
    ImageFailure atClick = ImageFailure::kNone;
    EXPECT_EQ(TurnAsTheViewerDoes(path, &atClick), ImageFailure::kNone);
    EXPECT_TRUE(Shell(std::string(kPython) + " " + Quoted(dir_.path() / "judge_restart.py") + " " + Quoted(original) +
                      " " + Quoted(path)));
  }
}

// A netpbm file of several images (netpbm's tools read each in turn): every
// image is turned, none dropped, and what follows the last stays.
constexpr const char* kMultiImageJudge = R"PY(
import sys, subprocess, os, glob
orig, written, work = sys.argv[1], sys.argv[2], sys.argv[3]
wrong = []
def run(*command, stdin=None): return subprocess.run(command, capture_output=True, stdin=stdin).stdout
said = [l.split(':', 1)[-1].strip() for l in run('pnmfile', '-allimages', orig).decode().splitlines()]
got = [l.split(':', 1)[-1].strip() for l in run('pnmfile', '-allimages', written).decode().splitlines()]
if len(got) != len(said): wrong.append('%d images, not %d' % (len(got), len(said)))
def parts(path, tag):
    subprocess.run(['pamsplit', path, os.path.join(work, tag + '%d.pnm')], check=True)
    return sorted(glob.glob(os.path.join(work, tag + '*.pnm')))
for i, (a, b) in enumerate(zip(parts(orig, 'orig-part'), parts(written, 'written-part'))):
    if run('pamflip', '-cw', a) != run('pamflip', '-null', b): wrong.append('image %d not turned alike' % i)
print('; '.join(wrong))
sys.exit(1 if wrong else 0)
)PY";

TEST_F(TurnWriteBackTest, EveryImageOfAMultiImageNetpbmFileIsTurned) {
  for (const char* tool : {"pnmfile", "pamsplit", "pamflip"}) {
    if (lumo::test::ToolMissing(tool)) GTEST_SKIP() << tool << " is missing";
  }
  std::ofstream(dir_.path() / "judge_images.py") << kMultiImageJudge;
  const struct {
    const char* file;
    const char* make;
  } cases[] = {
      {"two.ppm", "pamflip -tb rgb8.ppm | cat rgb8.ppm - > two.ppm"},
      {"three.pgm", "pamflip -lr grey8.pgm > flopped.pgm && cat grey8.pgm flopped.pgm grey8.pgm > three.pgm"},
      {"two_bitmaps.pbm", "pamflip -lr pil_mono.pbm | cat pil_mono.pbm - > two_bitmaps.pbm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(Shell("cd " + Quoted(dir_.path()) + " && " + c.make));
    const fs::path path = dir_.path() / c.file;
    const fs::path original = dir_.path() / (std::string("original-") + c.file);
    fs::copy_file(path, original);
    const fs::path work = dir_.path() / (std::string("parts-") + c.file);
    fs::create_directory(work);
    ImageFailure atClick = ImageFailure::kNone;
    EXPECT_EQ(TurnAsTheViewerDoes(path, &atClick), ImageFailure::kNone);
    EXPECT_EQ(atClick, ImageFailure::kNone);
    EXPECT_TRUE(Shell(std::string(kPython) + " " + Quoted(dir_.path() / "judge_images.py") + " " + Quoted(original) +
                      " " + Quoted(path) + " " + Quoted(work)));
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

// ---- TIFF: what a photographer's file carries, through a turn ----

// TIFFs carrying what FreeImage's writer dropped, made in the folder given
// as the argument (beside srgb.icc): a text tag of two strings, IPTC stored
// as bytes and a Photoshop tag that is no resource block; EXIF, GPS and
// interoperability directories; a page with a reduced copy of itself as its
// sub-picture; a 300 KB colour profile beside an EXIF directory; tags
// stored in a type libtiff will not read for them.
constexpr const char* kMakeCarriedTiffs = R"PY(
import sys, os, struct, subprocess, numpy as np, tifffile
from PIL import Image, TiffImagePlugin
from PIL.TiffImagePlugin import IFDRational
os.chdir(sys.argv[1])
W, H = 6, 4
rgb = Image.new('RGB', (W, H))
rgb.putdata([(40 * x + 10, 60 * y + 5, 200 - 30 * x - 20 * y) for y in range(H) for x in range(W)])
# A text tag of two strings, IPTC stored as bytes, a Photoshop tag that is
# no resource block.
tags = TiffImagePlugin.ImageFileDirectory_v2()
tags[285] = 'one\0two'
tags[33723] = b'\x1c\x02\x00\x00\x02\x00\x04'
tags.tagtype[33723] = 1
tags[34377] = b'not a resource block'
tags.tagtype[34377] = 1
rgb.save('strings_iptc_photoshop.tif', tiffinfo=tags)
# EXIF and GPS directories, and the interoperability one exiftool adds.
exif = Image.Exif()
exif[0x010F] = 'Lumo'
exif[0x8769] = {0x9003: '2026:12:16 10:00:00', 0x829A: IFDRational(1, 250)}
exif[0x8825] = {1: 'N', 2: (52.0, 31.0, 12.5)}
rgb.save('exif_gps_interop.tif', exif=exif.tobytes())
subprocess.run(['exiftool', '-q', '-overwrite_original', '-InteropIndex=R98', '-InteropVersion=0100',
                'exif_gps_interop.tif'], check=True)
# A page with a reduced copy of itself as its sub-picture.
big = np.asarray(rgb.resize((W * 4, H * 4)))
with tifffile.TiffWriter('sub_pictures.tif') as t:
    t.write(big, photometric='rgb', subifds=1, compression='zlib')
    t.write(big[::2, ::2], photometric='rgb', subfiletype=1, compression='zlib')
# A colour profile of 300 KB beside the EXIF directory.
icc = open('srgb.icc', 'rb').read()
large = icc + bytes(range(256)) * 1200
large = struct.pack('>I', len(large)) + large[4:]
rgb.save('large_profile.tif', icc_profile=large, exif=exif.tobytes())
# Tags stored in a type libtiff will not read for them: ExposureTime as
# DOUBLE (on the page, and in the EXIF directory, where libtiff refuses
# it), ISOSpeedRatings as LONG, ResolutionUnit as DOUBLE; in both byte
# orders, and as a BigTIFF.
def odd_typed(path, order, big):
    o = '<' if order == b'II' else '>'
    word = 'Q' if big else 'I'
    out = bytearray(16 if big else 8)
    def directory(entries):
        placed = []
        for tag, kind, form, values in sorted(entries):
            value = values if kind == 2 else b''.join(struct.pack(o + form, v) for v in values)
            if len(value) > (8 if big else 4):
                out.extend(b'\0' * (len(out) % 2))
                at = len(out)
                out.extend(value)
                value = struct.pack(o + word, at)
            placed.append(struct.pack(o + ('HHQ' if big else 'HHI'), tag, kind, len(values)) +
                          value.ljust(8 if big else 4, b'\0'))
        out.extend(b'\0' * (len(out) % 2))
        at = len(out)
        out.extend(struct.pack(o + ('Q' if big else 'H'), len(placed)) + b''.join(placed) + bytes(8 if big else 4))
        return at
    exif_at = directory([(0x829A, 12, 'd', [1 / 250]), (0x8827, 4, 'I', [200, 400]),
                         (0x9003, 2, '', b'2026:12:16 10:00:00\0')])
    samples = bytes(rgb.tobytes())
    data_at = len(out)
    out.extend(samples)
    first = directory([(256, 3, 'H', [W]), (257, 3, 'H', [H]), (258, 3, 'H', [8, 8, 8]), (259, 3, 'H', [1]),
                       (262, 3, 'H', [2]), (273, 4, 'I', [data_at]), (277, 3, 'H', [3]), (278, 3, 'H', [H]),
                       (279, 4, 'I', [len(samples)]), (296, 12, 'd', [2.0]), (0x829A, 12, 'd', [1 / 60]),
                       (0x8769, 16, 'Q', [exif_at]) if big else (0x8769, 4, 'I', [exif_at])])
    out[:16 if big else 8] = order + (struct.pack(o + 'HHHQ', 43, 8, 0, first) if big else struct.pack(o + 'HI', 42, first))
    open(path, 'wb').write(out)
odd_typed('odd_typed_intel.tif', b'II', False)
odd_typed('odd_typed_motorola.tif', b'MM', False)
odd_typed('odd_typed_big.tif', b'MM', True)
)PY";

// Every tag of every page, sub-picture, EXIF, GPS and interoperability
// directory of the written TIFF as exiftool reads it (type, count and each
// stored byte) is the original's, but for what the turn changes (sides,
// pieces, orientation, resolution) and the links to directories, which
// keep their type; each sub-picture's samples (tifffile) are the
// original's turned.
constexpr const char* kEveryEntryJudge = R"PY(
import re, subprocess, sys
orig, written = sys.argv[1], sys.argv[2]
PICTURE = re.compile(r'^(IFD\d+|SubIFD\d*)$')
# exiftool names a BigTIFF's directories by their links, and gives no
# counts there: an entry is judged by its type, length and bytes.
BELOW = re.compile(r'^(ExifIFD|GPS|InteropIFD|ExifOffset|GPSInfo|InteropOffset)$')
# What a turn changes: sides, pieces and where they lie, orientation, and
# the resolution of each side; and the links to directories, which move.
CHANGED = {0x100, 0x101, 0x111, 0x112, 0x116, 0x117, 0x11a, 0x11b, 0x142, 0x143, 0x144, 0x145}
LINKS = {0x14a, 0x8769, 0x8825, 0xa005}
TAG = re.compile(r'- Tag (0x[0-9a-f]+) \((\d+) bytes, ([\w ]+?)(?:\[\d+\])?\)')
HEX = re.compile(r'^[0-9a-f]{4,}: ((?:[0-9a-f]{2} ?)+)')
def entries(path):
    lines = subprocess.run(['exiftool', '-v5', '-a', path], capture_output=True, text=True).stdout.splitlines()
    stack, found, key = [], {}, None
    for line in lines:
        body = line[2:]
        depth = 0
        while body.startswith('| '):
            body, depth = body[2:], depth + 1
        body = body.strip()
        m = re.match(r'\+ \[(\w+) directory', body)
        if m:
            del stack[depth:]
            stack.append(m.group(1))
            key = None
            continue
        m = TAG.match(body)
        if m and depth >= 1 and len(stack) >= depth:
            names = stack[:depth]
            if not all(PICTURE.match(n) or BELOW.match(n) for n in names):
                key = None
                continue
            tag = int(m.group(1), 16)
            key = ('/'.join(names), tag)
            found[key] = [m.group(3), int(m.group(2)), '']
            continue
        m = HEX.match(body)
        if m and key:
            found[key][2] += m.group(1).replace(' ', '')
        elif not m:
            key = None
    return found
a, b = entries(orig), entries(written)
wrong = []
for key in sorted(set(a) | set(b)):
    directory, tag = key
    if PICTURE.match(directory.split('/')[-1]) and tag in CHANGED:
        continue
    # libtiff names the compression of every page it writes: where the
    # file left it to its default, the turned one names that default (none).
    if key not in a and tag == 0x103 and b[key][2] in ('0100', '0001'):
        continue
    if key not in a or key not in b:
        wrong.append('%s tag 0x%04x %s' % (directory, tag, 'added' if key in b else 'lost'))
    elif tag in LINKS:
        if a[key][:2] != b[key][:2]: wrong.append('%s link 0x%04x %r, not %r' % (directory, tag, b[key][:2], a[key][:2]))
    elif a[key] != b[key]:
        wrong.append('%s tag 0x%04x %r, not %r' % (directory, tag, b[key][:2] + [b[key][2][:40]], a[key][:2] + [a[key][2][:40]]))
# Each sub-picture's samples, turned as its page was.
import numpy as np, tifffile
quarters = int(sys.argv[3]) if len(sys.argv) > 3 else 1
with tifffile.TiffFile(orig) as x, tifffile.TiffFile(written) as y:
    for i, (p, q) in enumerate(zip(x.pages, y.pages)):
        subs, turned = p.pages or [], q.pages or []
        if len(subs) != len(turned): wrong.append('page %d: %d sub-pictures, not %d' % (i, len(turned), len(subs)))
        for j, (s, t) in enumerate(zip(subs, turned)):
            want, got = np.rot90(s.asarray(), -quarters), t.asarray()
            if want.shape != got.shape or not np.array_equal(want, got): wrong.append('page %d sub-picture %d samples' % (i, j))
print('; '.join(wrong))
sys.exit(1 if wrong else 0)
)PY";

// GIMP's and darktable's exports, committed with the script that made them
// (tests/data/editor_tiffs), and the files above: each turned as the viewer
// turns it, judged by exiftool and tifffile for its tags and directories
// and by PIL and ImageMagick for its pixels, profile, EXIF and form.
TEST_F(TurnWriteBackTest, AnEditorsTiffKeepsEveryDirectoryTagAndItsProfileThroughATurn) {
  if (lumo::test::ToolMissing("exiftool") || !Shell(std::string(kPython) + " -c 'import tifffile' 2>/dev/null")) {
    lumo::test::FailInCi("exiftool or tifffile is missing");
    GTEST_SKIP() << "exiftool or tifffile is missing";
  }
  const char* source = std::getenv("LUMO_SOURCE_DIR");
  ASSERT_TRUE(source);
  for (const char* editor : {"gimp-2.10-exif-icc.tif", "darktable-4.2-exif-icc.tif"}) {
    for (const char* turns : {"1", "2", "3"}) {
      fs::copy_file(fs::path(source) / "tests/data/editor_tiffs" / editor,
                    dir_.path() / (std::string(turns) + "-" + editor));
    }
  }
  std::ofstream(dir_.path() / "make_carried.py") << kMakeCarriedTiffs;
  std::ofstream(dir_.path() / "entry_judge.py") << kEveryEntryJudge;
  ASSERT_TRUE(Shell(std::string(kPython) + " " + Quoted(dir_.path() / "make_carried.py") + " " + Quoted(dir_.path())));
  std::ofstream(dir_.path() / "faulting_page.py") << kMakeFaultingPageTiff;
  ASSERT_TRUE(Shell(std::string(kPython) + " " + Quoted(dir_.path() / "faulting_page.py") + " " +
                    Quoted(dir_.path() / "faulting_second_page.tif")));
  const struct {
    const char* file;
    int quarters;
    bool pilReads = true;     // PIL reads no float inks
    bool magickReads = true;  // ImageMagick's compare fails on a text tag of two strings
  } cases[] = {
      {"1-gimp-2.10-exif-icc.tif", 1},      {"2-gimp-2.10-exif-icc.tif", 2},
      {"3-gimp-2.10-exif-icc.tif", 3},      {"1-darktable-4.2-exif-icc.tif", 1},
      {"2-darktable-4.2-exif-icc.tif", 2},  {"3-darktable-4.2-exif-icc.tif", 3},
      {"strings_iptc_photoshop.tif", 1, true, false}, {"exif_gps_interop.tif", 1},
      {"sub_pictures.tif", 1},              {"large_profile.tif", 1},
      {"faulting_second_page.tif", 1, false},
      {"odd_typed_intel.tif", 1},           {"odd_typed_motorola.tif", 3},
      {"odd_typed_big.tif", 1, false},  // nor a BigTIFF of Motorola's order
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path path = dir_.path() / c.file;
    const fs::path original = dir_.path() / (std::string("original-") + c.file);
    fs::copy_file(path, original);
    ImageFailure atClick = ImageFailure::kNone;
    const ImageFailure turned = TurnAsTheViewerDoes(path, &atClick, c.quarters);
    EXPECT_EQ(turned, ImageFailure::kNone);
    EXPECT_EQ(atClick, ImageFailure::kNone);
    if (turned != ImageFailure::kNone) continue;
    const std::string quarters = " " + std::to_string(c.quarters);
    EXPECT_TRUE(Shell(std::string(kPython) + " " + Quoted(dir_.path() / "entry_judge.py") + " " + Quoted(original) +
                      " " + Quoted(path) + quarters));
    if (c.pilReads) {
      EXPECT_TRUE(Shell(std::string(kPython) + " " + Quoted(dir_.path() / "judge.py") + " " + Quoted(original) + " " +
                        Quoted(path) + (c.magickReads ? " 0" : " -1") + quarters));
    }
  }
}

// A JPEG-coded TIFF (ImageMagick's, YCbCr) is written as LZW of the
// samples libtiff decodes, RGB, so each turn loses nothing more; its other
// tags stay (PIL reads the pixels, the compression and the camera's make).
TEST_F(TurnWriteBackTest, AJpegCodedTiffIsTurnedAsLzwOfItsDecodedSamples) {
  if (lumo::test::ToolMissing("exiftool")) {
    lumo::test::FailInCi("exiftool is missing");
    GTEST_SKIP() << "exiftool is missing";
  }
  const fs::path path = dir_.path() / "jpeg_coded.tif";
  ASSERT_TRUE(Shell("cd " + Quoted(dir_.path()) + " && convert -size 40x24 gradient:red-blue -compress JPEG " +
                    "jpeg_coded.tif && exiftool -q -overwrite_original -Make=Lumo jpeg_coded.tif"));
  const fs::path original = dir_.path() / "original-jpeg_coded.tif";
  fs::copy_file(path, original);
  ImageFailure atClick = ImageFailure::kNone;
  ASSERT_EQ(TurnAsTheViewerDoes(path, &atClick), ImageFailure::kNone);
  EXPECT_EQ(atClick, ImageFailure::kNone);
  EXPECT_TRUE(Shell(std::string(kPython) + " -c \"import sys\nfrom PIL import Image\n" +
                    "a, b = Image.open(sys.argv[1]), Image.open(sys.argv[2])\n" +
                    "want = a.convert('RGB').transpose(Image.ROTATE_270)\n" +
                    "sys.exit(not (b.info.get('compression') == 'tiff_lzw' and b.mode == 'RGB' and " +
                    "b.getexif().get(0x010F) == 'Lumo' and list(b.getdata()) == list(want.getdata())))\" " +
                    Quoted(original) + " " + Quoted(path)));
}

}  // namespace
}  // namespace LM
