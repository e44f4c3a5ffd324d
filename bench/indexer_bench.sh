#!/usr/bin/env bash
# Index builder benchmark: builds a corpus of Traditional Chinese man pages (as UTF-8
# text and as Big5 text) and the English HTML of the Python documentation, indexes it
# with our `indexer` (release build), with Xapian's omindex (CJK n-grams on) and with
# recollindex, and prints throughput, peak memory and index size of each. The small runs
# (ours and omindex on the same UTF-8 documents, ours on the whole corpus) take turns
# round by round after a warm-up round (bench/interleave.py) and the medians are shown.
# The large runs index the whole corpus copied N times (hard links), the same documents
# for all three indexers, taking turns round by round (no warm-up round: the copies share
# the files just read), to show how each grows and that our peak memory stays bounded.
#
#   bench/indexer_bench.sh [--scale N] [--rounds N] [--large-rounds N] [--build-dir DIR]
#                          [--keep]
#
#   --scale N         copies of the corpus in the large runs (default 16, about 1 GB;
#                     0 skips the large runs)
#   --rounds N        timed rounds of the small runs after the warm-up round (default 3)
#   --large-rounds N  rounds of the large runs (default 2)
#   --build-dir DIR   release build tree to use or make (default <repo>/build-bench)
#   --keep            keep the work folder (corpus and indexes) for a look afterwards
#
# Installs what it needs first (scripts/setup bench: scripts/packages/optional/bench.txt).
# Everything happens in a temporary folder that is removed at the end. Not a test.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
scale=16
rounds=3
large_rounds=2
build_dir="$repo/build-bench"
keep=0
while (($#)); do
  case "$1" in
    --scale) scale=${2:?--scale needs a number}; shift 2 ;;
    --scale=*) scale=${1#*=}; shift ;;
    --large-rounds) large_rounds=${2:?--large-rounds needs a number}; shift 2 ;;
    --rounds) rounds=${2:?--rounds needs a number}; shift 2 ;;
    --rounds=*) rounds=${1#*=}; shift ;;
    --build-dir) build_dir=${2:?--build-dir needs a folder}; shift 2 ;;
    --build-dir=*) build_dir=${1#*=}; shift ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "indexer_bench: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ "$scale" =~ ^[0-9]+$ ]] || { echo "indexer_bench: --scale takes a whole number" >&2; exit 2; }
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || { echo "indexer_bench: --rounds takes a number from 1" >&2; exit 2; }
[[ "$large_rounds" =~ ^[1-9][0-9]*$ ]] || { echo "indexer_bench: --large-rounds takes a number from 1" >&2; exit 2; }

die() { echo "indexer_bench: $*" >&2; exit 1; }
. "$repo/bench/release_build.sh"
"$repo/scripts/setup" bench
for tool in groff iconv omindex recollindex /usr/bin/time cmake python3; do
  command -v "$tool" >/dev/null || die "$tool is missing; run scripts/setup bench"
done
man_root=/usr/share/man/zh_TW
html_root=/usr/share/doc/python3.11/html
[ -d "$man_root" ] || die "$man_root is missing (package manpages-zh); run scripts/setup bench"
[ -d "$html_root" ] || die "$html_root is missing (package python3.11-doc); run scripts/setup bench"

# ---- release build ------------------------------------------------------------------------
echo "== building the release indexer in $build_dir"
release_tree
grep -q '^QM_SANITIZE:BOOL=ON$' "$build_dir/CMakeCache.txt" &&
  die "$build_dir is built with sanitizers; give a plain release tree"
release_build "$(nproc)" indexer

# ---- work folder --------------------------------------------------------------------------
work=$(mktemp -d "${TMPDIR:-/tmp}/qm-indexer-bench-XXXXXX")
cleanup() {
  if ((keep)); then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

corpus=$work/corpus
mkdir -p "$corpus/utf8/zh" "$corpus/utf8/en" "$corpus/big5/zh"

# ---- corpus: man pages as text, UTF-8 and Big5 -------------------------------------------
echo "== building the corpus"
render_page() {  # <source .gz> <corpus folder>
  local src=$1 out=$2 rel name text
  rel=${src#"$man_root"/}
  name=${rel%.gz}.txt
  # Pages that only include another page (".so") are left out: their target is indexed.
  if zcat "$src" | grep -v '^\.\\"' | head -1 | grep -q '^\.so '; then return 0; fi
  text=$(zcat "$src" | groff -k -mandoc -Tutf8 -P-cbou -rLL=78n 2>/dev/null) || return 0
  [ -n "$text" ] || return 0
  printf '%s\n' "$text" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1 || return 0
  mkdir -p "$out/utf8/zh/$(dirname "$rel")" "$out/big5/zh/$(dirname "$rel")"
  printf '%s\n' "$text" >"$out/utf8/zh/$name"
  printf '%s\n' "$text" | iconv -f UTF-8 -t CP950 -c >"$out/big5/zh/$name" 2>/dev/null || true
}
export -f render_page
export man_root
find "$man_root" -type f -name '*.gz' -print0 |
  xargs -0 -P "$(nproc)" -I{} bash -c 'render_page "$1" "$2"' _ {} "$corpus"

# ---- corpus: English HTML (only the pages; no scripts, style sheets or sources) -----------
(cd "$html_root" && find . -type f -name '*.html' -exec cp --parents -t "$corpus/utf8/en" {} +)

bytes_of() { find "$@" -type f -printf '%s\n' | awk '{s += $1} END {printf "%d", s}'; }
files_of() { find "$@" -type f | wc -l; }
mb() { awk -v b="$1" 'BEGIN {printf "%.1f", b / 1e6}'; }

# ---- our indexer: a program folder of its own --------------------------------------------
prog=$work/program
mkdir -p "$prog"
cp "$build_dir/dist/indexer" "$prog/"
{
  echo "[VESPRIN]"
  echo "[INDEX]"
  echo "1=1"; echo "2=1"; echo "3=1"
  echo "[DB-1]"; echo "HtmlDir=$corpus/utf8"; echo "WorkDir=$work/qm-utf8"
  echo "LocalFileType=txt,html"
  echo "[DB-2]"; echo "HtmlDir=$corpus"; echo "WorkDir=$work/qm-all"
  echo "LocalFileType=txt,html"
  echo "[DB-3]"; echo "HtmlDir=$work/scaled"; echo "WorkDir=$work/qm-scaled"
  echo "LocalFileType=txt,html"
} >"$prog/vesprin.ini"

# Results, one line each: label docs bytes wall rss_kb cpu index_bytes
results=()

# The indexer's last line in a log file (it writes plain lines into a file): "<N> documents
# indexed, <M> skipped in <T> s". Prints N; fails when the build did not end so.
qm_indexed() {  # <log>
  local last
  last=$(tail -n 1 "$1")
  [[ $last =~ ^([0-9]+)\ documents\ indexed ]] || { tail -n 5 "$1" >&2; return 1; }
  echo "${BASH_REMATCH[1]}"
}
# omindex -v writes "... added" for each document it adds.
omindex_added() { grep -c ' \.\.\. added$' "$1" || true; }

qm_command() {  # <db id> <log>
  printf '%q -w0 -f10 -x%s >%q 2>&1' "$prog/indexer" "$1" "$2"
}
omindex_command() {  # <document folder> <database> <log>
  printf 'XAPIAN_CJK_NGRAM=1 omindex -v --overwrite --db %q --url / %q >%q 2>&1' "$2" "$1" "$3"
}

# ---- the small runs: interleaved, medians ---------------------------------------------------
echo "== corpus: $(files_of "$corpus/utf8/zh") man pages ($(mb "$(bytes_of "$corpus/utf8/zh")") MB UTF-8," \
     "$(mb "$(bytes_of "$corpus/big5/zh")") MB Big5), $(files_of "$corpus/utf8/en") HTML pages" \
     "($(mb "$(bytes_of "$corpus/utf8/en")") MB)"
small=$work/small.tsv
{
  printf 'qm-utf8\trm -rf %q; sync\t%s\n' "$work/qm-utf8" "$(qm_command 1 "$work/qm-utf8.log")"
  printf 'omindex-utf8\trm -rf %q; sync\t%s\n' "$work/xapian-utf8" \
    "$(omindex_command "$corpus/utf8" "$work/xapian-utf8" "$work/omindex-utf8.log")"
  printf 'qm-all\trm -rf %q; sync\t%s\n' "$work/qm-all" "$(qm_command 2 "$work/qm-all.log")"
} >"$small"
echo "== the small runs: a warm-up round and $rounds rounds, interleaved (UTF-8 documents for both; ours on the whole corpus too)"
python3 "$repo/bench/interleave.py" --rounds "$rounds" --ratio qm-utf8:omindex-utf8 "$small" | tee "$work/small.out"
# The last round's logs and indexes stand for all rounds: the same documents each time.
n_utf8=$(qm_indexed "$work/qm-utf8.log") || die "qm-utf8: the indexer did not end its build"
n_all=$(qm_indexed "$work/qm-all.log") || die "qm-all: the indexer did not end its build"
n_omindex=$(omindex_added "$work/omindex-utf8.log")
# A run's row of an interleaved table: median wall s, median CPU s, peak MB.
row_of() { awk -F'|' -v l="$2" '{gsub(/^ +| +$/, "", $2)} $2 == l {printf "%.2f %.2f %.1f\n", $4, $7, $8}' "$1"; }
interleaved_result() {  # <table> <label> <docs> <document folder> <index folder>
  local w c p
  read -r w c p < <(row_of "$1" "$2")
  results+=("$2 ${3:--} $(bytes_of "$4") $w $(awk -v p="$p" 'BEGIN {printf "%d", p * 1024}') $c $(du -sb "$5" | cut -f1)")
}
interleaved_result "$work/small.out" qm-utf8 "$n_utf8" "$corpus/utf8" "$work/qm-utf8"
interleaved_result "$work/small.out" omindex-utf8 "$n_omindex" "$corpus/utf8" "$work/xapian-utf8"
interleaved_result "$work/small.out" qm-all "$n_all" "$corpus" "$work/qm-all"

# ---- the large runs: interleaved, all three on the same documents -------------------------
# recollindex from a configuration of its own: the copies as its only top folder, at the
# normal scheduling priority (it lowers its own to nice 19 by default) and on one thread, as
# the other two work; no spelling dictionary afterwards.
recoll_command() {  # <configuration folder> <log>
  printf 'recollindex -c %q -z >%q 2>&1' "$1" "$2"
}
recoll_docs() {  # <configuration folder>: documents done, from its status file
  sed -n 's/^docsdone *= *\([0-9]*\).*/\1/p' "$1/idxstatus.txt" 2>/dev/null | tail -1
}
if ((scale > 0)); then
  mkdir -p "$work/scaled" "$work/recoll"
  for ((k = 1; k <= scale; ++k)); do cp -al "$corpus" "$work/scaled/copy-$(printf %03d "$k")"; done
  printf 'topdirs = %s\ndbdir = %s\nidxniceprio = 0\nthrQSizes = -1 -1 -1\nnoaspell = 1\nloglevel = 1\n' \
    "$work/scaled" "$work/recoll-db" >"$work/recoll/recoll.conf"
  large=$work/large.tsv
  {
    printf 'qm-x%s\trm -rf %q; sync\t%s\n' "$scale" "$work/qm-scaled" "$(qm_command 3 "$work/qm-scaled.log")"
    printf 'omindex-x%s\trm -rf %q; sync\t%s\n' "$scale" "$work/xapian-scaled" \
      "$(omindex_command "$work/scaled" "$work/xapian-scaled" "$work/omindex-scaled.log")"
    printf 'recollindex-x%s\trm -rf %q %q; sync\t%s\n' "$scale" "$work/recoll-db" "$work/recoll/idxstatus.txt" \
      "$(recoll_command "$work/recoll" "$work/recoll-scaled.log")"
  } >"$large"
  echo "== the large runs: the whole corpus $scale times, $large_rounds rounds, interleaved"
  python3 "$repo/bench/interleave.py" --warmup 0 --rounds "$large_rounds" --ratio "qm-x$scale:omindex-x$scale" \
    --ratio "qm-x$scale:recollindex-x$scale" "$large" | tee "$work/large.out"
  n=$(qm_indexed "$work/qm-scaled.log") || die "qm-x$scale: the indexer did not end its build"
  interleaved_result "$work/large.out" "qm-x$scale" "$n" "$work/scaled" "$work/qm-scaled"
  interleaved_result "$work/large.out" "omindex-x$scale" "$(omindex_added "$work/omindex-scaled.log")" \
    "$work/scaled" "$work/xapian-scaled"
  interleaved_result "$work/large.out" "recollindex-x$scale" "$(recoll_docs "$work/recoll")" \
    "$work/scaled" "$work/recoll-db"
  rm -rf "$work/qm-scaled" "$work/xapian-scaled" "$work/recoll-db"
fi

# ---- report -------------------------------------------------------------------------------
echo
echo "== results ($(nproc) CPUs, $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)" \
     "memory; MB = 10^6 bytes of input files; small runs: medians of $rounds rounds, peak of all;" \
     "large runs: medians of $large_rounds rounds)"
printf '%-16s %7s %9s %8s %8s %8s %10s %10s\n' run docs "input MB" "wall s" "MB/s" "CPU s" \
  "peak MB" "index MB"
declare -A speed rss
for line in "${results[@]}"; do
  read -r label docs bytes w k c size <<<"$line"
  speed[$label]=$(awk -v b="$bytes" -v w="$w" 'BEGIN {printf "%.2f", (w > 0 ? b / 1e6 / w : 0)}')
  rss[$label]=$(awk -v k="$k" 'BEGIN {printf "%.1f", k * 1024 / 1e6}')
  printf '%-16s %7s %9s %8s %8s %8s %10s %10s\n' "$label" "$docs" "$(mb "$bytes")" "$w" \
    "${speed[$label]}" "$c" "${rss[$label]}" "$(mb "$size")"
done

echo
ratio=$(awk -v a="${speed[qm-utf8]}" -v b="${speed[omindex-utf8]}" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')
mem_ratio=$(awk -v a="${rss[qm-utf8]}" -v b="${rss[omindex-utf8]}" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')
echo "throughput qm / omindex (same UTF-8 documents): ${ratio}x"
echo "peak memory qm / omindex:                       ${mem_ratio}x"
peak=0
for label in "${!rss[@]}"; do
  [[ $label == qm-* ]] || continue
  peak=$(awk -v a="$peak" -v b="${rss[$label]}" 'BEGIN {print ((b > a) ? b : a)}')
done
speed_ok=$(awk -v r="$ratio" 'BEGIN {print ((r >= 2) ? "yes" : "NO")}')
mem_ok=$(awk -v p="$peak" 'BEGIN {print ((p < 300) ? "yes" : "NO")}')
echo "goal: at least 2x omindex's throughput ... $speed_ok (${ratio}x)"
echo "goal: peak memory under 300 MB .......... $mem_ok (largest qm run: $peak MB)"
