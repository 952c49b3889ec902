#!/usr/bin/env bash
# Remakes the pictures of kdx design in README.md: docs/kdx-design.png,
# samples/barcodes.kfm (a copy; the sample stays as it is) with the code
# editor dialog open after choosing EAN 13; docs/kdx-design-labels.png, a new
# report for a sheet of 3 x 7 labels previewed over 21 sample records;
# docs/kdx-design-preview.png, the
# preview of samples/labels.kfm over the sample database (sqlite3 makes it
# from samples/labels.sql). Runs offscreen; needs build/ (bash
# scripts/setup.sh release) with Qt 6.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp samples/barcodes.kfm "$tmp/"
build/bin/kdx design "$tmp/barcodes.kfm" --select Article --verb "Edit Code Properties" \
  --type TE=400638133393 --choose "CTBox=EAN 13" --screenshot docs/kdx-design.png
# These two run in the copy's directory, so that the window's title names the form alone.
here=$(pwd)
cp samples/labels.kfm "$tmp/"
sqlite3 "$tmp/labels.db" < samples/labels.sql
(cd "$tmp" && "$here/build/bin/kdx" design --new a4-3x7 shelf.kfm --preview "page{page}.png" --records 21 \
  --screenshot "$here/docs/kdx-design-labels.png")
(cd "$tmp" && "$here/build/bin/kdx" design labels.kfm --preview "page{page}.png" \
  --screenshot "$here/docs/kdx-design-preview.png")
echo "wrote docs/kdx-design.png docs/kdx-design-labels.png docs/kdx-design-preview.png"
