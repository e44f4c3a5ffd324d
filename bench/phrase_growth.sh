#!/usr/bin/env bash
# How a phrase's cost grows with the lists of its common words: "zebra the quokka" (one
# hit) searched by the `searcher` program over folders of text files full of "the", one of
# them holding the phrase, at two sizes. Counts the instructions of one searcher process
# (callgrind; the machine's perf counters are often missing in virtual machines) and
# prints them with their ratio.
#
#   bench/phrase_growth.sh [--small N] [--large N] [--build-dir DIR] [--dist DIR] [--phrase TEXT]
#
#   --small N       files in the small folder (default 200)
#   --large N       files in the large folder (default 6000)
#   --build-dir DIR release build tree to use or make (default <repo>/build-release)
#   --dist DIR      an installed layout to count instead of building one (an older
#                   build's dist/, to compare before and after)
#   --phrase TEXT   the phrase searched (default "zebra the quokka")
#
# Installs what it needs (scripts/setup bench). Not a test.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
small=200 large=6000 phrase="zebra the quokka"
build_dir="$repo/build-release"
dist=
while (($#)); do
  case "$1" in
    --small) small=${2:?}; shift 2 ;;
    --large) large=${2:?}; shift 2 ;;
    --build-dir) build_dir=${2:?}; shift 2 ;;
    --phrase) phrase=${2:?}; shift 2 ;;
    --dist) dist=$(cd "${2:?}" && pwd); shift 2 ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "phrase_growth: unknown option $1" >&2; exit 2 ;;
  esac
done
for v in "$small" "$large"; do
  [[ "$v" =~ ^[1-9][0-9]*$ ]] || { echo "phrase_growth: numbers from 1 expected" >&2; exit 2; }
done
die() { echo "phrase_growth: $*" >&2; exit 1; }

"$repo/scripts/setup" bench
command -v valgrind >/dev/null || die "valgrind is missing; run scripts/setup bench"
if [ -z "$dist" ]; then
  if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DQM_SANITIZE=OFF >/dev/null
  fi
  grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build_dir/CMakeCache.txt" || die "$build_dir is not a Release tree"
  cmake --build "$build_dir" -j3 --target searcher indexer >/dev/null || die "the build failed"
  dist=$build_dir/dist
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/qm-phrase-growth-XXXXXX")
trap 'rm -rf "$work"' EXIT
site=$work/site
mkdir -p "$site"
for f in searcher indexer big5.dat big5.ref search_result.htm search_next.htm zero_hit.htm error.htm; do
  [ -e "$dist/$f" ] && cp -f "$dist/$f" "$site/"
done

# A file full of "the": 40 lines of a sentence with the word four times.
line="the cat sat on the mat and the dog ran to the door"
filler=$(for ((k = 0; k < 40; ++k)); do echo "$line"; done)
{
  echo "[VESPRIN]"; echo "Searcher=/cgi-bin/searcher"; echo "HomePage=/index.htm"; echo "SystemAdm=admin"
  echo "TmplFirstQuery=search_result.htm"; echo "TmplNextQuery=search_next.htm"
  echo "TmplZeroHit=zero_hit.htm"; echo "TmplError=error.htm"
  echo "[INDEX]"; echo "1=1"; echo "2=1"
  db=0
  for n in "$small" "$large"; do
    db=$((db + 1))
    echo "[DB-$db]"; echo "HtmlDir=$work/files-$n"; echo "WorkDir=$work/db-$n/"; echo "LocalFileType=txt"
    echo "HomeUrl=/docs/"; echo "Description=$n files"
  done
} >"$site/vesprin.ini"
db=0
for n in "$small" "$large"; do
  db=$((db + 1))
  mkdir -p "$work/files-$n"
  for ((k = 0; k < n; ++k)); do printf '%s\n' "$filler" >"$work/files-$n/f$k.txt"; done
  printf '%s\nthe %s of the mat\n%s\n' "$filler" "$phrase" "$filler" >"$work/files-$n/f$((n / 2)).txt"
  "$site/indexer" -w0 -f10 -x$db >"$work/index-$n.log" 2>&1 || { tail -5 "$work/index-$n.log" >&2; die "indexing failed"; }
done

query=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$phrase")
echo "\"$phrase\": instructions of one searcher process (callgrind); load $(cut -d' ' -f1-3 /proc/loadavg)"
declare -a counts
db=0
for n in "$small" "$large"; do
  db=$((db + 1))
  out=$(cd "$site" && REQUEST_METHOD=GET QUERY_STRING="s=$db&p=$query" \
        valgrind --tool=callgrind --callgrind-out-file=/dev/null ./searcher 2>&1 >"$work/page-$n.html" || true)
  ir=$(printf '%s\n' "$out" | sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' | tail -1)
  [ -n "$ir" ] || die "no instruction count from callgrind"
  hits=$(grep -o '<b>[0-9]*</b> hits\? for' "$work/page-$n.html" | grep -o '[0-9]*' | head -1 || true)
  counts+=("$ir")
  printf '%6d files: %12d instructions, %s hit(s)\n' "$n" "$ir" "${hits:-0}"
done
awk -v a="${counts[0]}" -v b="${counts[1]}" -v s="$small" -v l="$large" \
  'BEGIN {printf "ratio %d files / %d files: %.2f\n", l, s, b / a}'
