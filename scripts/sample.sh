#!/usr/bin/env bash
# Builds the project, then draws into out/:
#   sheet.png, sheet.pdf   a sample of every implemented symbology
#   labels.db              the sample database, built from samples/labels.sql
#   labels/N-EAN.png       one EAN-13 label per product, data from the database
#   labels.pdf             the part numbers (Code 39) printed, one page each
#   report.pdf, report-N.png  the label report of samples/labels.kfm, and its
#                          preview pages
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# The program only: the samples need neither the tests nor the packages.
bash scripts/setup.sh release kdx
kdx=build/bin/kdx
"$kdx" sheet -o out

# The database is rebuilt from its SQL script on every run.
rm -f out/labels.db
sqlite3 out/labels.db < samples/labels.sql
echo "wrote out/labels.db (from samples/labels.sql)"

rm -rf out/labels
"$kdx" render -s EAN_13 --density Medium --jobs 0 \
  --db out/labels.db --sql "SELECT ean FROM products ORDER BY id" --field ean \
  -o "out/labels/{recno}-{field}.png"
echo "wrote out/labels/*.png ($(find out/labels -name '*.png' | wc -l) labels)"

"$kdx" print -s Code_39 --quality 600 --at 600,600 -v \
  --db out/labels.db --sql "SELECT part FROM products ORDER BY id" --field part \
  -o out/labels.pdf

"$kdx" report samples/labels.kfm --db out/labels.db -o out/report.pdf \
  --preview 'out/report-{page}.png' -v
