#!/usr/bin/env python3
"""Times kestril beside cp and the I/O floor on generated documentation sets.

For each set, kestril, `cp -r` and the I/O floor run alternately (fresh
destination each time, page cache warm for all, nothing left to write back from
earlier runs). The floor (../shared/bench/floor.cc, built here at run time when
it is there) lists the source, reads every page and writes every page of a
finished kestril run with no parsing at all, each page as an unnamed file
linked in by name ("floor atomic"), once in the order the directory lists them
and once in name order ("sorted"). The in-place figure compares kestril run on
a copy of the set with `cp` of the same files over an existing copy. Prints
min and median wall times, the ratios, kestril's peak resident memory, and the
time per page at 10,000 and 100,000 pages. Then, per set, kestril again without
a report and with --report=r.json and --report=r.html, alternately: median
times, peak memory, what each report adds, and the size of each report.

With --other-sets, each realistic set also gets a row of runs as it is, with
--inventory, and with --external naming the inventory of a second set of the
same size (another --random-state; with --other-pages N, of N pages, such as
100000 for one large inventory for every set), alternately: median times,
what each adds, peak memory, and the second inventory's uncompressed size.

With --rerun, each realistic set also gets the rows of runs over files that
are there already, each beside its floor (floor.cc's "unchanged" and "replace"
modes, in name order):
  re-run        into the destination of an earlier run: nothing changes
                (with --baseline, an older kestril that rewrites every page
                does the same, for the ratio to today's rewrite);
  in place      over an already linked set: nothing changes;
  first place   in place over freshly generated pages: every page changes
                (--no-first-place leaves it out: at a million pages each
                round replaces two million files);
  one edited    one page's prose edited, then a re-run into the destination:
                the row says how many pages the run wrote (1 is right).

  bench/run.py [--work DIR] [--runs N] [--sets realistic1000,...] [--kestril PATH]
               [--no-in-place] [--no-floor] [--each]
               [--rerun [--baseline PATH] [--no-first-place]]
               [--other-sets [--other-pages N]]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SETS = {
    "realistic1000": ("realistic", 1000),
    "realistic10000": ("realistic", 10000),
    "realistic20000": ("realistic", 20000),
    "realistic100000": ("realistic", 100000),
    "realistic1000000": ("realistic", 1000000),
    "adversarial20000": ("adversarial", 20000),
    "dense2000": ("dense", 2000),
    "dense20000": ("dense", 20000),
}
# The shared directory beside the repository, or where KESTRIL_SHARED names it.
SHARED = os.environ.get("KESTRIL_SHARED") or os.path.join(HERE, "..", "..", "shared")
FLOOR_SOURCE = os.path.join(SHARED, "bench", "floor.cc")


def generate(work, name):
    kind, pages = SETS[name]
    path = os.path.join(work, name)
    if not os.path.isdir(path):
        made = subprocess.run([sys.executable, os.path.join(HERE, "gen_docs.py"), kind, str(pages),
                               path], check=True, capture_output=True, text=True)
        print("generated " + made.stdout.strip())
    return path


def set_bytes(path):
    return sum(e.stat().st_size for e in os.scandir(path) if e.name.endswith(".htm"))


def timed(command):
    """Wall time of `command`, and the peak resident memory (KiB) of its process.

    Dirty pages of earlier runs are written out first, so that no run pays
    for the write-back of the one before it. A child's peak counts the
    resident memory its parent had when it was started (with fork, and with
    posix_spawn's vfork too), so this script keeps itself small: large
    directories are removed and copied by rm and cp (remove_tree, copy_tree)."""
    os.sync()
    start = time.perf_counter()
    pid = os.posix_spawnp(command[0], command, os.environ,
                          file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)])
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit("%s failed with status %d" % (command[0], code))
    return elapsed, usage.ru_maxrss


def build_floor(work):
    """The floor program, compiled into `work`, or None when its source is missing."""
    if not os.path.exists(FLOOR_SOURCE):
        return None
    floor = os.path.join(work, "floor")
    subprocess.run(["g++", "-O2", "-std=c++17", "-pthread", "-o", floor, FLOOR_SOURCE], check=True)
    return floor


def timed_floor(floor, source, finished, dest, order, mode="atomic"):
    """The floor's own time (s) for writing `finished`'s pages into `dest` in `mode`."""
    os.sync()
    args = [floor, source, finished, dest, str(os.cpu_count()), mode]
    if order == "sorted":
        args.append("sorted")
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    return int(out.split("floor_ms=")[1].split()[0]) / 1000.0


def remove_tree(path):
    """Removes `path` with rm: removing a million files in Python would grow
    this process by hundreds of megabytes, which every later child's peak
    memory would then show (see timed)."""
    subprocess.run(["rm", "-rf", path], check=True)


def copy_tree(source, dest):
    """Copies `source` to `dest` with cp, for the same reason as remove_tree."""
    subprocess.run(["cp", "-r", source, dest], check=True)


def fresh_dir(path):
    remove_tree(path)
    os.makedirs(path)


def summary(times):
    return min(times), statistics.median(times)


def measure_copy(kestril, source, work, runs, floor):
    """Times of kestril, cp -r and the floor in each order, run alternately."""
    times = {"kestril": [], "cp": [], "listed": [], "sorted": []}
    peak = 0
    out = os.path.join(work, "out")
    finished = os.path.join(work, "finished")
    if floor:
        fresh_dir(finished)
        subprocess.run([kestril, source, finished], check=True, stdout=subprocess.DEVNULL)
    for _ in range(runs):
        fresh_dir(out)
        t, rss = timed([kestril, source, out])
        times["kestril"].append(t)
        peak = max(peak, rss)
        remove_tree(out)
        times["cp"].append(timed(["cp", "-r", source, out])[0])
        remove_tree(out)
        for order in ("listed", "sorted") if floor else ():
            fresh_dir(out)
            times[order].append(timed_floor(floor, source, finished, out, order))
            remove_tree(out)
    if floor:
        remove_tree(finished)
    return times, peak


def measure_reports(kestril, source, work, runs):
    """Times and peaks of kestril without a report and with each kind of
    report, run alternately, and the size of each report."""
    out = os.path.join(work, "out")
    kinds = (("none", None), ("json", "r.json"), ("html", "r.html"))
    times = {kind: [] for kind, _ in kinds}
    peaks = {kind: 0 for kind, _ in kinds}
    sizes = {}
    for _ in range(runs):
        for kind, name in kinds:
            fresh_dir(out)
            command = [kestril, source, out]
            if name:
                report = os.path.join(work, name)
                command.insert(1, "--report=" + report)
            t, rss = timed(command)
            times[kind].append(t)
            peaks[kind] = max(peaks[kind], rss)
            if name:
                sizes[kind] = os.path.getsize(report)
                os.remove(report)
            remove_tree(out)
    return times, peaks, sizes


def inventory_text_size(path):
    """The bytes of an inventory's entry lines once uncompressed."""
    import zlib
    with open(path, "rb") as f:
        data = f.read()
    header_end = 0
    for _ in range(4):
        header_end = data.index(b"\n", header_end) + 1
    return len(zlib.decompress(data[header_end:]))


def measure_other_sets(kestril, source, work, runs, other_pages=None):
    """Times and peaks of kestril as it is, with --inventory, and with
    --external naming the inventory of a set of `other_pages` pages (by
    default as many as the source's) made with another random state, run
    alternately."""
    kind, pages = SETS[os.path.basename(source)]
    other_pages = other_pages or pages
    other = os.path.join(os.path.dirname(source), "%s%d-other" % (kind, other_pages))
    if not os.path.isdir(other):
        subprocess.run([sys.executable, os.path.join(HERE, "gen_docs.py"), kind, str(other_pages),
                        other,
                        "--random-state", "2"], check=True, capture_output=True, text=True)
    other_inventory = os.path.join(work, "other.inv")
    subprocess.run([kestril, "--dry-run", "--inventory=" + other_inventory, other], check=True,
                   capture_output=True)
    out = os.path.join(work, "out")
    kinds = (("none", []), ("inventory", ["--inventory=" + os.path.join(work, "own.inv")]),
             ("external", ["--external=" + other_inventory + "=../other"]))
    times = {kind: [] for kind, _ in kinds}
    peaks = {kind: 0 for kind, _ in kinds}
    for _ in range(runs):
        for kind, options in kinds:
            fresh_dir(out)
            t, rss = timed([kestril] + options + [source, out])
            times[kind].append(t)
            peaks[kind] = max(peaks[kind], rss)
            remove_tree(out)
    return times, peaks, inventory_text_size(other_inventory)


def print_other_sets(name, times, peaks, inventory_bytes, each=False):
    base_time = statistics.median(times["none"])
    base_peak = peaks["none"] * 1024 / 1e6
    line = "%-18s other sets: none %.2fs %.1f MB" % (name, base_time, base_peak)
    for kind in ("inventory", "external"):
        t = statistics.median(times[kind])
        peak = peaks[kind] * 1024 / 1e6
        line += " | --%s %.2fs (%+.3fs, %+.1f%%) %.1f MB (%+.1f MB)" % (
            kind, t, t - base_time, 100 * (t / base_time - 1), peak, peak - base_peak)
    print(line + " | other inventory %.1f MB uncompressed" % (inventory_bytes / 1e6))
    if each:
        for kind in ("none", "inventory", "external"):
            print("    %-10s %s" % (kind + ":", " ".join("%.2f" % t for t in times[kind])))


def print_reports(name, times, peaks, sizes):
    base_time = statistics.median(times["none"])
    base_peak = peaks["none"] * 1024 / 1e6
    line = "%-18s reports: none %.2fs %.1f MB" % (name, base_time, base_peak)
    for kind in ("json", "html"):
        t = statistics.median(times[kind])
        peak = peaks[kind] * 1024 / 1e6
        line += " | %s %.2fs (%+.1f%%) %.1f MB (%+.1f MB) size %.2f MB" % (
            kind, t, 100 * (t / base_time - 1), peak, peak - base_peak, sizes[kind] / 1e6)
    print(line)


def measure_in_place(kestril, source, work, runs):
    kestril_times, cp_times = [], []
    copy = os.path.join(work, "inplace")
    for _ in range(runs):
        remove_tree(copy)
        copy_tree(source, copy)
        kestril_times.append(timed([kestril, copy])[0])
        # cp of the same files over the existing ones.
        cp_times.append(timed(["cp", "-r", "-T", source, copy])[0])
    remove_tree(copy)
    return kestril_times, cp_times


def written_since(marker, dest):
    """How many pages in `dest` changed after `marker` was made (with find, as remove_tree)."""
    found = subprocess.run(["find", dest, "-name", "*.htm", "-newer", marker], check=True,
                           capture_output=True, text=True).stdout
    return len(found.splitlines())


def measure_rerun(kestril, source, work, runs, floor, baseline, first_place):
    """Times of runs over files that are there already, beside their floors, alternately."""
    times = {key: [] for key in ("rerun", "rerun floor", "rerun baseline", "linked", "linked floor",
                                 "first", "first floor", "edited")}
    written = []

    def add(key, seconds):
        # Printed as it comes too: a round at a million pages takes long.
        times[key].append(seconds)
        print("    (%s %.2fs)" % (key, seconds), file=sys.stderr, flush=True)

    finished = os.path.join(work, "finished")
    linked = os.path.join(work, "linked")
    fresh = os.path.join(work, "inplace")
    marker = os.path.join(work, "marker")
    fresh_dir(finished)
    subprocess.run([kestril, source, finished], check=True, stdout=subprocess.DEVNULL)
    dest = os.path.join(work, "rerun")
    remove_tree(dest)
    copy_tree(finished, dest)
    remove_tree(linked)
    copy_tree(finished, linked)
    # The page whose prose is edited: one in the middle of the set.
    names = sorted(e.name for e in os.scandir(source) if e.name.endswith(".htm"))
    edited = os.path.join(source, names[len(names) // 2])
    del names
    with open(edited, "rb") as f:
        original = f.read()
    try:
        for run in range(runs):
            add("rerun", timed([kestril, source, dest])[0])
            if floor:
                add("rerun floor", timed_floor(floor, source, finished, dest, "sorted", "unchanged"))
            if baseline:
                add("rerun baseline", timed([baseline, source, dest])[0])
            add("linked", timed([kestril, linked])[0])
            if floor:
                add("linked floor", timed_floor(floor, linked, finished, linked, "sorted", "unchanged"))
            if first_place:
                remove_tree(fresh)
                copy_tree(source, fresh)
                add("first", timed([kestril, fresh])[0])
            if floor and first_place:
                remove_tree(fresh)
                copy_tree(source, fresh)
                add("first floor", timed_floor(floor, fresh, finished, fresh, "sorted", "replace"))
            # Digits name no page: the edit changes no link anywhere.
            with open(edited, "wb") as f:
                f.write(original + b"<p>%d</p>\n" % (1000 + run))
            with open(marker, "w"):
                pass
            time.sleep(0.01)
            add("edited", timed([kestril, source, dest])[0])
            written.append(written_since(marker, dest))
    finally:
        with open(edited, "wb") as f:
            f.write(original)
    for path in (finished, linked, fresh, dest):
        remove_tree(path)
    return times, written


def print_rerun(name, pages, times, written, each):
    def med(key):
        return statistics.median(times[key]) if key and times[key] else None

    def row(label, key, floor_key, note=""):
        k = med(key)
        f = med(floor_key)
        ratio = "%6.2f" % (k / f) if f else "%6s" % "-"
        print("%-18s %-12s kestril %6.2fs  floor %7s  /floor %s %s" % (
            name, label, k, "%.2fs" % f if f else "-", ratio, note))

    base = med("rerun baseline")
    row("re-run", "rerun", "rerun floor",
        "  today's rewrite %.2fs, /rewrite %.2f" % (base, med("rerun") / base) if base else "")
    row("in place", "linked", "linked floor", "(over a linked set)")
    if times["first"]:
        row("first place", "first", "first floor", "(in place over fresh pages)")
    row("one edited", "edited", None, "pages written per run: %s of %d" % (
        " ".join(str(w) for w in written), pages))
    if each:
        for key in times:
            if times[key]:
                print("    %-15s %s" % (key + ":", " ".join("%.2f" % t for t in times[key])))
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    parser.add_argument("--work", default="/tmp/kestril-bench")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--sets",
                        default="realistic10000,realistic100000,adversarial20000,dense20000")
    parser.add_argument("--kestril", default=os.path.join(HERE, "..", "build", "kestril"))
    parser.add_argument("--no-in-place", action="store_true")
    parser.add_argument("--no-floor", action="store_true", help="do not run the I/O floor")
    parser.add_argument("--each", action="store_true", help="print the time of every run")
    parser.add_argument("--rerun", action="store_true",
                        help="add the rows of runs over existing files (realistic sets)")
    parser.add_argument("--no-fresh", action="store_true",
                        help="leave out the rows of runs into a fresh destination")
    parser.add_argument("--baseline", help="an older kestril that rewrites every page, for --rerun")
    parser.add_argument("--no-first-place", action="store_true",
                        help="with --rerun: leave out the first in-place run over fresh pages")
    parser.add_argument("--no-reports", action="store_true",
                        help="do not time the runs with --report (JSON and HTML)")
    parser.add_argument("--other-sets", action="store_true",
                        help="time --inventory, and --external with the inventory of a set of the "
                             "same size (realistic sets)")
    parser.add_argument("--other-pages", type=int,
                        help="with --other-sets: the pages of the second set (default: as many "
                             "as the set's)")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    kestril = os.path.abspath(args.kestril)
    floor = None if args.no_floor else build_floor(args.work)
    if not floor and not args.no_floor:
        print("(no %s: the floor is left out)" % FLOOR_SOURCE)

    print("%-18s %8s %8s %15s %15s %15s %15s %6s %6s %6s %8s %8s" % (
        "set", "pages", "MB", "kestril min/med", "cp -r min/med", "floor min/med",
        "sorted min/med", "/cp", "/floor", "/sort", "peak MB", "limit MB"))
    per_page = {}
    for name in args.sets.split(","):
        source = generate(args.work, name)
        pages = SETS[name][1]
        total = set_bytes(source)
        if args.rerun and name.startswith("realistic"):
            baseline = os.path.abspath(args.baseline) if args.baseline else None
            rerun_times, written = measure_rerun(kestril, source, args.work, args.runs, floor,
                                                 baseline, not args.no_first_place)
            print_rerun(name, pages, rerun_times, written, args.each)
        if args.no_fresh:
            continue
        times, peak_kib = measure_copy(kestril, source, args.work, args.runs, floor)
        k_med = summary(times["kestril"])[1]
        per_page[name] = k_med / pages
        # Both in millions of bytes: 1.25 times the pages' bytes plus 64 MiB.
        limit = (1.25 * total + 64 * 2**20) / 1e6

        def column(key):
            return "%.2f/%.2fs" % summary(times[key]) if times[key] else "-"

        def ratio(key):
            return "%6.2f" % (k_med / summary(times[key])[1]) if times[key] else "%6s" % "-"

        print("%-18s %8d %8.1f %15s %15s %15s %15s %6s %6s %6s %8.1f %8.1f" % (
            name, pages, total / 1e6, column("kestril"), column("cp"), column("listed"),
            column("sorted"), ratio("cp"), ratio("listed"), ratio("sorted"), peak_kib * 1024 / 1e6,
            limit))
        if args.each:
            for key, label in (("kestril", "kestril"), ("cp", "cp -r"), ("listed", "floor"),
                               ("sorted", "sorted")):
                if times[key]:
                    print("    %-8s %s" % (label + ":", " ".join("%.2f" % t for t in times[key])))
        sys.stdout.flush()
        if not args.no_reports:
            print_reports(name, *measure_reports(kestril, source, args.work, args.runs))
            sys.stdout.flush()
        if args.other_sets and name.startswith("realistic"):
            print_other_sets(name, *measure_other_sets(kestril, source, args.work, args.runs,
                                                       args.other_pages), each=args.each)
            sys.stdout.flush()
        if name.startswith("realistic100000") and not args.no_in_place:
            k, c = measure_in_place(kestril, source, args.work, args.runs)
            (k_min, k_med), (c_min, c_med) = summary(k), summary(c)
            print("%-18s %8d %9.1f %7.2f/%-7.2fs %7.2f/%-7.2fs %7.2f   (in place; cp over existing files)" % (
                name, pages, total / 1e6, k_min, k_med, c_min, c_med, k_med / c_med))
    if "realistic10000" in per_page and "realistic100000" in per_page:
        print("time per page: %.1f us at 10,000 pages, %.1f us at 100,000 pages: growth %.2f" % (
            per_page["realistic10000"] * 1e6, per_page["realistic100000"] * 1e6,
            per_page["realistic100000"] / per_page["realistic10000"]))
    if "realistic100000" in per_page and "realistic1000000" in per_page:
        print("time per page: %.1f us at 100,000 pages, %.1f us at 1,000,000 pages: growth %.2f" % (
            per_page["realistic100000"] * 1e6, per_page["realistic1000000"] * 1e6,
            per_page["realistic1000000"] / per_page["realistic100000"]))


if __name__ == "__main__":
    main()
