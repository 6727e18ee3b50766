#!/bin/sh
# Writes the TIFFs GIMP 2.10 and darktable 4.2 export of a small photograph
# (a 16x16 JPEG with a camera's EXIF and GPS tags), as users' files have
# them: a colour profile and an EXIF directory on one page, darktable's
# Rating (18246) and DateTimeOriginal (36867) among the page's own tags.
# Run by hand where both editors are installed (CI installs neither); the
# files it writes are committed beside it.
#   sh make_editor_tiffs.sh [FOLDER]
set -e
out=$(cd "${1:-.}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME="$work/home"
mkdir -p "$HOME"

convert -size 16x16 xc:'rgb(200,40,20)' -fill 'rgb(10,120,240)' -draw 'rectangle 0,0 7,3' photo.jpg
exiftool -q -overwrite_original -Make=LumoCam -Model='Test 1' -DateTimeOriginal='2024:05:06 07:08:09' \
  -ExposureTime=0.01 -GPSLatitude=48.1 -GPSLatitudeRef=N -GPSLongitude=11.5 -GPSLongitudeRef=E \
  -Orientation#=1 photo.jpg

# GIMP: opened and exported as it would be by hand, its metadata and
# built-in sRGB profile written as its preferences say by default.
cat > export.scm <<SCM
(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE "$work/photo.jpg" "$work/photo.jpg")))
       (layer (car (gimp-image-get-active-drawable image))))
  (gimp-file-save RUN-NONINTERACTIVE image layer "$work/gimp.tif" "$work/gimp.tif")
  (gimp-image-delete image))
(gimp-quit 0)
SCM
gimp-console-2.10 -i -b - < export.scm >/dev/null 2>&1
cp gimp.tif "$out/gimp-2.10-exif-icc.tif"

# darktable: its default TIFF export (deflate with a predictor, 8 bits).
mkdir -p dtconf
darktable-cli photo.jpg darktable.tif --core --configdir "$work/dtconf" --library :memory: >/dev/null 2>&1
cp darktable.tif "$out/darktable-4.2-exif-icc.tif"
