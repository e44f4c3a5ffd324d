#!/bin/sh
# Makes the small Word and Excel cases from their sources with LibreOffice (run by hand
# once; CI uses the files made): a one-word .doc, a short .doc with a link and a manual
# line break, a short .doc whose two tables hold pictures, a long .doc with a link, line
# breaks, two tables with pictures, an .xls of formulas whose results are a number, a
# text, a boolean and an error, and an .xls of text cells in formats with a text section.
set -e
cd "$(dirname "$0")"
soffice --headless --convert-to 'doc:MS Word 97' one-word.html link.html picture-tables.html line-break.html >/dev/null
soffice --headless --convert-to xls formulas.fods text-sections.fods >/dev/null
