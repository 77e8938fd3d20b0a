#!/usr/bin/env python3
"""Instructions per call of a function, counted by callgrind.

On a shared machine wall times of a benchmark drift from run to run; the
number of instructions a function executes does not. This runs a benchmark
program under valgrind's callgrind, collecting only inside the named
function, and prints how often it ran and how many instructions one call
took on average.

  scripts/instructions.py [--cache] BINARY FILTER FUNCTION [MIN_TIME]

BINARY is a benchmark program, FILTER its --benchmark_filter, FUNCTION a
pattern callgrind matches against function names (e.g. '*cycle*'), and
MIN_TIME the --benchmark_min_time in seconds (default 2; under callgrind a
program runs some fifty times slower). With --cache, callgrind also
simulates the caches and the first-level misses per call are printed (a
ratio of instructions can hide a gap in wall time that misses explain).
Needs valgrind.

Example: the two host start/stop benchmarks, whose bodies are kept out of
line for this:

  scripts/instructions.py build/default/bin/host_bench 'startStop:quillmere$' '*startStopCycle*'
  scripts/instructions.py build/default/bin/host_bench 'startStop:baseline$' '*baselineCycle*'
"""

import fnmatch
import os
import re
import subprocess
import sys
import tempfile


def calls_and_costs(path, pattern):
    """Sums the calls into functions matching pattern, and the program's
    totals per event (the collection covered only those functions)."""
    names = {}
    calls = 0
    matching_callee = False
    events = []
    totals = None
    with open(path) as out:
        for line in out:
            named = re.match(r"(c?fn)=\((\d+)\)(?: (.*))?", line)
            if named:
                kind, fid, name = named.groups()
                if name:
                    names[fid] = name.strip()
                matching_callee = kind == "cfn" and fnmatch.fnmatch(names.get(fid, ""), pattern)
                continue
            if matching_callee and line.startswith("calls="):
                calls += int(line.split("=", 1)[1].split()[0])
                matching_callee = False
            elif line.startswith("events:"):
                events = line.split(":", 1)[1].split()
            elif line.startswith("totals:") or line.startswith("summary:"):
                totals = [int(v) for v in line.split(":", 1)[1].split()]
    return calls, dict(zip(events, totals or []))


def main():
    args = sys.argv[1:]
    cache = bool(args) and args[0] == "--cache"
    if cache:
        args = args[1:]
    if len(args) not in (3, 4):
        sys.exit(__doc__)
    binary, bench_filter, function = args[:3]
    min_time = args[3] if len(args) == 4 else "2"
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "callgrind.out")
        subprocess.run(
            ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
             f"--toggle-collect={function}"] + (["--cache-sim=yes"] if cache else []) +
            [binary, f"--benchmark_filter={bench_filter}", f"--benchmark_min_time={min_time}"],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        calls, costs = calls_and_costs(out, function)
    if not calls or "Ir" not in costs:
        sys.exit(f"no call of a function matching {function!r} was seen")
    line = f"{function}: {calls} calls, {costs['Ir'] / calls:.0f} instructions per call"
    if cache:
        line += (f", {costs.get('I1mr', 0) / calls:.0f} instruction-cache and "
                 f"{(costs.get('D1mr', 0) + costs.get('D1mw', 0)) / calls:.0f} data-cache "
                 "first-level misses per call")
    print(line)


if __name__ == "__main__":
    main()
