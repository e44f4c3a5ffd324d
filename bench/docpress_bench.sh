#!/usr/bin/env bash
# docpress benchmark: the converter that the mail gateway starts once per attachment,
# against converters nobody here wrote, on the same documents.
#
# The documents: the office fixtures of the framework's tests (RTF, PDF, DOCX, ODT, XLSX,
# ODS, DOC, XLS, PPT) N times; DOC, DOCX, ODT, RTF and PDF that LibreOffice makes from
# system texts (man pages of manpages-zh, pages of python3.11-doc); XLS, XLSX and ODS from
# tables of those texts; and the PDFs shipped under /usr/share/doc.
#
# The runs, interleaved round by round after a warm-up round (bench/interleave.py: median,
# lowest and highest wall time, CPU time, peak memory, the load before and after):
#   docpress            every document, one process per document (as the gateway runs it)
#   libreoffice         every document, `libreoffice --headless --convert-to html`, one
#                       process for the set (its start paid once)
#   bare start          /bin/true once per document, from the same loop as docpress
#   docpress / pdftohtml, PDF    the PDFs, one process per document each
#   docpress / unrtf, RTF        the RTFs, one process per document each (unrtf with
#                                --nopict: docpress writes no pictures either)
# Every per-document run is the same loop (a subshell, cd and exec per document) into
# folders made before the clock starts. Rates count the pages each side really wrote.
#
# Then the fixed cost of one run, as single runs paired round by round: docpress on an
# empty text against /bin/true started the same way in the same round (goal: at most 1.5
# times), and on a tiny RTF (the fixtures' sample.rtf, 1 KB) against `unrtf --html
# --nopict` (goal: no slower); perf
# stat's task-clock and page faults of each single process over interleaved rounds,
# callgrind's instruction counts, and the dynamic loader's own figures.
#
#   bench/docpress_bench.sh [--copies N] [--rounds N] [--start-rounds N] [--build-dir DIR]
#                           [--dist DIR] [--keep]
#
#   --copies N        copies of each fixture (default 10)
#   --rounds N        timed rounds of the documents after the warm-up round (default 3)
#   --start-rounds N  timed rounds of single runs for the fixed cost after the warm-up
#                     round (default 300)
#   --build-dir DIR   release build tree to use or make (default <repo>/build-bench)
#   --dist DIR        an installed layout to time instead of building one (a copy of an
#                     older build's dist/, to compare before and after with one script)
#   --keep            keep the work folder for a look afterwards
#
# Installs what it needs first (scripts/setup bench). Everything happens in a temporary
# folder that is removed at the end. Not a test.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
copies=10
rounds=3
start_rounds=300
build_dir="$repo/build-bench"
keep=0
dist=
while (($#)); do
  case "$1" in
    --copies) copies=${2:?--copies needs a number}; shift 2 ;;
    --rounds) rounds=${2:?--rounds needs a number}; shift 2 ;;
    --start-rounds) start_rounds=${2:?--start-rounds needs a number}; shift 2 ;;
    --build-dir) build_dir=${2:?--build-dir needs a folder}; shift 2 ;;
    --dist) dist=$(cd "${2:?--dist needs a folder}" && pwd); shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,40p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "docpress_bench: unknown argument $1" >&2; exit 2 ;;
  esac
done
build_dir=$(realpath -m "$build_dir")  # the runs start docpress from other folders
for n in "$copies" "$rounds" "$start_rounds"; do
  [[ "$n" =~ ^[1-9][0-9]*$ ]] || { echo "docpress_bench: counts are numbers from 1" >&2; exit 2; }
done

die() { echo "docpress_bench: $*" >&2; exit 1; }
. "$repo/bench/release_build.sh"
"$repo/scripts/setup" bench
for tool in libreoffice pdftohtml unrtf python3; do
  command -v "$tool" >/dev/null || die "$tool is not installed; run scripts/setup bench"
done
if [[ -z $dist ]]; then
  release_tree
  release_build "$(nproc)" docpress pagecast kvx
  dist="$build_dir/dist"
fi
[ -x "$dist/docpress" ] || die "no docpress in $dist"

work=$(mktemp -d "${TMPDIR:-/tmp}/docpress-bench.XXXXXX")
cleanup() { if ((keep)); then echo "work folder: $work"; else rm -rf "$work"; fi; }
trap cleanup EXIT
trap 'exit 130' INT TERM
. "$repo/bench/system_docs.sh"
echo "docpress of $dist; $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"

# ---- the documents: fixtures, LibreOffice's own from system texts, shipped PDFs ---------
echo "== making the documents"
data="$repo/filters/framework/tests/data"
mkdir -p "$work/docs"
for f in office.rtf office.pdf office.docx office.odt office.xlsx office.ods office.doc office.xls office.ppt; do
  # Names differ before the extension: LibreOffice names its output after the base name.
  for ((i = 1; i <= copies; ++i)); do cp "$data/$f" "$work/docs/${i}_${f%.*}_${f##*.}.${f##*.}"; done
done
system_texts "$work/texts" 20
system_sheets "$work/sheets" 10
for format in doc docx odt rtf pdf; do
  lo_convert "$format" "$work/made-$format" "$work"/texts/*.txt
  for f in "$work/made-$format"/*; do cp "$f" "$work/docs/made_$(basename "${f%.*}")_$format.$format"; done
done
for format in xls xlsx ods; do
  lo_convert "$format" "$work/made-$format" "$work"/sheets/*.csv
  for f in "$work/made-$format"/*; do cp "$f" "$work/docs/made_$(basename "${f%.*}")_$format.$format"; done
done
while read -r pdf; do cp "$pdf" "$work/docs/shipped_$(basename "${pdf%.*}")_pdf.pdf"; done < <(shipped_pdfs)
find "$work/docs" -type f | sort >"$work/all.list"
grep '\.pdf$' "$work/all.list" >"$work/pdf.list" || true
grep '\.rtf$' "$work/all.list" >"$work/rtf.list" || true
count=$(wc -l <"$work/all.list")
count_pdf=$(wc -l <"$work/pdf.list")
count_rtf=$(wc -l <"$work/rtf.list")
echo "   $count documents: $(sed 's/.*\.//' "$work/all.list" | sort | uniq -c | awk '{printf "%s %s, ", $1, $2}')"

# ---- the runs ---------------------------------------------------------------------------
# One process per document of a list, each in a folder of its own (docpress writes
# Export.err in its working folder when a conversion fails): the same subshell, cd and
# exec for every tool, so the loops differ only by the program.
cat >"$work/each.run" <<'RUN'
# each.run LIST OUTDIR TOOL PROGRAM
n=0
while read -r f; do
  n=$((n + 1))
  case $3 in
    docpress|bare) (cd "$2/$n" && exec "$4" "$f" out.htm >/dev/null 2>&1) ;;
    pdftohtml) (cd "$2/$n" && exec "$4" -q -noframes -i "$f" out >/dev/null 2>&1) ;;
    unrtf) (cd "$2/$n" && exec "$4" --html --nopict "$f" >out.htm 2>/dev/null) ;;
  esac || true
done <"$1"
RUN
runs=$work/runs.tsv
: >"$runs"
add_each() {  # <label> <list> <out folder> <tool> <program>
  local n
  n=$(wc -l <"$2")
  printf '%s\trm -rf %q && mkdir -p $(seq -f %q 1 %d)\tbash %q %q %q %q %q\n' "$1" "$3" "$3/%g" "$n" \
    "$work/each.run" "$2" "$3" "$4" "$5" >>"$runs"
}
add_each docpress "$work/all.list" "$work/out-qm" docpress "$dist/docpress"
printf 'libreoffice\trm -rf %q && mkdir -p %q\tlibreoffice -env:UserInstallation=file://%q --headless --convert-to html --outdir %q %q/*\n' \
  "$work/out-lo" "$work/out-lo" "$work/lo-profile" "$work/out-lo" "$work/docs" >>"$runs"
add_each "bare start" "$work/all.list" "$work/out-bare" bare /bin/true
add_each "docpress, PDF" "$work/pdf.list" "$work/out-qm-pdf" docpress "$dist/docpress"
add_each "pdftohtml, PDF" "$work/pdf.list" "$work/out-pdftohtml" pdftohtml "$(command -v pdftohtml)"
add_each "docpress, RTF" "$work/rtf.list" "$work/out-qm-rtf" docpress "$dist/docpress"
add_each "unrtf, RTF" "$work/rtf.list" "$work/out-unrtf" unrtf "$(command -v unrtf)"
echo "== timing: a warm-up round and $rounds rounds, interleaved"
python3 "$repo/bench/interleave.py" --rounds "$rounds" --ratio docpress:libreoffice \
  --ratio "docpress, PDF:pdftohtml, PDF" --ratio "docpress, RTF:unrtf, RTF" "$runs"

# Pages written in the last round: a document is converted when its page is there and not
# empty (docpress's and unrtf's out.htm, pdftohtml's out.html, LibreOffice's <name>.html).
written() { find "$1" -name "$2" -size +0 | wc -l; }
written_qm=$(written "$work/out-qm" out.htm)
written_lo=$(find "$work/out-lo" -maxdepth 1 -name '*.htm*' -size +0 | wc -l)
written_qm_pdf=$(written "$work/out-qm-pdf" out.htm)
written_pdftohtml=$(written "$work/out-pdftohtml" out.html)
written_qm_rtf=$(written "$work/out-qm-rtf" out.htm)
written_unrtf=$(written "$work/out-unrtf" out.htm)
echo
echo "documents: $count; pages written: docpress $written_qm, libreoffice $written_lo"
for kind in rtf pdf docx odt xlsx ods doc xls ppt; do
  total=$(grep -c "\\.$kind\$" "$work/all.list" || true)
  qm=0 lo=0 n=0
  while read -r f; do
    n=$((n + 1))
    [[ $f == *.$kind ]] || continue
    [ -s "$work/out-qm/$n/out.htm" ] && qm=$((qm + 1))
    [ -s "$work/out-lo/$(basename "${f%.*}").html" ] && lo=$((lo + 1))
  done <"$work/all.list"
  printf '  %-5s %4d documents: docpress %4d pages, libreoffice %4d pages\n' "$kind" "$total" "$qm" "$lo"
done
echo "PDF: $count_pdf documents, pages written: docpress $written_qm_pdf, pdftohtml $written_pdftohtml"
echo "RTF: $count_rtf documents, pages written: docpress $written_qm_rtf, unrtf $written_unrtf"
# Rates over the median wall; "above the bare start" takes the loop's /bin/true per
# document (the bare start run's median over its documents) off both sides.
awk -F'\t' -v n="$count" -v np="$count_pdf" -v nr="$count_rtf" -v q="$written_qm" -v l="$written_lo" \
  -v qp="$written_qm_pdf" -v pp="$written_pdftohtml" -v qr="$written_qm_rtf" -v ur="$written_unrtf" '
  $1 == "median" { t[$2] = $3 }
  function pair(name, a, b, wa, wb, docs,   bare) {
    bare = t["bare start"] / n * docs
    printf "%s: docpress %.1f documents/s, %s %.1f; wall docpress / %s %.2f, above the bare start %.2f\n",
           name, wa / t[a], b, wb / t[b], b, t[a] / t[b], (t[a] - bare) / (t[b] - bare)
  }
  END {
    printf "documents/s, pages written over the median wall: docpress %.1f, libreoffice %.1f, ratio %.2f\n",
           q / t["docpress"], l / t["libreoffice"], (q / t["docpress"]) / (l / t["libreoffice"])
    printf "bare start: %.2f ms a document\n", t["bare start"] / n * 1000
    if (np > 0) pair("PDF", "docpress, PDF", "pdftohtml, PDF", qp, pp, np)
    if (nr > 0) pair("RTF", "docpress, RTF", "unrtf, RTF", qr, ur, nr)
  }' "$runs.medians"

# ---- the fixed cost of one run ---------------------------------------------------------
echo
echo "== fixed cost: $start_rounds rounds of single runs, paired by round: docpress on an empty text against /bin/true,"
echo "   docpress on a tiny RTF (sample.rtf, $(stat -c %s "$data/sample.rtf") bytes) against unrtf --html --nopict"
fixed=$work/fixed
mkdir -p "$fixed"
: >"$fixed/empty.txt"
cp "$data/sample.rtf" "$fixed/tiny.rtf"
# Every run writes a page of its own, a new file: rewriting one file (a shell's ">"
# truncating it) makes the file system flush the old data first, a cost of the loop, not
# of the converter.
# Single runs, each round one run of every command in turn (the order turning round by
# round), each program started directly (no shell), its output into a page of its own;
# the paired figures are of one round: a command's wall time over, and less, the bare start
# of the same round.
(cd "$fixed" && python3 - "$start_rounds" "$dist/docpress" "$(command -v unrtf)") <<'PY' | tee "$fixed/timing.txt"
import os, statistics, subprocess, sys, time
rounds, docpress, unrtf = int(sys.argv[1]), sys.argv[2], sys.argv[3]
labels = ["bare start", "docpress, empty text", "docpress, tiny RTF", "unrtf, tiny RTF"]
def command(k, page):
    return [["/bin/true", "empty.txt", page], [docpress, "empty.txt", page], [docpress, "tiny.rtf", page],
            [unrtf, "--html", "--nopict", "tiny.rtf"]][k]
os.makedirs("pages", exist_ok=True)
walls = {l: [] for l in labels}
load = lambda: " ".join(open("/proc/loadavg").read().split()[:3])
before = load()
for r in range(rounds + 1):  # round 0 warms the caches and is not counted
    for j in range(len(labels)):
        k = (j + r) % len(labels)
        page = "pages/%d-%d.htm" % (r, k)
        with open(page if k == 3 else os.devnull, "wb") as out:
            start = time.perf_counter()
            subprocess.run(command(k, page), stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL)
            wall = time.perf_counter() - start
        if r > 0:
            walls[labels[k]].append(wall * 1000)
print("%d rounds of single runs; load average before: %s, after: %s" % (rounds, before, load()))
print("| command | median ms | p10 | p90 | above the bare start, paired: median ms | over the bare start, paired |")
print("|---|---:|---:|---:|---:|---:|")
q = lambda v, p: sorted(v)[min(len(v) - 1, int(p * (len(v) - 1) + 0.5))]
bare = walls["bare start"]
for l in labels:
    w = walls[l]
    print("| %s | %.3f | %.3f | %.3f | %.3f | %.2f |" % (l, statistics.median(w), q(w, 0.1), q(w, 0.9),
          statistics.median(a - b for a, b in zip(w, bare)), statistics.median(a / b for a, b in zip(w, bare))))
def ratio(a, b):
    v = [x / y for x, y in zip(walls[a], walls[b])]
    print("wall %s / %s, paired by round: median %.3f (p10 %.3f, p90 %.3f)" % (a, b, statistics.median(v), q(v, 0.1), q(v, 0.9)))
ratio("docpress, empty text", "bare start")
ratio("docpress, tiny RTF", "unrtf, tiny RTF")
ratio("unrtf, tiny RTF", "bare start")
PY
empty_ratio=$(awk '/^wall docpress, empty text \/ bare start/ {print $(NF - 4)}' "$fixed/timing.txt")
tiny_ratio=$(awk '/^wall docpress, tiny RTF \/ unrtf/ {print $(NF - 4)}' "$fixed/timing.txt")

# One process each, as perf, callgrind and the loader see it.
commands=("/bin/true" "$dist/docpress $fixed/empty.txt $fixed/out.htm" "$dist/docpress $fixed/tiny.rtf $fixed/out.htm"
  "$(command -v unrtf) --html --nopict $fixed/tiny.rtf")
labels=("bare start" "docpress, empty text" "docpress, tiny RTF" "unrtf, tiny RTF")
if command -v perf >/dev/null && perf stat -e task-clock true >/dev/null 2>&1; then
  echo
  echo "perf stat, one process each: 9 rounds of 20 runs, in turn; medians of the rounds' means"
  (cd "$fixed" && python3 - 9 "${labels[@]}" -- "${commands[@]}") <<'PY'
import statistics, subprocess, sys
args = sys.argv[1:]
rounds, cut = int(args[0]), args.index("--")
labels, commands = args[1:cut], args[cut + 1:]
seen = {l: [] for l in labels}
for r in range(rounds):
    for k in range(len(labels)):
        i = (k + r) % len(labels)
        out = subprocess.run(["bash", "-c", "perf stat -r 20 -x, -e task-clock,page-faults -- %s 2>&1 >/dev/null"
                              % commands[i]], capture_output=True, text=True).stdout
        row = {}
        for line in out.splitlines():
            f = line.split(",")
            if len(f) > 3 and f[0]:
                row[f[2].split(":")[0]] = float(f[0])
        seen[labels[i]].append((row.get("task-clock", 0.0), row.get("page-faults", 0.0)))
print("load average after: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
base = seen[labels[0]]
for l in labels:
    tc = [t for t, _ in seen[l]]
    ratio = statistics.median(a[0] / b[0] for a, b in zip(seen[l], base) if b[0] > 0)
    print("  %-22s task-clock %.3f ms (lowest %.3f, highest %.3f), %.0f page faults; %.2f times the bare start" % (
        l, statistics.median(tc), min(tc), max(tc), statistics.median(p for _, p in seen[l]), ratio))
tiny = [a[0] / b[0] for a, b in zip(seen[labels[2]], seen[labels[3]]) if b[0] > 0]
print("  task-clock docpress / unrtf on the tiny RTF, paired by round: median %.2f" % statistics.median(tiny))
PY
fi
if command -v valgrind >/dev/null; then
  echo
  echo "instructions (callgrind), one process each:"
  for i in "${!commands[@]}"; do
    # docpress ends with 1 when it converted; the count is read whatever the exit code.
    # shellcheck disable=SC2086
    ir=$(cd "$fixed" && { valgrind --tool=callgrind --callgrind-out-file=/dev/null ${commands[$i]} 2>&1 >/dev/null || true; } |
      awk '/Collected :/ {print $NF}')
    printf '  %-22s %s\n' "${labels[$i]}" "$ir"
  done
fi
echo
echo "the dynamic loader (LD_DEBUG), one process each: relocations processed, of them relative;"
echo "libraries it initialised; files it tried that were not there"
for i in "${!commands[@]}"; do
  # shellcheck disable=SC2086
  report=$(cd "$fixed" && LD_DEBUG=statistics,libs ${commands[$i]} 2>&1 >/dev/null || true)
  awk -v label="${labels[$i]}" '
    /final number of relocations:/ { rel = $NF }
    /number of relative relocations:/ { relative += $NF }
    /calling init:/ { libs++ }
    /trying file=/ { sub(/.*trying file=/, ""); tried[$0] = 1 }
    END {
      missing = 0
      for (f in tried) if (system("test -e \"" f "\"") != 0) missing++
      printf "  %-22s %d relocations, %d relative; %d libraries; %d failed look-ups\n", label, rel, relative, libs, missing
    }' <<<"$report"
done
echo
echo "goals: docpress on an empty text at most 1.5 times a bare start ... $(awk -v r="$empty_ratio" \
  'BEGIN {print (r != "" && r <= 1.5) ? "yes" : "NO"}') ($empty_ratio, wall, paired)"
echo "       docpress on a tiny RTF no slower than unrtf .............. $(awk -v r="$tiny_ratio" \
  'BEGIN {print (r != "" && r <= 1.0) ? "yes" : "NO"}') ($tiny_ratio, wall, paired)"
