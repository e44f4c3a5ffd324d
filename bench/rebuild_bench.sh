#!/usr/bin/env bash
# Rebuild benchmark: what a rebuild costs after one file changed, in a folder of office
# and PDF documents, for our `indexer` (which converts again only the documents whose
# files changed) against omindex's and recollindex's updates of their own databases.
#
# The folder: LibreOffice's DOCX, DOC, RTF and PDF of system texts (man pages of
# manpages-zh, pages of python3.11-doc), XLSX of tables of them, and one plain text file;
# N copies of it (hard links) with --scale N. Each indexer first builds its database from
# nothing, then the text file is changed (one line appended) and each updates: ours
# rebuilds (`indexer -x1`), omindex runs again without --overwrite, recollindex without -z.
# Then the same with one DOCX changed (another DOCX copied over it). Ours is also timed
# with nothing changed and with -reconvert (every document converted again), and for each
# of its builds the part spent writing the index (from its "Writing the index files"
# progress line to its end) is shown. Each figure is one run.
#
#   bench/rebuild_bench.sh [--texts N] [--scale N] [--build-dir DIR] [--keep]
#
#   --texts N       system texts made into documents (default 30: 120 documents, and 10
#                   tables)
#   --scale N       copies of the folder (default 1)
#   --build-dir DIR release build tree to use or make (default <repo>/build-bench)
#   --keep          keep the work folder
#
# Installs what it needs first (scripts/setup bench). Not a test.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
texts=30 scale=1 keep=0
build_dir="$repo/build-bench"
while (($#)); do
  case "$1" in
    --texts) texts=${2:?}; shift 2 ;;
    --scale) scale=${2:?}; shift 2 ;;
    --build-dir) build_dir=${2:?}; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "rebuild_bench: unknown option $1" >&2; exit 2 ;;
  esac
done
for v in "$texts" "$scale"; do
  [[ "$v" =~ ^[1-9][0-9]*$ ]] || { echo "rebuild_bench: numbers from 1 expected" >&2; exit 2; }
done
die() { echo "rebuild_bench: $*" >&2; exit 1; }
. "$repo/bench/release_build.sh"
"$repo/scripts/setup" bench
for tool in libreoffice omindex recollindex python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || die "$tool is missing; run scripts/setup bench"
done
echo "== building the release indexer and its converters in $build_dir"
release_tree
release_build 3 indexer kvx
dist=$build_dir/dist

work=$(mktemp -d "${TMPDIR:-/tmp}/qm-rebuild-bench-XXXXXX")
cleanup() { if ((keep)); then echo "work folder kept: $work"; else rm -rf "$work"; fi; }
trap cleanup EXIT
trap 'exit 130' INT TERM
. "$repo/bench/system_docs.sh"

echo "== making the documents with LibreOffice"
system_texts "$work/texts" "$texts"
one=$work/one
lo_convert docx "$one" "$work"/texts/*.txt
lo_convert doc "$one" "$work"/texts/*.txt
lo_convert rtf "$one" "$work"/texts/*.txt
lo_convert pdf "$one" "$work"/texts/*.txt
system_sheets "$work/sheets" "$(( (texts + 2) / 3 ))"
lo_convert xlsx "$one" "$work"/sheets/*.csv
cp "$(ls "$work"/texts/*.txt | head -1)" "$one/notes.txt"
docs=$work/docs
mkdir -p "$docs"
for ((k = 1; k <= scale; ++k)); do cp -al "$one" "$docs/copy-$k"; done
# The files changed later are copies of their own, not links shared by every copy.
for f in "$docs/copy-1/notes.txt" "$(ls "$docs"/copy-1/*.docx | head -1)"; do cp --remove-destination "$(readlink -f "$f")" "$f.new"; mv "$f.new" "$f"; done
echo "   $(find "$docs" -type f | wc -l) files ($(du -shL "$docs" | cut -f1)):" \
  "$(find "$docs" -type f | sed 's/.*\.//' | sort | uniq -c | awk '{printf "%s%d %s", s, $1, $2; s=", "}')"

prog=$work/program
mkdir -p "$prog"
cp -a "$dist"/. "$prog/"  # the indexer with the framework's converter and libraries beside it
printf '[VESPRIN]\n[INDEX]\n1=1\n[DB-1]\nHtmlDir=%s\nWorkDir=%s\nLocalFileType=txt,doc,docx,rtf,pdf,xlsx\n' \
  "$docs" "$work/qm/" >"$prog/vesprin.ini"
mkdir -p "$work/recoll"
printf 'topdirs = %s\ndbdir = %s\nidxniceprio = 0\nthrQSizes = -1 -1 -1\nnoaspell = 1\nloglevel = 1\n' \
  "$docs" "$work/recoll-db" >"$work/recoll/recoll.conf"

# timed LABEL COMMAND...: one run; its wall seconds into the global wall, shown.
timed() {
  local label=$1 start end
  shift
  sync
  start=$(date +%s.%N)
  "$@" >"$work/$label.log" 2>&1 || { tail -5 "$work/$label.log" >&2; die "$label failed"; }
  end=$(date +%s.%N)
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}')
  printf '  %-44s %8.3f s\n' "$label" "$wall"
}
# Our indexer through a pipe, where it writes the job queue's progress lines (each ended
# by CR): the time from its "Writing the index files" line to its end is the part spent
# writing the index, noted in $work/writing.
cat >"$work/qm_timed.py" <<'PY'
import subprocess, sys, time
start = time.perf_counter()
p = subprocess.Popen(sys.argv[2:], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
writing, log = None, []
buf = b""
while True:
    chunk = p.stdout.read1(65536)
    if not chunk:
        break
    buf += chunk
    *lines, buf = buf.split(b"\r")
    for line in lines:
        log.append(line)
        if writing is None and b"Writing the index files" in line:
            writing = time.perf_counter()
code = p.wait()
end = time.perf_counter()
open(sys.argv[1], "w").write("%.3f\n" % (end - writing if writing else 0))
sys.stdout.buffer.write(b"\n".join(log) + b"\n")
sys.exit(code)
PY
qm() { python3 "$work/qm_timed.py" "$work/writing" "$prog/indexer" -w0 -f10 -x1 "$@"; }
omindex_update() { XAPIAN_CJK_NGRAM=1 omindex "$@" --db "$work/xapian" --url / "$docs"; }
recoll_update() { recollindex -c "$work/recoll" "$@"; }
writing() { printf '  %-44s %8.3f s\n' "  of which writing the index" "$(cat "$work/writing")"; }

echo "== one run each; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "full builds from nothing:"
timed "qm full build" qm; full_qm=$wall; writing
timed "omindex full build" omindex_update --overwrite; full_om=$wall
timed "recollindex full build" recoll_update -z; full_rc=$wall
echo "  ours: $(grep 'documents indexed' "$work/qm full build.log" | tail -1 | sed 's/^1 //')"

echo "after one changed text file:"
echo "appended line" >>"$docs/copy-1/notes.txt"
timed "qm rebuild, one .txt changed" qm; txt_qm=$wall; writing
timed "omindex update, one .txt changed" omindex_update; txt_om=$wall
timed "recollindex update, one .txt changed" recoll_update; txt_rc=$wall

echo "after one changed DOCX:"
changed=$(ls "$docs"/copy-1/*.docx | head -1)
cp --remove-destination "$(ls "$docs"/copy-1/*.docx | sed -n 2p)" "$changed"
timed "qm rebuild, one .docx changed" qm; docx_qm=$wall; writing
timed "omindex update, one .docx changed" omindex_update; docx_om=$wall
timed "recollindex update, one .docx changed" recoll_update; docx_rc=$wall

echo "ours, nothing changed, then every document converted again:"
timed "qm rebuild, nothing changed" qm; none_qm=$wall; writing
timed "qm rebuild -reconvert" qm -reconvert; re_qm=$wall; writing
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

echo
awk -v f="$full_qm" -v t="$txt_qm" -v d="$docx_qm" -v n="$none_qm" -v r="$re_qm" 'BEGIN {
  printf "ours: rebuild after one changed .txt %.2f of the full build, after one changed .docx %.2f;", t / f, d / f
  printf " nothing changed %.2f; -reconvert %.2f\n", n / f, r / f }'
awk -v q="$txt_qm" -v o="$txt_om" -v r="$txt_rc" 'BEGIN {
  printf "one changed .txt: ours %.3f s, omindex %.3f s, recollindex %.3f s\n", q, o, r }'
awk -v q="$docx_qm" -v o="$docx_om" -v r="$docx_rc" 'BEGIN {
  printf "one changed .docx: ours %.3f s, omindex %.3f s, recollindex %.3f s\n", q, o, r }'
awk -v q="$full_qm" -v o="$full_om" -v r="$full_rc" 'BEGIN {
  printf "full builds: ours %.3f s, omindex %.3f s, recollindex %.3f s\n", q, o, r }'
awk -v t="$txt_qm" -v f="$full_qm" 'BEGIN {
  printf "goal: a rebuild after one changed file at most 0.3 of the full build ... %s (%.2f)\n", (t / f <= 0.3 ? "yes" : "NO"), t / f }'
