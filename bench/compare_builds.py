#!/usr/bin/env python3
"""Compares sqh-bench between two builds of the library, say before and after
a new SQLite: runs the benchmark of each build's tree in turn (old, new, old,
new, ...), each run pinned to one CPU, in each floating-point state asked for,
and prints, per workload and way, the median over the runs of each build's
median time per unit, their ratio (new / old), the noise: the larger
spread (max / min - 1) between the runs of one build, and the ratios of the
pairs of runs made one after the other (new N / old N).

  python3 bench/compare_builds.py OLD_BIN NEW_BIN OUT_DIR [--cpu N] [--repeats R]
          [--state "OPTIONS"]... [--summarize-only] [--brief] [-- BENCH OPTIONS]

OLD_BIN and NEW_BIN are the `bin` folders of two Windows build trees
(build/windows/bin), each with its Wine prefix beside it as the build makes
it (../wineprefix). Every run's output is kept in OUT_DIR (STATE-BUILD-N.txt),
so --summarize-only prints the tables again, from the runs made so far
(--brief: one table of the ratios in every state). A run already in OUT_DIR
is not made again, so a larger --repeats adds runs.
A state is a string of sqh-bench options, "" for the default state; BENCH
OPTIONS (after --) go to every run, say `--rounds 5 --sizes 10000`.
"""
import argparse
import math
import os
import re
import statistics
import subprocess
import sys
import time

# One result line of sqh-bench (see print_header in bench.cpp).
# Numbers are taken loosely: at 24-bit x87 precision (--x87 007F) msvcrt's
# printf, which runs in the benchmark's state, now and then writes a digit
# as ':' ("+3.:0"); such a number is left out.
LINE = re.compile(r"^(.{56}) +(\S+) (\S+) +(\S+)  (.{26}) +(\S+) +(\S+)  "
                  r"\[(\S+) \.\. (\S+)\] +(\S+)\s*$")


def number(text):
    try:
        return float(text)
    except ValueError:
        return math.nan


def state_tag(state):
    return re.sub(r"[^0-9A-Za-z]+", "_", state).strip("_") or "default"


def run_once(bin_dir, cpu, options, out_file):
    """One sqh-bench run in bin_dir under Wine, pinned to `cpu`; waits for
    the prefix's wineserver to quit, so that no run overlaps the next."""
    prefix = os.path.abspath(os.path.join(bin_dir, "..", "wineprefix"))
    env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win32", WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    command = ["taskset", "-c", str(cpu), "wine", "sqh-bench.exe"] + options
    load = os.getloadavg()
    start = time.time()
    with open(out_file + ".part", "w") as out:
        out.write("# %s\n# in %s; load average %.2f %.2f %.2f; %s UTC\n" % (
            " ".join(command), bin_dir, *load, time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime())))
        out.flush()
        rc = subprocess.call(command, cwd=bin_dir, env=env, stdout=out, stderr=subprocess.STDOUT)
    subprocess.call(["wineserver", "-w"], env=env)
    if rc != 0:
        sys.exit("compare_builds: %s failed (%d), see %s.part" % (" ".join(command), rc, out_file))
    os.replace(out_file + ".part", out_file)
    print("  %s: %.0f s, load average before %.2f" % (os.path.basename(out_file),
                                                      time.time() - start, load[0]), flush=True)


def parse(path):
    """{(workload, rows, way): (direct ns, way ns, ratio, +ns)} of one run."""
    results = {}
    with open(path) as f:
        for line in f:
            m = LINE.match(line.rstrip("\n"))
            if m:
                key = (m.group(1).strip(), m.group(2), m.group(5).strip())
                results[key] = tuple(number(m.group(g)) for g in (4, 6, 7, 10))
    return results


def spread(values):
    """How far apart the runs of one build are: max / min - 1."""
    return max(values) / min(values) - 1 if len(values) > 1 and min(values) > 0 else 0.0


def compared(runs, key, field):
    """Medians of both builds, their ratio (marked * when new is slower by
    more than the noise), the noise, and the ratios of the pairs of runs made
    one after the other (new N / old N: median [min .. max]; a slow drift of
    the machine falls on both runs of a pair), as table cells."""
    values = {b: [r[key][field] for r in runs[b]] for b in runs}
    clean = {b: [v for v in values[b] if not math.isnan(v)] for b in values}
    old, new = (statistics.median(clean[b]) for b in ("old", "new"))
    noise = max(spread(v) for v in clean.values())
    pairs = [n / o for o, n in zip(values["old"], values["new"])
             if not (math.isnan(o) or math.isnan(n))]
    return ["%.2f" % old, "%.2f" % new,
            "%.3f%s" % (new / old, " *" if new / old - 1 > noise else ""), "%.3f" % noise,
            "%.3f [%.3f .. %.3f]" % (statistics.median(pairs), min(pairs), max(pairs))]


def load_runs(out_dir, state):
    """{"old": [run, ...], "new": [...]} of one state, and the keys that every
    run printed, in the benchmark's order."""
    tag = state_tag(state)
    runs = {}
    for build in ("old", "new"):
        names = sorted((n for n in os.listdir(out_dir)
                        if re.fullmatch(r"%s-%s-\d+\.txt" % (re.escape(tag), build), n)),
                       key=lambda n: int(re.search(r"-(\d+)\.txt$", n).group(1)))
        runs[build] = [parse(os.path.join(out_dir, n)) for n in names]
    if not runs["old"] or not runs["new"]:
        return None, []
    return runs, [k for k in runs["old"][0] if all(k in r for b in runs.values() for r in b)]


def row_cells(key):
    return [key[0], "" if key[1] == "-" else key[1], key[2]]


def state_name(state):
    return state or "default state (x87 037F, MXCSR 1F80)"


def summarize(out_dir, states):
    for state in states:
        runs, keys = load_runs(out_dir, state)
        if not runs:
            continue
        print("\n### %s: %d and %d runs\n"
              % (state_name(state), len(runs["old"]), len(runs["new"])))
        print("The host's time per unit through the library (median of the runs' medians):\n")
        print("| Workload | Rows | Way | old ns | new ns | new/old | noise | pairs |")
        print("|---|---:|---|---:|---:|---:|---:|---|")
        for key in keys:
            print("| " + " | ".join(row_cells(key) + compared(runs, key, 1)) + " |")
        print("\nSQLite linked in directly:\n")
        print("| Workload | Rows | old ns | new ns | new/old | noise | pairs |")
        print("|---|---:|---:|---:|---:|---:|---|")
        seen = set()
        for key in keys:
            if key[:2] in seen:
                continue
            seen.add(key[:2])
            print("| " + " | ".join(row_cells(key)[:2] + compared(runs, key, 0)) + " |")
        print("\nWhat the library costs, each build (medians of the runs' ratio and +ns/unit):\n")
        print("| Workload | Rows | Way | ratio old | ratio new | +ns old | +ns new |")
        print("|---|---:|---|---:|---:|---:|---:|")
        for key in keys:
            med = {b: [statistics.median(r[key][f] for r in runs[b] if not math.isnan(r[key][f]))
                       for f in (2, 3)] for b in runs}
            print("| " + " | ".join(row_cells(key) + [
                "%.3f" % med["old"][0], "%.3f" % med["new"][0],
                "%+.2f" % med["old"][1], "%+.2f" % med["new"][1]]) + " |")
        print("\n(* new slower than old by more than the noise)")


def summarize_brief(out_dir, states):
    """One table for all states: per workload and way, new/old of the host's
    time through the library and of the direct side, each with its noise."""
    loaded = [(s,) + load_runs(out_dir, s) for s in states]
    loaded = [t for t in loaded if t[1]]
    if not loaded:
        return
    print("new/old (noise): through the library; SQLite linked in directly\n")
    print("| Workload | Rows | Way | " + " | ".join(state_name(s) for s, _, _ in loaded) + " |")
    print("|---|---:|---|" + "---|" * len(loaded))
    keys = loaded[0][2]
    seen = set()
    for key in keys:
        cells = row_cells(key)
        for _, runs, state_keys in loaded:
            if key not in state_keys:
                cells.append("")
                continue
            way = compared(runs, key, 1)
            text = "%s (%s)" % (way[2], way[3])
            if key[:2] not in seen:
                direct = compared(runs, key, 0)
                text += "; %s (%s)" % (direct[2], direct[3])
            cells.append(text)
        seen.add(key[:2])
        print("| " + " | ".join(cells) + " |")
    print("\n(* new slower than old by more than the noise; the direct side is given on the "
          "first way of each workload)")


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("old_bin")
    p.add_argument("new_bin")
    p.add_argument("out_dir")
    p.add_argument("--cpu", type=int, default=1, help="the CPU every run is pinned to")
    p.add_argument("--repeats", type=int, default=5, help="runs of each build in each state")
    p.add_argument("--state", action="append", help='sqh-bench options of one state; "" default')
    p.add_argument("--summarize-only", action="store_true",
                   help="print the tables of the runs made")
    p.add_argument("--brief", action="store_true", help="one table of ratios for all states")
    args, rest = p.parse_known_args()
    bench_options = rest[1:] if rest[:1] == ["--"] else rest
    states = args.state if args.state is not None else [""]
    os.makedirs(args.out_dir, exist_ok=True)
    if not args.summarize_only:
        for n in range(1, args.repeats + 1):
            for state in states:
                for build, bin_dir in (("old", args.old_bin), ("new", args.new_bin)):
                    out = os.path.join(args.out_dir, "%s-%s-%d.txt" % (state_tag(state), build, n))
                    if not os.path.exists(out):
                        run_once(bin_dir, args.cpu, state.split() + bench_options, out)
    (summarize_brief if args.brief else summarize)(args.out_dir, states)


if __name__ == "__main__":
    main()
