#!/usr/bin/env bash
# Pictures for the forms suite, made with ImageMagick: a plain JPEG, an icon with a
# transparent right half, and a JPEG cut short.
set -euo pipefail
mkdir -p forms
convert -size 40x20 xc:'rgb(200,30,40)' -quality 95 forms/red40x20.jpg
convert -size 32x32 xc:none -fill 'rgb(0,0,255)' -draw 'rectangle 0,0 15,31' forms/halfblue.ico
head -c 120 forms/red40x20.jpg > forms/cut.jpg
