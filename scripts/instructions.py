#!/usr/bin/env python3
"""Instructions per call of a function, counted by callgrind.

On a shared machine wall times of a benchmark drift from run to run; the
number of instructions a function executes does not. This runs a benchmark
program under valgrind's callgrind, collecting only inside the named
function, and prints how often it ran and how many instructions one call
took on average.

  scripts/instructions.py BINARY FILTER FUNCTION [MIN_TIME]

BINARY is a benchmark program, FILTER its --benchmark_filter, FUNCTION a
pattern callgrind matches against function names (e.g. '*cycle*'), and
MIN_TIME the --benchmark_min_time in seconds (default 2; under callgrind a
program runs some fifty times slower). Needs valgrind.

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


def calls_and_instructions(path, pattern):
    """Sums the calls into, and the instructions of, functions matching pattern."""
    names = {}
    calls = 0
    matching_callee = False
    total = None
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
            elif line.startswith("totals:") or line.startswith("summary:"):
                total = int(line.split(":", 1)[1].split()[0])
    return calls, total


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    binary, bench_filter, function = sys.argv[1:4]
    min_time = sys.argv[4] if len(sys.argv) == 5 else "2"
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "callgrind.out")
        subprocess.run(
            ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
             f"--toggle-collect={function}", binary,
             f"--benchmark_filter={bench_filter}", f"--benchmark_min_time={min_time}"],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        calls, total = calls_and_instructions(out, function)
    if not calls or total is None:
        sys.exit(f"no call of a function matching {function!r} was seen")
    print(f"{function}: {calls} calls, {total / calls:.0f} instructions per call")


if __name__ == "__main__":
    main()
