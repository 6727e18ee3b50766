#!/bin/sh
# Writes the editors' files of the picture tables (independent_reader_test.cpp)
# from source.png, as a user of each editor exports them: GIMP 2.10 and
# darktable 4.2 (Debian 12's). Committed with their output so that the
# tests need no editor; run again only to add a file.
#
# source.png (16 x 16): red, green (half transparent), blue and yellow
# quadrants, a quarter-covered strip at the bottom left, a clear corner at the
# bottom right.
set -eu
cd "$(dirname "$0")"

gimp -i -b '
(define (load) (car (gimp-file-load RUN-NONINTERACTIVE "source.png" "source.png")))
(define (drawable image) (car (gimp-image-get-active-drawable image)))
; GIMP numbers its BMP formats 0 RGB565, 1 RGBA5551, 2 RGB555, 3 RGB888,
; 4 RGBA8888, 5 RGBX8888; "write colour space" 0 gives the 124-byte header,
; 1 (leave it out) the 56-byte one.
(define (bmp out header format)
  (let ((image (load)))
    (file-bmp-save2 RUN-NONINTERACTIVE image (drawable image) out out 0 (if (= header 56) 1 0) format)))
; Its DDS "custom pixel format" numbers go to its full table: 3 is BGR8 (24
; bits, red in the low byte), 4 ABGR8 (32 bits, red in the low byte).
(define (dds out compression format grey)
  (let ((image (load)))
    (if (= grey 1) (gimp-image-convert-grayscale image))
    (file-dds-save RUN-NONINTERACTIVE image (drawable image) out out compression 0 0 format -1 0 0 0 0 2.2 0 0 0.5)))
(bmp "gimp-565-56.bmp" 56 0) (bmp "gimp-565-124.bmp" 124 0)
(bmp "gimp-5551-56.bmp" 56 1) (bmp "gimp-5551-124.bmp" 124 1)
(bmp "gimp-555-56.bmp" 56 2) (bmp "gimp-555-124.bmp" 124 2)
(bmp "gimp-888-56.bmp" 56 3) (bmp "gimp-888-124.bmp" 124 3)
(bmp "gimp-8888-56.bmp" 56 4) (bmp "gimp-8888-124.bmp" 124 4)
(bmp "gimp-x888-56.bmp" 56 5) (bmp "gimp-x888-124.bmp" 124 5)
(dds "gimp-l8a8.dds" 0 0 1)
(dds "gimp-bgr8.dds" 0 3 0)
(dds "gimp-abgr8.dds" 0 4 0)
(dds "gimp-bc4.dds" 5 0 0)
(dds "gimp-bc5.dds" 6 0 0)
(let ((image (load)))
  (file-psd-save RUN-NONINTERACTIVE image (drawable image) "gimp-alpha.psd" "gimp-alpha.psd" 0 0))
(let ((image (load)))
  (gimp-image-flatten image)
  (gimp-image-convert-indexed image CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE 255 FALSE FALSE "")
  (file-psd-save RUN-NONINTERACTIVE image (drawable image) "gimp-indexed.psd" "gimp-indexed.psd" 0 0))
(let ((image (load)))
  (gimp-image-flatten image)
  (gimp-image-convert-precision image PRECISION-U16-GAMMA)
  (file-ppm-save RUN-NONINTERACTIVE image (drawable image) "gimp-plain16.ppm" "gimp-plain16.ppm" 0))
(gimp-quit 0)'

# darktable's JPEG 2000 of 12 bits, as a code stream and in its box
# container; its encoder needs a picture larger than its six resolution
# levels, so the source is taken at 64 x 64 (without its alpha, which
# darktable does not export).
config=$(mktemp -d)
trap 'rm -rf "$config" source64.png' EXIT
/usr/bin/python3 -c 'from PIL import Image; Image.open("source.png").convert("RGB").resize((64, 64), Image.NEAREST).save("source64.png")'
for container in 0 1; do
  darktable-cli source64.png darktable-12 --out-ext j2k --core --configdir "$config" \
    --conf plugins/imageio/format/j2k/bpp=12 --conf plugins/imageio/format/j2k/format=$container
done
