#!/usr/bin/env bash
# Remakes docs/kdx-design.png, the picture in README.md: kdx design on
# samples/barcodes.kfm (a copy; the sample stays as it is) with the code
# editor dialog open after choosing EAN 13. Runs offscreen; needs build/
# (bash scripts/setup.sh release) with Qt 6.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp samples/barcodes.kfm "$tmp/"
build/bin/kdx design "$tmp/barcodes.kfm" --select Article --verb "Edit Code Properties" \
  --type TE=400638133393 --choose "CTBox=EAN 13" --screenshot docs/kdx-design.png
echo "wrote docs/kdx-design.png"
