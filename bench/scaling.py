#!/usr/bin/env python3
"""How the whole program's work grows with the number of cards.

usage: scaling.py LOREWICK LOREWICK_GEN DATA_ROOT SIZE... [--compare OTHER_LOREWICK] [--runs N]

For each size, makes (once) a synthetic card pool in DATA_ROOT/SIZE with LOREWICK_GEN and
imports it, then runs, N times each (default 5) and in turn with OTHER_LOREWICK when given:
  load    a whole "-print" of the pool's typical card (reading the database is most of it)
  start   the window started offscreen until its list is filled (LOREWICK_QUIT_AFTER_FILL)
  import  "-import" of the pool's sources into a copy of its folder
Each figure is the median CPU time (user + system, from the process's resource usage) and
peak resident memory of the runs: CPU time is what a shared machine disturbs least. The
exponent k between two sizes is log(t2 / t1) / log(n2 / n1): 1 for linear growth.
Prints a Markdown table.
"""
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from private_environment import private_environment


def run(argv, env):
    """CPU seconds and peak resident KiB of one run of `argv`."""
    process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        raise RuntimeError("%s ended with status %d" % (" ".join(argv), status))
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def manifest_value(data, key):
    """A value of the pool's manifest, as the bytes the generator wrote."""
    with open(os.path.join(data, "manifest.txt"), "rb") as f:
        for line in f:
            if line.startswith(key.encode() + b"="):
                return line.split(b"=", 1)[1].rstrip(b"\r\n")
    raise KeyError(key)


def measure(program, data, env, kind, scratch):
    if kind == "load":
        return run([program.encode(), b"-data", data.encode(), b"-print",
                    manifest_value(data, "typical")], env)
    if kind == "start":
        return run([program, "-data", data], dict(env, LOREWICK_QUIT_AFTER_FILL="1"))
    copy = os.path.join(scratch, "import")
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(data, copy)
    return run([program, "-import", "-data", copy], env)


def main():
    args = sys.argv[1:]
    runs, compare = 5, None
    if "--runs" in args:
        i = args.index("--runs")
        runs = int(args[i + 1])
        del args[i:i + 2]
    if "--compare" in args:
        i = args.index("--compare")
        compare = args[i + 1]
        del args[i:i + 2]
    program, gen, root = args[:3]
    sizes = [int(s) for s in args[3:]]
    programs = [("new", program)] + ([("old", compare)] if compare else [])
    scratch = tempfile.mkdtemp(prefix="lorewick-scaling-")
    env = private_environment(scratch)
    results = {}  # (name, kind, size) -> (cpu, peak)
    try:
        for size in sizes:
            data = os.path.join(root, str(size))
            if not os.path.exists(os.path.join(data, "cards_summary.xml")):
                subprocess.run([gen, "--cards", str(size), data], check=True,
                               stdout=subprocess.DEVNULL)
                subprocess.run([program, "-import", "-data", data], env=env, check=True,
                               stdout=subprocess.DEVNULL)
            for kind in ("load", "start", "import"):
                samples = {name: [] for name, _ in programs}
                for _ in range(runs):  # the programs in turn, so load changes hit both
                    for name, path in programs:
                        if kind == "import" and name == "old":
                            continue  # the import is the same in both
                        samples[name].append(measure(path, data, env, kind, scratch))
                for name, values in samples.items():
                    if values:
                        results[(name, kind, size)] = (
                            statistics.median(v[0] for v in values),
                            statistics.median(v[1] for v in values))
                print("measured %s at %d" % (kind, size), file=sys.stderr)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    print("| figure | program | " + " | ".join(f"{s:,} cards" for s in sizes) +
          " | exponent %s→%s |" % (f"{sizes[0]:,}", f"{sizes[-1]:,}"))
    print("|---|---|" + "---|" * len(sizes) + "---|")
    for kind in ("load", "start", "import"):
        for name, _ in programs:
            cells = [results.get((name, kind, s)) for s in sizes]
            if None in cells:
                continue
            first, last = cells[0][0], cells[-1][0]
            k = math.log(last / first) / math.log(sizes[-1] / sizes[0])
            print("| %s CPU | %s | %s | %.2f |" % (
                kind, name, " | ".join("%.0f ms" % (c[0] * 1000) for c in cells), k))
        for name, _ in programs:
            cells = [results.get((name, kind, s)) for s in sizes]
            if None in cells or kind == "import":
                continue
            print("| %s peak memory | %s | %s | |" % (
                kind, name, " | ".join("%.1f MiB" % (c[1] / 1024) for c in cells)))


if __name__ == "__main__":
    main()
