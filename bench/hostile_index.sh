#!/usr/bin/env bash
# Hostile database folders: what the searcher, marker and indexer do when the files of a
# database are not what they should be, and when builds meet. Prints the counts of each
# run (beside hostile_inputs.sh, which times the document readers):
#
#   fifo        a FIFO in place of each index file, of index.lock, of the replacement
#               marker and of the build lock; searcher and marker are run as a web server
#               runs them (5 s limit each), the indexer over the database. Counted: runs,
#               hung (killed at the limit), error pages, pages, crashes. A FIFO among the
#               documents is counted as skipped by the indexer.
#   unreadable  a document folder and folders below it that cannot be read, listed or
#               entered (the indexer runs as nobody when the script runs as root), and
#               read errors injected into the listing of either and into the lstat of a
#               document (testsupport/fs_faults.c, when the build tree has it): a top
#               folder must fail the build (exit 1) and keep the set byte for byte; a
#               subfolder must be passed over and named in the summary, a document named
#               in a "Skipped" line and counted.
#   not its own a CacheDir holding or inside the document or index folder, a second
#               database on the same index folder, and a link in place of index.build,
#               index.lock or index.replacing: the build must fail (exit 1) naming it,
#               keep the set byte for byte, and leave the documents and the file the link
#               leads to as they were.
#   concurrent  two indexers on one database, the second started while the first runs
#               (after documents were removed): without -wait it must be refused and the
#               first one's set stand; with -wait it must build after the first; after
#               the first is killed, the next build must take its lock over.
#
#   bench/hostile_index.sh [--dist DIR] [--build-dir DIR] [--rounds N]
#
#   --dist DIR        an installed layout to run (a copy of an older build's dist/)
#   --build-dir DIR   release build tree to use or make (default <repo>/build-bench)
#   --rounds N        rounds of the concurrent runs (default 10)
#
# Everything happens in a temporary folder that is removed at the end. Not a test: it
# exits 1 when a count shows a fault.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$repo/build-bench"
dist=
rounds=10
while (($#)); do
  case "$1" in
    --dist) dist=$(cd "${2:?--dist needs a folder}" && pwd); shift 2 ;;
    --build-dir) build_dir=${2:?--build-dir needs a folder}; shift 2 ;;
    --rounds) rounds=${2:?--rounds needs a number}; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
die() { echo "hostile_index: $*" >&2; exit 1; }
if [[ -z $dist ]]; then
  . "$repo/bench/release_build.sh"
  release_tree
  release_build "$(nproc)" indexer searcher marker searcher_templates langdata qm_fs_faults
  dist="$build_dir/dist"
fi
faults_lib=$(cd "$dist/.." && pwd)/tests/fs_faults.so
[[ -f $faults_lib ]] || faults_lib=

work=$(mktemp -d "${TMPDIR:-/tmp}/hostile-index.XXXXXX")
chmod 755 "$work"
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
faults=0
fault() { echo "FAULT: $*"; faults=$((faults + 1)); }

prog=$work/prog
mkdir -p "$prog" "$work/tools" "$work/docs" "$work/slow"
for f in searcher marker indexer big5.dat big5.ref search_result.htm search_next.htm zero_hit.htm error.htm; do
  ln -s "$dist/$f" "$prog/$f"
done
cp "$repo"/samples/*.txt "$repo"/samples/*.htm "$work/docs/"
cat >"$prog/vesprin.ini" <<EOF
[VESPRIN]
Searcher=/cgi-bin/searcher
HomePage=/index.htm
SystemAdm=admin@example.com
TmplFirstQuery=search_result.htm
TmplNextQuery=search_next.htm
TmplZeroHit=zero_hit.htm
TmplError=error.htm
[INDEX]
1=1
2=1
3=1
[DB-1]
HtmlDir=$work/docs/
WorkDir=$work/db/
HomeUrl=/docs/
Description=Samples
LocalFileType=txt,htm
[DB-2]
HtmlDir=$work/docs/
WorkDir=$work/fifo/
HomeUrl=/docs/
Description=Damaged samples
LocalFileType=txt,htm
[DB-3]
HtmlDir=$work/slow/
WorkDir=$work/slowdb/
HomeUrl=/slow/
Description=Slow documents
LocalFileType=doc
EOF
# A stand-in converter that takes its time, so that builds of DB-3 overlap.
printf '#!/bin/sh\nsleep 0.03\necho "converted $*"\n' >"$work/tools/catdoc"
chmod 755 "$work/tools/catdoc"
export QM_INDEXER_CONVERTER_DIR=$work/tools

# indexer ARGS...: runs the indexer (as $as_user when set) with its output on a pipe, so
# that it writes the progress lines the desktop reads, into $work/out.txt; the exit code
# in $rc.
as_user=()
inject=()  # NAME=value: faults injected into the indexer (fs_faults.c)
indexer() {
  local preload=()
  ((${#inject[@]})) && preload=("LD_PRELOAD=$faults_lib" "${inject[@]}")
  { local code=0; timeout -s KILL 120 "${as_user[@]}" env "${preload[@]}" "$prog/indexer" "$@" 2>&1 || code=$?
    echo "$code" >"$work/rc.txt"; } | cat >"$work/out.txt"
  rc=$(cat "$work/rc.txt")
}
lines() { tr '\r' '\n' <"$work/out.txt"; }
documents() { echo $(($(stat -c %s "$1/cross.db") / 8)); }

indexer -x1
[[ $rc == 0 ]] || die "the first build failed: $(lines | tail -2)"
echo "database: $(documents "$work/db") documents, $(lines | grep -a 'documents indexed' | tail -1)"

# ---- FIFOs ----------------------------------------------------------------------------
# cgi PROGRAM QUERY: one run as a web server makes it; counts into the arrays below.
declare -A runs hung errors pages crashes
cgi() {
  local name=$1 query=$2 rc=0
  timeout -s KILL 5 env -i REQUEST_METHOD=GET "QUERY_STRING=$query" "$prog/$name" >"$work/page.txt" 2>&1 || rc=$?
  runs[$name]=$((${runs[$name]:-0} + 1))
  if [[ $rc == 137 ]]; then
    hung[$name]=$((${hung[$name]:-0} + 1))
    fault "$name hung with a FIFO as $3"
  elif ((rc > 128 && rc != 255)); then  # 255: the exit code of an error page
    crashes[$name]=$((${crashes[$name]:-0} + 1))
    fault "$name ended by signal $((rc - 128)) with a FIFO as $3"
  elif grep -aq "Fail to read index file" "$work/page.txt"; then
    errors[$name]=$((${errors[$name]:-0} + 1))
  else
    pages[$name]=$((${pages[$name]:-0} + 1))
  fi
}
for f in cross.db path.db fulltext.db chash.db cindex.db ehash.db esign.db eindex.db rehash.db \
         property.db index.lock index.replacing; do
  rm -rf "$work/fifo"
  cp -r "$work/db" "$work/fifo"
  rm -f "$work/fifo/$f"
  mkfifo "$work/fifo/$f"
  cgi searcher "s=2&p=tea" "$f"
  cgi marker "s=2&i=0&p=tea" "$f"
done
for name in searcher marker; do
  printf 'fifo %-9s %3d runs, %d hung, %d error pages, %d pages, %d crashes\n' "$name" \
    "${runs[$name]}" "${hung[$name]:-0}" "${errors[$name]:-0}" "${pages[$name]:-0}" "${crashes[$name]:-0}"
done
# The indexer: a FIFO as the build lock must end the build at once; one among the
# documents is skipped with a line.
rm -rf "$work/fifo"
cp -r "$work/db" "$work/fifo"
rm -f "$work/fifo/index.build" && mkfifo "$work/fifo/index.build"
indexer -x2
if [[ $rc == 137 ]]; then fault "the indexer hung on a FIFO as index.build"; fi
echo "fifo indexer   index.build: exit $rc, $(lines | grep -a '^3 ' | head -1)"
rm -f "$work/fifo/index.build" && mkfifo "$work/docs/pipe.txt"
indexer -x2
rm -f "$work/docs/pipe.txt"
if [[ $rc != 0 ]]; then fault "a FIFO among the documents failed the build"; fi
echo "fifo indexer   a document: exit $rc, $(lines | grep -a 'pipe.txt' | head -1)"

# ---- Unreadable folders ---------------------------------------------------------------
if [[ $(id -u) == 0 ]]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chown -R 65534:65534 "$work/db"
fi
set_sum() { md5sum "$work/db"/*.db | md5sum; }
docs_sum() { (cd "$work/docs" && find . -printf '%p %s %m\n' | sort && find . -type f -exec md5sum {} + | sort) | md5sum; }
kept=0 refused=0 named=0 top_runs=0 sub_runs=0
# top_case LABEL: one build over a document folder it cannot read (set up by the caller).
top_case() {
  local before
  before=$(set_sum)
  indexer -x1
  top_runs=$((top_runs + 1))
  if [[ $rc == 1 ]] && lines | grep -aq "^3 Cannot read the document folder $work/docs/: .*; the previous index is kept"; then
    refused=$((refused + 1))
  else
    fault "top folder, $1: exit $rc, $(lines | tail -1)"
  fi
  if [[ $(set_sum) == "$before" ]]; then kept=$((kept + 1)); else fault "top folder, $1: the set changed"; fi
}
# nothing; enter but not list; write only; list but not enter (as after chmod -R 644)
for mode in 000 311 200 444 644; do
  chmod "$mode" "$work/docs"
  top_case "mode $mode"
  chmod 755 "$work/docs"
done
if [[ -n $faults_lib ]]; then
  for after in 0 2 5; do
    inject=("QM_FAULT_READDIR=$work/docs/" "QM_FAULT_READDIR_AFTER=$after")
    top_case "a read error in its listing after $after entries"
    inject=()
  done
fi
# sub_case SUB LABEL: one build with the subfolder SUB unreadable (set up by the caller).
sub_case() {
  indexer -x1
  sub_runs=$((sub_runs + 1))
  if [[ $rc == 0 ]] && lines | grep -aq "^1 Not indexed: the folder $1/ cannot be read" &&
     lines | tail -2 | grep -aq "1 folder that cannot be read"; then
    named=$((named + 1))
  else
    fault "subfolder $1, $2: exit $rc, $(lines | tail -2 | head -1)"
  fi
}
for sub in locked deep/er/locked; do
  mkdir -p "$work/docs/$sub"
  cp "$repo/samples/tea-en.txt" "$work/docs/$sub/hidden-tea.txt"
  for mode in 000 444; do
    chmod "$mode" "$work/docs/$sub"
    sub_case "$sub" "mode $mode"
    chmod 755 "$work/docs/$sub"
  done
  if [[ -n $faults_lib ]]; then
    inject=("QM_FAULT_READDIR=$work/docs/$sub/" "QM_FAULT_READDIR_AFTER=1")
    sub_case "$sub" "a read error in its listing"
    inject=()
  fi
  rm -rf "$work/docs/${sub%%/*}"
done
skipped_named=0 file_runs=0
if [[ -n $faults_lib ]]; then
  for doc in tea-en.txt river-zh.htm; do
    inject=("QM_FAULT_LSTAT=$work/docs/$doc")
    indexer -x1
    inject=()
    file_runs=$((file_runs + 1))
    if [[ $rc == 0 ]] && lines | grep -aq "^1 Skipped $doc: Input/output error" &&
       lines | grep -aq "^1 11 documents indexed, 1 skipped"; then
      skipped_named=$((skipped_named + 1))
    else
      fault "a read error looking at $doc: exit $rc, $(lines | grep -a 'documents indexed')"
    fi
  done
  indexer -x1  # the whole set again
fi
echo "unreadable top folder: $top_runs runs, $refused failed with exit 1 naming it, $kept kept the set byte for byte"
echo "unreadable subfolder:  $sub_runs runs, $named passed over and named at the end"
echo "unreadable document:   $file_runs runs, $skipped_named named in a Skipped line and counted"
[[ -n $faults_lib ]] || echo "(no fs_faults.so beside the programs: the injected read errors were not tried)"

# ---- Files that are not the build's own -----------------------------------------------
# own_case LABEL REFUSAL: one build that must fail with a '3' line beginning REFUSAL and
# change nothing: the set, the documents, the file a planted link leads to.
victim=$work/victim.txt
echo "somebody's file" >"$victim"
chmod 666 "$victim"
own_runs=0 own_refused=0 own_kept=0
own_case() {
  local before docs_before
  before=$(set_sum)
  docs_before=$(docs_sum)
  indexer -x1
  own_runs=$((own_runs + 1))
  if [[ $rc == 1 ]] && lines | grep -aqF "3 $2"; then
    own_refused=$((own_refused + 1))
  else
    fault "$1: exit $rc, $(lines | grep -a '^3 ' | head -1)"
  fi
  if [[ $(set_sum) == "$before" && $(docs_sum) == "$docs_before" && $(cat "$victim") == "somebody's file" ]]; then
    own_kept=$((own_kept + 1))
  else
    fault "$1: the set, the documents or $victim changed"
  fi
}
cp "$prog/vesprin.ini" "$prog/vesprin.ini.plain"
for cache in "$work/" "$work/db/" "$work/docs/" "$work/docs/sub/"; do
  sed "s|^\[VESPRIN\]\$|[VESPRIN]\nCacheDir=$cache|" "$prog/vesprin.ini.plain" >"$prog/vesprin.ini"
  own_case "CacheDir=$cache" "CacheDir $cache and the "
done
sed "s|^WorkDir=$work/fifo/\$|WorkDir=$work/db/|" "$prog/vesprin.ini.plain" >"$prog/vesprin.ini"
own_case "a second database on the same WorkDir" "[DB-1] and [DB-2] have the same WorkDir"
cp "$prog/vesprin.ini.plain" "$prog/vesprin.ini"
for name in index.build index.lock; do
  mv "$work/db/$name" "$work/db/$name.aside"
  ln -s "$victim" "$work/db/$name"
  if [[ $name == index.build ]]; then
    own_case "a link as $name" "Cannot lock the index folder: cannot open $work/db/$name: a symbolic link"
  else
    own_case "a link as $name" "Cannot write the index: cannot open $work/db/$name: a symbolic link"
  fi
  rm -f "$work/db/$name"
  mv "$work/db/$name.aside" "$work/db/$name"
done
# A link as the replacement marker reads as an empty marker of a swap that did not end:
# the link is removed, nothing is read or written through it, and the build goes on.
ln -s "$victim" "$work/db/index.replacing"
indexer -x1
own_runs=$((own_runs + 1))
if [[ $rc == 0 && ! -e $work/db/index.replacing && $(cat "$victim") == "somebody's file" ]]; then
  own_kept=$((own_kept + 1)) own_refused=$((own_refused + 1))
else
  fault "a link as index.replacing: exit $rc, $(lines | tail -1)"
fi
rm -f "$work/db/index.replacing"
echo "not its own:           $own_runs runs, $own_refused failed naming it (or, for the marker, removed the link), $own_kept changed nothing"
as_user=()
[[ $(id -u) == 0 ]] && chown -R 0:0 "$work/db"

# ---- Two builds of one database ---------------------------------------------------------
slow_docs() {  # 45 documents, 15 of them in later/
  rm -rf "$work/slow" && mkdir -p "$work/slow/later"
  for i in $(seq -w 1 30); do echo "document $i" >"$work/slow/d$i.doc"; done
  for i in $(seq -w 31 45); do echo "document $i" >"$work/slow/later/d$i.doc"; done
  cp "$prog/vesprin.ini.all" "$prog/vesprin.ini"
  rm -f "$work/first.txt"  # so that the next build's listing is not read from the last one's
}
listed() {  # waits until the build writing $work/first.txt has listed its documents
  for _ in $(seq 1 1000); do
    [[ -f $work/first.txt ]] && tr '\r' '\n' <"$work/first.txt" | grep -aq 'documents to index' && return 0
    sleep 0.01
  done
  fault "the first build listed no documents"
}
# Each round starts the first build in the background, and once it has listed its 45
# documents excludes later/ (StopPath) for the second build, which lists 30.
cp "$prog/vesprin.ini" "$prog/vesprin.ini.all"
both_ok=0 second_refused=0 first_stands=0 waited_ok=0 later_stands=0 taken_over=0
for ((round = 0; round < rounds; ++round)); do
  for mode in plain wait; do
    slow_docs
    "$prog/indexer" -x3 > >(cat >"$work/first.txt") 2>&1 &
    first=$!
    listed
    printf '[StopPath-3]\n1=later\n' >>"$prog/vesprin.ini"
    if [[ $mode == plain ]]; then indexer -x3; else indexer -wait60 -x3; fi
    second_rc=$rc
    first_rc=0
    wait "$first" || first_rc=$?
    n=$(documents "$work/slowdb")
    if [[ $mode == plain ]]; then
      [[ $first_rc == 0 && $second_rc == 0 ]] && both_ok=$((both_ok + 1)) && fault "round $round: both builds exited 0"
      if [[ $second_rc == 1 ]] && lines | grep -aq '^3 Another build of this database is running (indexer -x3, process '; then
        second_refused=$((second_refused + 1))
      fi
      if [[ $n == 45 ]]; then first_stands=$((first_stands + 1)); else fault "round $round: $n documents stand, not the first build's 45"; fi
    else
      [[ $second_rc == 0 ]] && waited_ok=$((waited_ok + 1))
      if [[ $n == 30 ]]; then later_stands=$((later_stands + 1)); else fault "round $round: $n documents stand after -wait, not 30"; fi
    fi
  done
  # A first build killed in the middle: the next one takes its lock over.
  slow_docs
  "$prog/indexer" -x3 > >(cat >"$work/first.txt") 2>&1 &
  first=$!
  listed
  kill -KILL "$first"
  wait "$first" 2>/dev/null || true
  indexer -x3
  if [[ $rc == 0 ]] && lines | grep -aq '^1 Took over the build lock of a build that did not end'; then
    taken_over=$((taken_over + 1))
  else
    fault "round $round: the build after a killed one: exit $rc, $(lines | grep -a '^3 ' | head -1)"
  fi
done
echo "concurrent, no wait: $rounds rounds, $both_ok with both exiting 0, $second_refused second refused naming the first, $first_stands with the first's 45 documents standing"
echo "concurrent, -wait:   $rounds rounds, $waited_ok second built after the first, $later_stands with its 30 documents standing"
echo "killed first build:  $rounds rounds, $taken_over lock taken over by the next build"

echo "faults: $faults"
((faults == 0))
