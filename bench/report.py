#!/usr/bin/env python3
"""Turns the benchmark results of bench/run.sh into docs/PERFORMANCE.md.

usage: report.py RESULTS_DIR OUTPUT.md SIZE...

RESULTS_DIR holds one Google Benchmark JSON file per program and size
(<program>-<size>.json). Each figure is the median over the repetitions; a figure
named X has its floor, when it has one, in the figure named X.floor.
"""
import datetime
import glob
import json
import math
import os
import re
import subprocess
import sys

# Figure, what it measures, its growth with the number of cards, its target.
# A target is ("below", milliseconds), ("ratio", times the floor), ("ratio+", times the floor,
# plus milliseconds), ("ratio of", times, [figures whose sum is the floor]) or None.
FIGURES = [
    ("Import", "import of the three sources into the three database files", "n",
     ("below", 1000.0)),
    ("LoadDatabase", "loading the card database (both files)", "n", ("ratio", 1.5)),
    ("FillList", "filling and sorting the card list", "n log n", ("below", 25.0)),
    ("Search", "one keystroke's search (every prefix of 1,000 names)", "log n",
     ("below", 0.050)),
    ("NameIndex", "building the forgiving lookup's name index, once, at its first use",
     "n log n", None),
    ("ForgivingLookUp", "one lookup of a text no name begins with (a mix of selections)",
     "log n", ("below", 1.0)),
    ("ComposePage/typical", "composing and importing a typical card's page", "1", None),
    ("ComposePage/longest", "composing and importing the longest page", "1", None),
    ("HostilePage/symbols", "a page of 20,000 symbols imported and laid out", "1",
     ("below", 2000.0)),
    ("HostilePage/sizes", "a page of 20,000 pictures of distinct sizes", "1",
     ("below", 2000.0)),
    ("HostilePage/tall", "a page of 300 pictures of 32767 x 32767 pixels", "1",
     ("below", 2000.0)),
    ("HostilePage/word", "a page of one word of 1,000,000 letters", "1", ("below", 2000.0)),
    ("LookUp/cached", "from LookUp to the card window's page laid out, pictures cached",
     "log n", ("below", 10.0)),
    ("LookUp/uncached", "the same with the pictures not yet cached", "log n", None),
    ("BackForward", "a step back or forward in the docked card window, page laid out", "1",
     ("ratio of", 1.0, ["LookUp/cached"])),
    ("RecentAppend", "the one append a lookup makes to the recent cards", "1", None),
    ("ListRead/favourites", "reading a favourites file of 10,000 cards", "1", ("below", 5.0)),
    ("ListRead/history", "reading a history file of 10,000 cards (200 kept)", "1",
     ("below", 5.0)),
    ("GetBitmap/cold", "first GetBitmap of a symbol (read, decode)", "1", None),
    ("GetBitmap/warm", "GetBitmap of a cached symbol", "1", None),
    ("GetScaledBitmap/cold", "first 16 x 16 copy of a symbol", "1", None),
    ("GetScaledBitmap/warm", "cached 16 x 16 copy", "1", None),
    ("PackFileExists", "PackFileExists of the last of 300 entries", "1", None),
    ("PackEntryRead", "reading the last of 300 archive entries", "1", None),
    ("PackLookup/crowded", "21 lookups in an archive after 1,000,000 empty entries", "1", None),
    ("PackFolder/4000", "-pack of 4,000 small files", "1", None),
    ("Start", "process start to the main window shown and filled (offscreen)", "n",
     ("ratio of", 2.0, ["Start.floor", "LoadDatabase.floor"])),
    ("Print", "a whole \"-print\" of the typical card, process start to end", "n",
     ("ratio+", 1.5, 60.0)),
]

# The end-to-end lookups on a real X server (bench_latency): figure, what it measures, its
# growth, its target. Their floor is a bare Qt window shown on the same trigger.
LATENCY_FIGURES = [
    ("Latency/hidden", "search hotkey to the card painted, main window hidden in the tray",
     "log n", ("below", 16.7)),
    ("Latency/shown", "search hotkey to the card painted, main window shown behind",
     "log n", ("below", 16.7)),
    ("Latency/auto", "search hotkey to the card painted, first lookup right after a /auto "
     "start (before the idle preload)", "n", ("below", 100.0)),
    ("Latency/preloaded", "search hotkey to the card painted, first lookup after a /auto start "
     "once the idle preload is done", "log n", ("p90 below", 25.0)),
    ("DoubleCopy/hidden", "second copy (Ctrl held) to the card painted, main window hidden",
     "log n", ("below", 16.7)),
    ("DoubleCopy/shown", "second copy (Ctrl held) to the card painted, main window shown",
     "log n", ("below", 16.7)),
    ("DoubleCopy/auto", "second copy (Ctrl held) to the card painted, first lookup right after "
     "a /auto start (before the idle preload)", "n", ("below", 100.0)),
    ("DoubleCopy/preloaded", "second copy (Ctrl held) to the card painted, first lookup after "
     "a /auto start once the idle preload is done", "log n", ("p90 below", 25.0)),
]

# The find (bench_find, and the whole "-find" of bench_start): figure, what it measures, its
# target at 30,000 cards. ("plus", figure, ms): at most that figure plus the milliseconds.
FIND_FIGURES = [
    ("Find.fields", "reading every field of every card, as the first query naming each kind "
     "of field does", None),
    ("Find/word", "a word in the names (sk)", ("below", 5.0)),
    ("Find/exact", "a whole name (!\"Lamp of the Watch\")", ("below", 5.0)),
    ("Find/rules", "a phrase in the rules without reminder text (o:\"draw a card\")",
     ("below", 5.0)),
    ("Find/reminder", "a phrase in the rules with it (fo:\"can't be blocked\")", ("below", 5.0)),
    ("Find/rulings", "a phrase in the rulings (ru:\"triggers only once\")", ("below", 5.0)),
    ("Find/fields", "t:creature c:r mv<=2 pow>=2", ("below", 5.0)),
    ("Find/combined", "(t:artifact or t:land or c:m) -c:g r:u -o:draw tou!=1", ("below", 5.0)),
    ("Find/keystroke", "one keystroke in the find panel: the query run and the result list "
     "repainted", ("below", 16.7)),
    ("FindCommand/typical", "a whole \"-find t:creature c:r mv<=2\", process start to end",
     ("plus", "Print", 20.0)),
    ("FindCommand/texts", "a whole \"-find\" that reads the rules and the rulings of every "
     "card (t:creature o:draw or ru:...)", ("plus", "Print", 20.0)),
]


def find_rows(by_size, sizes):
    """The find's section: each figure at every size, its CPU time and its target; the memory
    of the fields."""
    if not any(name in by_size[size] for size in sizes for name, _, _ in FIND_FIGURES):
        return []
    header = " | ".join(f"{size:,} cards" for size in sizes)
    lines = ["## Find", "",
             "The find's fields are read the first time a query needs them (each source once: "
             "names; the oracle records' types and numbers; their rules; the rulings; the card "
             "index), never at start. Times are wall clock (CPU in parentheses).", "",
             "| figure | %s | target (30,000 cards) |" % header,
             "|---|%s---|" % ("---|" * len(sizes))]
    for name, what, target in FIND_FIGURES:
        cells, verdict_cell = [], ""
        for size in sizes:
            figures = by_size[size]
            run = figures.get(name)
            if run is None or "error" in run:
                cells.append("—" if run is None else "failed: %s" % run["error"])
                continue
            value = milliseconds(run)
            cpu = cpu_milliseconds(run)
            cells.append(show_time(value) + (" (%s)" % show_time(cpu) if cpu is not None else ""))
            if size == 30000 and target:
                if target[0] == "plus":
                    base = figure_time(figures, target[1])
                    if base is not None:
                        bound = base + target[2]
                        verdict_cell = ("met" if value <= bound else "**missed**") + \
                            " (≤ %s + %s = %s)" % (target[1], show_time(target[2]),
                                                   show_time(bound))
                else:
                    verdict_cell = verdict(target, value, None)
        lines.append("| %s: %s | %s | %s |" % (name, what, " | ".join(cells), verdict_cell))
    memory = []
    for size in sizes:
        run = by_size[size].get("Find.fields")
        if run and "error" not in run and "fields_KiB" in run:
            mib = run["fields_KiB"] / 1024
            parts = ", ".join("%s %.1f" % (column, run[column + "_KiB"] / 1024)
                              for column in ("name", "type", "rules", "rulings", "sets",
                                             "rarities") if column + "_KiB" in run)
            target = (" (%s: < 10 MiB)" % ("met" if mib < 10 else "**missed**")) \
                if size == 30000 else ""
            memory.append("%s cards: %.1f MiB%s; of it the texts, in MiB: %s." % (
                f"{size:,}", mib, target, parts))
    if memory:
        lines += ["", "Memory of all the fields: " + " ".join(memory)]
    return lines + [""]


def load_results(results_dir, size):
    figures = {}
    for path in sorted(glob.glob(os.path.join(results_dir, "*-%s.json" % size))):
        with open(path) as f:
            data = json.load(f)
        for run in data.get("benchmarks", []):
            if run.get("error_occurred"):
                name = base_name(run["name"])
                figures[name] = {"error": run.get("error_message", "error")}
                continue
            if run.get("run_type") == "aggregate" and run.get("aggregate_name") != "median":
                continue
            name = base_name(run.get("run_name", run["name"]))
            figures[name] = run
    return figures


def base_name(name):
    # "LoadDatabase.memory/iterations:1/repeats:1" -> "LoadDatabase.memory"
    return re.sub(r"/(iterations|repeats|real_time|manual_time|min_time)(:[^/]*)?", "",
                  name).replace("_median", "")


def milliseconds(run):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run.get("time_unit", "ns")]
    return run["real_time"] * scale


def show_time(ms):
    if ms is None:
        return "—"
    if ms < 1.0:
        return "%.1f µs" % (ms * 1000) if ms < 0.1 else "%.0f µs" % (ms * 1000)
    return "%.1f ms" % ms if ms < 100 else "%.0f ms" % ms


def figure_time(figures, name):
    run = figures.get(name)
    if not run or "error" in run:
        return None
    return milliseconds(run)


def cpu_milliseconds(run):
    """The benchmark process's CPU time of a figure measured in that process; None for one
    whose time is another process's (manual time)."""
    if not run or "error" in run or "manual_time" in run.get("name", ""):
        return None
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run.get("time_unit", "ns")]
    return run["cpu_time"] * scale


def cpu_column(figures, name):
    cpu = cpu_milliseconds(figures.get(name))
    if cpu is None:
        return ""
    floor = cpu_milliseconds(figures.get(name + ".floor"))
    return show_time(cpu) + (" (%s)" % show_time(floor) if floor is not None else "")


def figure_cpu(figures, name):
    """The CPU time of a figure: the benchmark process's, or the program's (cpu_ms)."""
    run = figures.get(name)
    if run and "error" not in run and "cpu_ms" in run:
        return run["cpu_ms"]
    return cpu_milliseconds(run)


def floor_time(figures, name):
    """The floor of a figure: X.floor, or for a case A/b the floor A.floor of all its cases."""
    floor = figure_time(figures, name + ".floor")
    if floor is None and "/" in name:
        floor = figure_time(figures, name.split("/")[0] + ".floor")
    return floor


def verdict(target, value, floor, figures=None):
    if target is None or value is None:
        return ""
    kind, limit = target[0], target[1]
    if kind == "below":
        return ("met" if value < limit else "**missed**") + " (< %s)" % show_time(limit)
    if kind == "p90 below":
        return ("met" if value < limit else "**missed**") + " (90th percentile < %s)" % \
            show_time(limit)
    if kind == "ratio of":
        parts = [figure_time(figures or {}, part) for part in target[2]]
        if None in parts:
            return ""
        bound = limit * sum(parts)
        return ("met" if value <= bound else "**missed**") + " (≤ %.0f× (%s) = %s)" % (
            limit, " + ".join(target[2]), show_time(bound))
    if floor is None:
        return ""
    if kind == "ratio+":
        bound = limit * floor + target[2]
        return ("met" if value <= bound else "**missed**") + " (≤ %.1f× floor + %s = %s)" % (
            limit, show_time(target[2]), show_time(bound))
    return ("met" if value <= limit * floor else "**missed**") + " (≤ %.1f× floor)" % limit


def machine():
    def run(command):
        try:
            return subprocess.run(command, capture_output=True, text=True).stdout
        except OSError:
            return ""
    lscpu = run(["lscpu"])
    model = re.search(r"Model name:\s*(.+)", lscpu)
    cores = os.cpu_count()
    with open("/proc/meminfo") as f:
        total = int(re.search(r"MemTotal:\s*(\d+)", f.read()).group(1))
    return "%s, %d cores, %.1f GiB memory, %s" % (
        model.group(1).strip() if model else "unknown CPU", cores, total / 1048576,
        run(["uname", "-sr"]).strip())


def load_note(results_dir):
    loads = []
    for moment in ("before", "after"):
        path = os.path.join(results_dir, "loadavg-" + moment)
        if os.path.exists(path):
            with open(path) as f:
                loads.append("%s %s" % (moment, f.read().strip()))
    if not loads:
        return ""
    return "; load averages (1, 5, 15 minutes) %s: figures taken while other work runs " \
           "are slower than on a quiet machine" % ", ".join(loads)


def latency_rows(figures, size):
    """The end-to-end table of one size: median, spread, floor and target of each case."""
    if not any(name in figures for name, _, _, _ in LATENCY_FIGURES):
        return []
    lines = ["### End to end on an X server (Xvfb, openbox), %s cards" % f"{size:,}", "",
             "From the trigger in another program (an outside X client: the search hotkey "
             "pressed through XTest while its window is active and owns PRIMARY with the "
             "typical card's name; or its second copy to CLIPBOARD, Ctrl held, 150 ms after "
             "the first) to the card window's first paint after it maps, seen through the "
             "Damage extension. 50 lookups each; the first lookup of a running program is "
             "not counted. Floor: a bare Qt window shown on the same trigger. The CPU column "
             "is the processor time the program itself used from the trigger to the paint "
             "(all its threads, median): unlike the wall-clock time, other work on the "
             "machine does not lengthen it.", "",
             "| figure | median | 10th–90th percentile | least–most | CPU | floor (median) "
             "| ratio | target |",
             "|---|---|---|---|---|---|---|---|"]
    for name, what, _, target in LATENCY_FIGURES:
        run = figures.get(name)
        if run is None:
            continue
        if "error" in run:
            lines.append("| %s: %s | failed: %s | | | | | |" % (name, what, run["error"]))
            continue
        value = milliseconds(run)
        floor = floor_time(figures, name)
        missed = " (%d of 50 not painted within 10 s)" % run["missed"] if run.get("missed") else ""
        lines.append("| %s: %s%s | %s | %s – %s | %s – %s | %s | %s | %s | %s |" % (
            name, what, missed, show_time(value), show_time(run["p10_ms"]),
            show_time(run["p90_ms"]), show_time(run["min_ms"]), show_time(run["max_ms"]),
            show_time(run.get("cpu_ms")), show_time(floor),
            "%.2f" % (value / floor) if floor else "—",
            verdict(target if size == 30000 else None,
                    run["p90_ms"] if target and target[0] == "p90 below" else value, floor)))
    for name in ("Latency.floor", "DoubleCopy.floor"):
        run = figures.get(name)
        if run and "error" not in run:
            lines.append("| %s: the bare window | %s | %s – %s | %s – %s | %s | | | |" % (
                name, show_time(milliseconds(run)), show_time(run["p10_ms"]),
                show_time(run["p90_ms"]), show_time(run["min_ms"]), show_time(run["max_ms"]),
                show_time(run.get("cpu_ms"))))
    return lines + [""]


def memory_rows(figures_by_size, sizes):
    rows = []
    for size in sizes:
        figures = figures_by_size[size]
        load = figures.get("LoadDatabase.memory")
        start = figures.get("Start")
        if load and "error" not in load:
            added = load["resident_KiB"] / 1024
            files = load["files_KiB"] / 1024
            ok = "met" if added < 2.5 * files else "**missed**"
            rows.append("| resident memory added by LoadDatabase, %s cards | %.1f MiB | "
                        "%.1f MiB (the two files) | %.2f | %s (< 2.5× the files) |"
                        % (f"{size:,}", added, files, added / files, ok))
        if start and "error" not in start and "peak_KiB" in start:
            floor = figures.get("Start.floor", {})
            floor_peak = floor.get("peak_KiB")
            rows.append("| peak resident memory of the whole program (VmHWM), %s cards | "
                        "%.1f MiB | %s (bare Qt window) | %s | |"
                        % (f"{size:,}", start["peak_KiB"] / 1024,
                           "%.1f MiB" % (floor_peak / 1024) if floor_peak else "—",
                           "%.2f" % (start["peak_KiB"] / floor_peak) if floor_peak else "—"))
        index = figures.get("NameIndex")
        if index and "error" not in index and "index_KiB" in index:
            kib = index["index_KiB"]
            target = "%s (< 5 MiB)" % ("met" if kib < 5 * 1024 else "**missed**")
            rows.append("| memory of the forgiving lookup's name index, %s cards | %.1f MiB "
                        "| | | %s |" % (f"{size:,}", kib / 1024, target))
        forgiving = figures.get("ForgivingLookUp")
        if forgiving and "error" not in forgiving and "right_percent" in forgiving:
            rows.append("| forgiving lookup on 1,000 made selections, %s cards: their own "
                        "card shown | %.1f %% | %d of %d ordinary texts opened a card | | |"
                        % (f"{size:,}", forgiving["right_percent"],
                           forgiving["ordinary_opened"], forgiving["ordinary"]))
        prints = figures.get("Print"), figures.get("Print.sample")
        if load and "error" not in load and all(p and "error" not in p and "peak_KiB" in p
                                                for p in prints):
            added = (prints[0]["peak_KiB"] - prints[1]["peak_KiB"]) / 1024
            files = load["files_KiB"] / 1024
            ok = "" if size != 30000 else \
                ("met" if added <= 1.5 * files else "**missed**") + " (≤ 1.5× the files)"
            rows.append("| peak resident memory of \"-print\", %s cards, minus that of \"-print\" "
                        "on the sample | %.1f MiB | %.1f MiB (the two files) | %.2f | %s |"
                        % (f"{size:,}", added, files, added / files, ok))
        preloaded = figures.get("Latency/preloaded")
        if preloaded and "error" not in preloaded and "idle_resident_KiB" in preloaded:
            rows.append("| resident memory (VmRSS) of an idle /auto start after its preload "
                        "(X server), %s cards, median | %.1f MiB | | | |"
                        % (f"{size:,}", preloaded["idle_resident_KiB"] / 1024))
        lookup = figures.get("Latency/auto")
        if lookup and "error" not in lookup and "resident_KiB" in lookup:
            resident = lookup["resident_KiB"] / 1024
            target = "%s (< 50 MiB)" % ("met" if resident < 50 else "**missed**") \
                if size == 30000 else ""
            rows.append("| resident memory (VmRSS) of the program after its first lookup "
                        "(/auto start, X server), %s cards, median | %.1f MiB | | | %s |"
                        % (f"{size:,}", resident, target))
    return rows


def main():
    results_dir, output, sizes = sys.argv[1], sys.argv[2], [int(s) for s in sys.argv[3:]]
    by_size = {size: load_results(results_dir, size) for size in sizes}
    lines = [
        "# Performance",
        "",
        "Measured by `bench/run.sh` on %s." % machine(),
        "Release build, offscreen (the end-to-end lookups on an X server of their own); "
        "each figure is the median of the repetitions, wall-clock time. Data: synthetic card "
        "pools made by `bench/gen` (seeded, so every run sees the same cards), imported by "
        "the program itself. The floor of a figure is the least work of the same kind, "
        "measured in the same run: the ratio says how much the program adds to it. The CPU "
        "column is the processor time of figures measured inside the benchmark process "
        "(with its floor's): on a busy machine it stays near what a quiet one gives, while "
        "the wall-clock time grows. Each "
        "benchmark program in `build-release/bench/` also runs on its own, given "
        "`LOREWICK_BENCH_DATA` (for example `bench_latency` for the end-to-end lookups).",
        "",
        "Last run: %s%s." % (datetime.date.today().isoformat(), load_note(results_dir)),
        "",
    ]
    for size in sizes:
        figures = by_size[size]
        lines += ["## %s cards" % f"{size:,}", "",
                  "| figure | time | floor | ratio | target | CPU (its floor's) |",
                  "|---|---|---|---|---|---|"]
        for name, what, _, target in FIGURES:
            run = figures.get(name)
            if run is None:
                continue
            if "error" in run:
                lines.append("| %s: %s | failed: %s | | | | |" % (name, what, run["error"]))
                continue
            value = milliseconds(run)
            floor = figure_time(figures, name + ".floor")
            ratio = "%.2f" % (value / floor) if floor else "—"
            lines.append("| %s: %s | %s | %s | %s | %s | %s |" % (
                name, what, show_time(value), show_time(floor), ratio,
                verdict(target if size == 30000 else None, value, floor, figures),
                cpu_column(figures, name)))
        lines.append("")
        lines += latency_rows(figures, size)
    memory = memory_rows(by_size, sizes)
    if memory:
        lines += ["## Memory", "", "| figure | value | floor | ratio | target |",
                  "|---|---|---|---|---|"] + memory + [""]
    if len(sizes) >= 2:
        small, large = sizes[0], sizes[-1]
        r = large / small
        lines += ["## Growth from %s to %s cards" % (f"{small:,}", f"{large:,}"), "",
                  "Each step should grow with the number of cards n as the last column "
                  "says: by %.2f× for n, by about %.2f× for n log n (the sort), not at all "
                  "for the steps that touch one card. Where the floor grows faster than that "
                  "as well, the machine (its caches, its other work) is the cause, not the "
                  "program; the CPU growth is less disturbed by other work than the "
                  "wall-clock growth." % (r, r * math.log(large) / math.log(small)),
                  "",
                  "| figure | %s | %s | growth | its floor's growth | CPU growth | expected |"
                  % (f"{small:,}", f"{large:,}"),
                  "|---|---|---|---|---|---|---|"]
        for name, _, growth, _ in FIGURES + LATENCY_FIGURES:
            a, b = figure_time(by_size[small], name), figure_time(by_size[large], name)
            if a is None or b is None:
                continue
            expected = {"1": "1× (one card)", "log n": "≈ 1× (log n)",
                        "n": "%.2f× (n)" % r,
                        "n log n": "%.2f× (n log n)" % (r * math.log(large) / math.log(small))}
            fa = floor_time(by_size[small], name)
            fb = floor_time(by_size[large], name)
            floor_growth = "%.2f×" % (fb / fa) if fa and fb else "—"
            ca, cb = figure_cpu(by_size[small], name), figure_cpu(by_size[large], name)
            cpu_growth = "%.2f×" % (cb / ca) if ca and cb else "—"
            lines.append("| %s | %s | %s | %.2f× | %s | %s | %s |" % (
                name, show_time(a), show_time(b), b / a, floor_growth, cpu_growth,
                expected[growth]))
        lines.append("")
    lines += find_rows(by_size, sizes)
    notes = os.path.join(os.path.dirname(os.path.abspath(__file__)), "FINDINGS.md")
    if os.path.exists(notes):
        with open(notes) as f:
            lines += [f.read().rstrip(), ""]
    with open(output, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
