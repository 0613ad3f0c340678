#!/usr/bin/env python3
"""Peak memory of the whole program on a large database of small records.

usage: peak.py LOREWICK [--cards N] [--root DIR] [--runs N]

Writes, in a folder of its own below DIR (default /dev/shm, else the temporary folder), a
database of N cards (default 1,500,000) in the layout the import writes: "oracle.xml" with one
short record per card (about 100 MB for 1.5 million) and "cards_summary.xml" with one for every
third card. Then measures the peak resident memory (the process's maximum resident set) of
  print    "-print" of a card's exact name (the database and one page)
  forgive  "-print" of a misspelt name (the list filled and sorted, and the forgiving lookup's
           name index)
  window   the window started offscreen until its list is filled and the name index built
           (LOREWICK_QUIT_AFTER_FILL)
  refused  "-print" on a database whose "oracle.xml" the XML parser refuses for its memory cap
           (not in the plain layout, and more elements than the cap allows)
and the same on the 20-card sample beside the program (the bare program), checking each
result: the card printed, the list filled, the refused file's error. The target: the database
costs at most twice its files above the bare program, and a refused file at most its size.
Prints a Markdown table; the medians of the runs (default 1). The folder is deleted at the end.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from private_environment import private_environment

MIB = 1024 * 1024


def card_name(number):
    """Two words, shuffled over the alphabet, so that the sort has work to do."""
    k = (number * 2654435761) % 4294967291
    first = "BCDFGHKLMNPRSTVW"[k % 16] + "aeiou"[k // 16 % 5] + "rlnst"[k // 80 % 5]
    return "%s%s %07d" % (first, "ox"[k // 400 % 2], number)


def write_database(folder, cards):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "oracle.xml"), "w", encoding="ascii") as f:
        f.write("<table>")
        for n in range(cards):
            f.write('<card id="c%07d" name="%s"><![CDATA[<b>%s</b><br>{%d}]]></card>'
                    % (n, card_name(n), "T", n % 10))
        f.write("</table>")
    with open(os.path.join(folder, "cards_summary.xml"), "w", encoding="ascii") as f:
        f.write("<table>")
        for n in range(0, cards, 3):
            f.write('<card id="c%07d" name="%s" sets="OR" textsource="Oracle">'
                    '<![CDATA[<p>R%d</p>]]></card>' % (n, card_name(n), n))
        f.write("</table>")


def write_refused(folder, size):
    """A file of `size` bytes whose tree the parser's memory cap refuses: a comment makes it
    leave the plain layout, and four-byte empty elements cost some sixty bytes each."""
    os.makedirs(folder, exist_ok=True)
    head, tail = "<table><!-- not plain -->", "</table>"
    count = (size - len(head) - len(tail)) // 4
    with open(os.path.join(folder, "oracle.xml"), "w", encoding="ascii") as f:
        f.write(head)
        chunk = "<a/>" * 65536
        for _ in range(count // 65536):
            f.write(chunk)
        f.write("<a/>" * (count % 65536))
        f.write(tail)
    with open(os.path.join(folder, "cards_summary.xml"), "w", encoding="ascii") as f:
        f.write("<table></table>")


def peak_of(argv, env):
    """Runs `argv` and gives (status, stdout, stderr, peak KiB), the peak from wait4."""
    process = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = process.stdout.read()
    err = process.stderr.read()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, out, err, usage.ru_maxrss


def measure(kind, program, data, env):
    """Peak KiB of one run of `kind` on `data`, after checking what it gave."""
    if kind == "window":
        status, out, err, peak = peak_of([program, "-data", data],
                                         dict(env, LOREWICK_QUIT_AFTER_FILL="1"))
        ok = status == 0 and out.startswith(b"filled")
    elif kind == "refused":
        status, out, err, peak = peak_of([program, "-data", data, "-print", "c"], env)
        ok = status == 1 and b"Could not allocate memory" in err
    else:
        name = "Salt" if "sample" in kind else card_name(7 if kind == "print" else 8)
        wanted = name.encode()
        if kind == "forgive":
            name = name[:2] + name[3:]  # a letter dropped
        status, out, err, peak = peak_of([program, "-data", data, "-print", name], env)
        ok = status == 0 and out.startswith(wanted)
    if not ok:
        raise RuntimeError("%s on %s gave status %d: %s%s" % (kind, data, status, out[:200],
                                                               err[:400]))
    return peak


def file_bytes(folder):
    return sum(os.path.getsize(os.path.join(folder, f))
               for f in ("oracle.xml", "cards_summary.xml"))


def main():
    args = sys.argv[1:]
    options = {"--cards": "1500000", "--root": "/dev/shm" if os.path.isdir("/dev/shm") else None,
               "--runs": "1"}
    for option in list(options):
        if option in args:
            i = args.index(option)
            options[option] = args[i + 1]
            del args[i:i + 2]
    if len(args) != 1:
        sys.exit(__doc__)
    program = os.path.abspath(args[0])
    sample = os.path.join(os.path.dirname(program), "Data") + "/"
    cards, runs = int(options["--cards"]), int(options["--runs"])
    scratch = tempfile.mkdtemp(prefix="lorewick-peak-", dir=options["--root"])
    try:
        env = private_environment(scratch)
        data = os.path.join(scratch, "data") + "/"
        refused = os.path.join(scratch, "refused") + "/"
        write_database(data, cards)
        write_refused(refused, 100 * 1000 * 1000)

        def median(kind, folder):
            return statistics.median(measure(kind, program, folder, env) for _ in range(runs))

        files = file_bytes(data)
        bare_print = median("print-sample", sample)
        bare_window = median("window", sample)
        rows = []
        for kind, bare, label in (
                ("print", bare_print, '"-print" of a card'),
                ("forgive", bare_print, '"-print" of a misspelt name (list and name index)'),
                ("window", bare_window, "the window, list filled and name index built")):
            peak = median(kind, data)
            above = (peak * 1024 - bare * 1024) / files
            rows.append((label, peak, bare, files, above, above <= 2.0, "2× the files"))
        refused_bytes = os.path.getsize(os.path.join(refused, "oracle.xml"))
        peak = median("refused", refused)
        above = (peak * 1024 - bare_print * 1024) / refused_bytes
        rows.append(("a refused \"oracle.xml\" (\"-print\")", peak, bare_print, refused_bytes,
                     above, above <= 1.0, "its size"))

        print("%s cards; database files %.1f MiB" % (f"{cards:,}", files / MIB))
        print()
        print("| peak resident memory | peak | bare program | files | above the bare program "
              "| target |")
        print("|---|---|---|---|---|---|")
        for label, peak, bare, size, above, met, target in rows:
            print("| %s | %.1f MiB | %.1f MiB | %.1f MiB | %.1f MiB (%.2f×) | ≤ %s: %s |" % (
                label, peak / 1024, bare / 1024, size / MIB, peak / 1024 - bare / 1024, above,
                target, "met" if met else "**missed**"))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
