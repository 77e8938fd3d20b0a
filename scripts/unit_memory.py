#!/usr/bin/env python3
"""Compiles translation units of a configured build again, one compiler per
unit, and prints the peak memory (maximum resident set size) and wall time of
each, the heaviest first. The objects go to a scratch folder, so the build
itself is left as it is.

Usage: scripts/unit_memory.py [--build build/default] [--jobs N] [--top N]
                              [--limit-mb M] [REGEX]
REGEX picks the units by source path (default: every unit). With
--limit-mb, the script fails when any unit peaks above M MiB.
"""
import argparse
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor


def measure(entry, scratch, index):
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out = os.path.join(scratch, f"{index}.o")
    for i, arg in enumerate(args):
        if arg == "-o":
            args[i + 1] = out
    # GNU time reports the child's own peak, whatever else runs beside it.
    report = os.path.join(scratch, f"{index}.time")
    start = time.monotonic()
    result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + args,
                            cwd=entry["directory"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    seconds = time.monotonic() - start
    if result.returncode != 0:
        sys.exit(f"compiling {entry['file']} failed:\n{result.stderr}")
    with open(report) as f:
        peak_kb = int(f.read().split()[-1])
    return peak_kb / 1024.0, seconds, entry["file"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/default")
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    parser.add_argument("--top", type=int, default=15)
    parser.add_argument("--limit-mb", type=float)
    parser.add_argument("regex", nargs="?", default=".")
    options = parser.parse_args()
    with open(os.path.join(options.build, "compile_commands.json")) as f:
        entries = [e for e in json.load(f) if re.search(options.regex, e["file"])]
    if not entries:
        sys.exit("no unit matches " + options.regex)
    with tempfile.TemporaryDirectory() as scratch, ThreadPoolExecutor(options.jobs) as pool:
        results = list(pool.map(lambda ie: measure(ie[1], scratch, ie[0]), enumerate(entries)))
    results.sort(reverse=True)
    root = os.getcwd() + os.sep
    print(f"{'peak MiB':>9} {'seconds':>8}  unit ({len(results)} measured)")
    for peak, seconds, path in results[: options.top]:
        print(f"{peak:9.0f} {seconds:8.1f}  {path.removeprefix(root)}")
    if options.limit_mb is not None and results[0][0] > options.limit_mb:
        sys.exit(f"{results[0][2].removeprefix(root)} peaks at {results[0][0]:.0f} MiB, "
                 f"above {options.limit_mb:.0f} MiB")


if __name__ == "__main__":
    main()
