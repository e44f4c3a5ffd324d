# Timing part of bench/search_scale.sh (started by it, with the work folder set up):
# the 55 queries at each corpus size, one process per query for `searcher`, for Omega as
# it is set up by default, for Omega counting its matches exactly (MINHITS) and for a bare
# process (/bin/true) started the same way, the four interleaved round by round; the hit counts; the throughput runs with several clients, ours and Omega's in
# alternating short slices; peak RSS per class at each size; the paired start-up timing;
# how each side's cost grows with the corpus.
import multiprocessing
import os
import re
import statistics
import subprocess
import time
import urllib.parse

SITE = os.environ["QM_SITE"]
WORK = os.environ["QM_WORK"]
SCALES = [int(s) for s in os.environ["QM_SCALES"].split(",")]
RUNS = int(os.environ["QM_RUNS"])
CLIENTS = int(os.environ["QM_CLIENTS"])
SECONDS = int(os.environ["QM_SECONDS"])
OMEGA = os.environ["QM_OMEGA"]
PAGES = os.environ.get("QM_PAGES", "")  # a folder to keep our page of every query in
SEARCHER = os.path.join(SITE, "searcher")
SLICE = 2.0  # seconds of one throughput slice
EXACT_MINHITS = 10000000  # more documents than any corpus here: Omega counts exactly

# (class, our query, Omega's query), the same meaning on both sides. Our "*" is "in one
# document" (as the typed "&" is), "+" "or", "-" "and not"; Omega's AND, OR and AND NOT
# work on documents too. Our paragraph operator ("~" typed) has no Omega counterpart and is
# left out. Both sides match the word forms typed: ours has no stemming, and Omega's words
# are given with a capital first letter, which its query parser leaves unstemmed (words
# of a quoted phrase are never stemmed); Chinese has no stems on either side. Both pages
# show the same number of hits (PAGE_SIZE).
CHINESE = ["使用", "檔案", "系統", "命令", "選項", "程式", "設定", "目錄", "輸出", "參數",
           "執行", "網路", "伺服器", "核心", "套件", "編碼", "權限", "壓縮", "鍵盤", "印表機"]
ENGLISH = ["python", "function", "socket", "module", "return", "class", "thread", "unicode",
           "decorator", "asyncio"]
PHRASES = ["standard library", "return value", "regular expression", "keyword argument",
           "file object"]
# Phrases of three to six words, most of them common words whose lists are long.
LONG_PHRASES = ["the value of the", "is the same as the", "the name of the module", "at the end of the",
                "if the file does not exist", "sets the codepage the server", "a list of all the",
                "in the standard library"]
# Chinese phrases of four to nine characters, each holding the commonest character (的),
# whose list grows with the corpus: a phrase of them must not. Omega's side is the same
# phrase in quotes.
CHINESE_PHRASES = ["的使用者", "的一部分", "的檔案系統", "的命令列選項", "在法律允許的範圍內", "論主機的網路",
                   "的第一個字元"]
BOOLEAN = [("檔案 * 系統", "檔案 AND 系統"), ("python * socket", "python AND socket"),
           ("使用 * 設定", "使用 AND 設定"), ("命令 - 選項", "命令 AND NOT 選項"),
           ("(thread + process) * lock", "(thread OR process) AND lock")]


def exact_forms(query):
    """Omega's form of a query whose words must match as typed: each word with a capital
    first letter (its parser stems only words that start with a small letter); the
    operators AND, OR and NOT are left as they are."""
    return re.sub(r"\b([a-z])([a-z0-9]*)\b", lambda m: m.group(1).upper() + m.group(2), query)


QUERIES = ([("chinese", w, w) for w in CHINESE] + [("english", w, exact_forms(w)) for w in ENGLISH] +
           [("phrase", p, '"%s"' % p) for p in PHRASES] +
           [("long phrase", p, '"%s"' % p) for p in LONG_PHRASES] +
           [("chinese phrase", p, '"%s"' % p) for p in CHINESE_PHRASES] +
           [("boolean", a, exact_forms(b)) for a, b in BOOLEAN])
CLASSES = ["chinese", "english", "phrase", "long phrase", "chinese phrase", "boolean"]
PAGE_SIZE = 15  # hits on one page: our searcher's fixed page, Omega's HITSPERPAGE
BARE = (["/bin/true"], {"REQUEST_METHOD": "GET", "QUERY_STRING": ""})
OURS, THEIRS, EXACT, NONE = 0, 1, 2, 3


def ours_command(db, query):
    big5 = query.encode("cp950")
    qs = "s=%d&p=%s" % (db, urllib.parse.quote_from_bytes(big5))
    return [SEARCHER], {"REQUEST_METHOD": "GET", "QUERY_STRING": qs}


def omega_command(db, query, minhits=None):
    qs = "DB=%s&DEFAULTOP=and&HITSPERPAGE=%d&P=%s" % (db, PAGE_SIZE, urllib.parse.quote(query))
    if minhits:
        qs += "&MINHITS=%d" % minhits
    env = {"OMEGA_CONFIG_FILE": os.path.join(WORK, "omega.conf"), "XAPIAN_CJK_NGRAM": "1",
           "REQUEST_METHOD": "GET", "GATEWAY_INTERFACE": "CGI/1.1", "QUERY_STRING": qs}
    return [OMEGA], env


def run(cmd, rss=False):
    """Runs one process; wall seconds, its output and (with rss) its peak RSS in KiB,
    taken by /usr/bin/time (the rusage of a forked child includes the parent's pages)."""
    argv, env = cmd
    if rss:
        argv = ["/usr/bin/time", "-f", "%M", "-o", os.path.join(WORK, "rss.out")] + argv
    start = time.perf_counter()
    p = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, cwd=SITE)
    wall = time.perf_counter() - start
    peak = int(open(os.path.join(WORK, "rss.out")).read().split()[-1]) if rss else 0
    return wall, peak, p.stdout


def ours_hits(page):
    m = re.search(rb"<b>(\d+)</b> hits? for", page)
    return int(m.group(1)) if m else 0


def omega_hits(page):
    """The number of matches Omega's page shows and whether it says it is exact: "1-10 of
    exactly N matches", "1-10 of about N matches", "All N matches" (every match on one
    page), "No documents match"; (-1, False) for a page in none of these forms."""
    text = re.sub(rb"<[^>]*>", b" ", page)
    m = re.search(rb"of\s+(exactly|about)\s+([\d,]+)\s+match", text)
    if m:
        return int(m.group(2).replace(b",", b"")), m.group(1) == b"exactly"
    m = re.search(rb"\bAll\s+([\d,]+)\s+match", text)
    if m:
        return int(m.group(1).replace(b",", b"")), True
    m = re.search(rb"\b([\d,]+)\s+match(?:es)?\b", text)
    if m:
        return int(m.group(1).replace(b",", b"")), False
    if b"No documents match" in text or b"no matches" in text.lower():
        return 0, True
    return -1, False


def percentile(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(round(p * (len(v) - 1))))]


def table(title, header, rows):
    print(title)
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join("---:" if i else "---" for i in range(len(header))) + "|")
    for r in rows:
        print("| " + " | ".join(str(c) for c in r) + " |")
    print(flush=True)


def load():
    return " ".join(open("/proc/loadavg").read().split()[0:3])


def show_hits(count, exact):
    return "%d" % count if exact else "about %d" % count


def reread_indexes(tag):
    """Puts both sides' index files of one corpus size in the page cache the way a
    restart leaves them: each is dropped from the cache and read through once. Which
    pages the cache holds, and in what units (the kernel reads ahead into large folios,
    where a writer's small writes leave small ones), changes what mapping a file costs
    and how much of it a fault brings into a process, so neither side is timed on what
    the last writer happened to leave."""
    files = 0
    for folder in (os.path.join(WORK, "qm-%s" % tag), os.path.join(WORK, "xapian", tag)):
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if not os.path.isfile(path) or os.path.islink(path):
                continue
            fd = os.open(path, os.O_RDONLY)
            try:
                os.fdatasync(fd)
                os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
                while os.read(fd, 1 << 20):
                    pass
            finally:
                os.close(fd)
            files += 1
    return files


def timed_runs(size, ours_db, omega_db):
    """Times the queries at one corpus size; per class the medians less the bare start
    of the same round, for the growth table."""
    print("%s: %d index files of both sides dropped from the page cache and read through once"
          % (size, reread_indexes(omega_db)), flush=True)
    walls = {side: {q: [] for q in range(len(QUERIES))} for side in (OURS, THEIRS, EXACT, NONE)}
    rss = {OURS: {}, THEIRS: {}}  # per side, per query: peak RSS in KiB
    hits = {}
    before = load()
    for r in range(RUNS + 1):  # the first round warms the page cache and is not counted
        for q, (_, mine, theirs) in enumerate(QUERIES):
            four = [(OURS, ours_command(ours_db, mine)), (THEIRS, omega_command(omega_db, theirs)),
                    (EXACT, omega_command(omega_db, theirs, EXACT_MINHITS)), (NONE, BARE)]
            k = (r + q) % 4  # each program takes every place in the round in turn
            for side, cmd in four[k:] + four[:k]:
                wall, maxrss, out = run(cmd, rss=(r == 0 and side in (OURS, THEIRS)))
                if side in (OURS, THEIRS) and r == 0:
                    rss[side][q] = maxrss
                if r == 0:
                    if side == OURS:
                        hits.setdefault(q, {})["ours"] = ours_hits(out)
                        if PAGES:
                            with open(os.path.join(PAGES, "%s-%02d.html" % (size, q)), "wb") as f:
                                f.write(out)
                    elif side == THEIRS:
                        hits.setdefault(q, {})["omega"] = omega_hits(out)
                    elif side == EXACT:
                        hits.setdefault(q, {})["exact"] = omega_hits(out)
                else:
                    walls[side][q].append(wall * 1000)
    after = load()

    def net(side, q):  # this round's wall less this round's bare start
        return [a - b for a, b in zip(walls[side][q], walls[NONE][q])]

    per_query = {}
    for q in range(len(QUERIES)):
        per_query[q] = {"ours": statistics.median(net(OURS, q)), "omega": statistics.median(net(THEIRS, q)),
                        "exact": statistics.median(net(EXACT, q)),
                        "ours wall": statistics.median(walls[OURS][q]),
                        "omega wall": statistics.median(walls[THEIRS][q]),
                        "bare": statistics.median(walls[NONE][q])}
    rows, classes = [], {}
    for cls in CLASSES + ["all"]:
        idx = [q for q, (c, _, _) in enumerate(QUERIES) if cls in ("all", c)]
        a = [per_query[q]["ours"] for q in idx]
        b = [per_query[q]["omega"] for q in idx]
        ma, mb = statistics.median(a), statistics.median(b)
        me = statistics.median(per_query[q]["exact"] for q in idx)
        wa = statistics.median(per_query[q]["ours wall"] for q in idx)
        wb = statistics.median(per_query[q]["omega wall"] for q in idx)
        bare = statistics.median(per_query[q]["bare"] for q in idx)
        classes[cls] = (ma, mb, me)
        rows.append([cls, len(idx), "%.2f" % ma, "%.2f" % mb, "%.2f" % (ma / mb) if mb > 0 else "-",
                     "%.2f" % percentile(a, 0.95), "%.2f" % percentile(b, 0.95),
                     "%.2f" % me, "%.2f" % (ma / me) if me > 0 else "-",
                     "%.2f / %.2f / %.2f" % (wa, wb, bare)])
    table("### %s: ms per query less a bare process start paired in the same round (medians of %d "
          "rounds; class median and p95 over the queries); load %s before, %s after" % (size, RUNS, before, after),
          ["class", "queries", "ours", "Omega", "ratio", "ours p95", "Omega p95", "Omega exact",
           "ratio to exact", "wall ours / Omega / bare"], rows)
    rows = []
    for q, (cls, mine, theirs) in enumerate(QUERIES):
        h = hits[q]
        rows.append([cls, mine, h["ours"], show_hits(*h["omega"]), show_hits(*h["exact"]),
                     "%.2f" % per_query[q]["ours"], "%.2f" % per_query[q]["omega"], "%.2f" % per_query[q]["exact"]])
    table("### %s: per query (hits: documents; Omega's as its page shows them by default, and counted "
          "exactly with MINHITS=%d; ms: median less the paired bare start)" % (size, EXACT_MINHITS),
          ["class", "query", "ours hits", "Omega hits shown", "Omega hits exact", "ours ms", "Omega ms",
           "Omega exact ms"], rows)
    peaks = {cls: [max(rss[side][q] for q, (c, _, _) in enumerate(QUERIES) if cls in ("all", c))
                   for side in (OURS, THEIRS)] for cls in CLASSES + ["all"]}
    return peaks, classes


def client(k, ours_db, omega_db, side, stop, done):
    """One client: queries in turn until the stop time; its count into done[k]."""
    q, n = k, 0
    while time.time() < stop:
        _, mine, theirs = QUERIES[q % len(QUERIES)]
        run(ours_command(ours_db, mine) if side == OURS else omega_command(omega_db, theirs))
        n += 1
        q += 1
    done[k] += n


def throughput(ours_db, omega_db):
    """Queries per second of each side with CLIENTS clients, the two sides in alternating
    slices of SLICE seconds (ours, Omega's, Omega's, ours, ...) until each has had SECONDS,
    so that both meet the same load. Each client is a process of its own: threads of one
    interpreter share its lock and start processes one at a time, which capped the rate
    near 900 queries/s whatever the program ran."""
    counts, spent = [0, 0], [0.0, 0.0]
    slices = max(1, int(round(SECONDS / SLICE)))
    for s in range(2 * slices):
        side = (s + s // 2) % 2  # 0 1 1 0 0 1 1 0 ...
        done = multiprocessing.Array("i", CLIENTS)
        start = time.time()
        stop = start + SLICE
        clients = [multiprocessing.Process(target=client, args=(k, ours_db, omega_db, side, stop, done))
                   for k in range(CLIENTS)]
        for c in clients:
            c.start()
        for c in clients:
            c.join()
        counts[side] += sum(done)
        spent[side] += time.time() - start
    return counts[OURS] / spent[OURS], counts[THEIRS] / spent[THEIRS]


def startup():
    empty = [SEARCHER], {"REQUEST_METHOD": "GET", "QUERY_STRING": ""}
    diffs, a, b = [], [], []
    for k in range(300):
        pair = [empty, BARE] if k % 2 else [BARE, empty]
        t = {id(cmd): run(cmd)[0] for cmd in pair}
        t1, t0 = t[id(empty)], t[id(BARE)]
        diffs.append((t1 - t0) * 1000)
        a.append(t1 * 1000)
        b.append(t0 * 1000)
    table("### start-up: searcher with an empty query against /bin/true, 300 pairs; load %s" % load(),
          ["what", "median ms", "p95 ms"],
          [["searcher, empty query", "%.2f" % statistics.median(a), "%.2f" % percentile(a, 0.95)],
           ["bare process", "%.2f" % statistics.median(b), "%.2f" % percentile(b, 0.95)],
           ["difference (paired)", "%.2f" % statistics.median(diffs), "%.2f" % percentile(diffs, 0.95)]])


def main():
    print("load average before: %s (%d processors)" % (load(), os.cpu_count()), flush=True)
    if PAGES:
        os.makedirs(PAGES, exist_ok=True)
    startup()
    sizes = [("1x", 1, "x1")] + [("%dx" % s, i + 2, "x%d" % s) for i, s in enumerate(SCALES)]
    growth, memory = {}, {}
    for size, ours_db, omega_db in sizes:
        rss, growth[size] = timed_runs(size, ours_db, omega_db)
        memory[size] = rss
        before = load()
        qa, qb = throughput(ours_db, omega_db)
        table("### %s: %d clients, %d s each in alternating %.0f s slices (load %s before, %s after); "
              "peak RSS of one process (largest over a class's queries)" % (size, CLIENTS, SECONDS, SLICE, before, load()),
              ["", "ours", "Omega", "ratio"],
              [["queries/s", "%.1f" % qa, "%.1f" % qb, "%.2f" % (qa / qb)],
               *[["peak RSS MB, %s" % cls, "%.1f" % (rss[cls][0] / 1024), "%.1f" % (rss[cls][1] / 1024),
                  "%.2f" % (rss[cls][0] / rss[cls][1])] for cls in CLASSES + ["all"]]])
    header, rows = ["class"], []
    for size, _, _ in sizes:
        header += ["ours %s" % size, "Omega %s" % size]
    header += ["ours %s / 1x" % size for size, _, _ in sizes[1:]]
    for cls in CLASSES + ["all"]:
        row = [cls]
        for size, _, _ in sizes:
            row += ["%.1f" % (memory[size][cls][side] / 1024) for side in (0, 1)]
        row += ["%.2f" % (memory[size][cls][0] / memory["1x"][cls][0]) for size, _, _ in sizes[1:]]
        rows.append(row)
    table("### peak RSS MB of one process (largest over a class's queries) at each size, and ours against "
          "its own at 1x", header, rows)
    header, rows = ["class"], []
    for size, _, _ in sizes[1:]:
        header += ["ours %s / 1x" % size, "Omega %s / 1x" % size, "Omega exact %s / 1x" % size]
    for cls in CLASSES + ["all"]:
        row = [cls]
        for size, _, _ in sizes[1:]:
            for side in (0, 1, 2):
                base = growth["1x"][cls][side]
                row.append("%.2f" % (growth[size][cls][side] / base) if base > 0 else "-")
        rows.append(row)
    table("### growth: each side's class median (less the paired bare start) against its own at 1x",
          header, rows)
    print("load average after: %s" % load())


main()
