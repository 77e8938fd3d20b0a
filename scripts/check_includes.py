#!/usr/bin/env python3
"""Checks that every include of the tree follows a declared link.

For each object file of the build, the headers the compiler read (the build's
dependency log, `ninja -t deps`) are looked up among the targets of the tree:
a header belongs to the target that lists it, as a source or in a header set.
A header of the tree must belong to the compiling target itself or to a target
whose usage requirements it gets through its links (LINK_ONLY links give
none). Also checked: the links between the tree's targets have no cycle, and
no target has an include directory outside its own folder (so no target
reaches into another module by include path).

The target table comes from cmake/include_check.cmake. Exit status 1 lists
every finding.
"""

import argparse
import json
import os
import re
import subprocess
import sys
from collections import defaultdict

# Object files of header checks belong to the target whose headers they check.
VERIFY_SUFFIX = "_verify_interface_header_sets"
OBJECT_DIR = re.compile(r"(?:^|/)CMakeFiles/([^/]+)\.dir/")
LINK_ONLY = re.compile(r"^\$<LINK_ONLY:(.*)>$")
BUILD_INTERFACE = re.compile(r"^\$<BUILD_INTERFACE:(.*)>$")


def link_names(entries, targets, usage_only):
  """The tree's targets among link entries; with usage_only, without LINK_ONLY ones."""
  names = []
  for entry in entries:
    match = LINK_ONLY.match(entry)
    if match:
      if usage_only:
        continue
      entry = match.group(1)
    if entry.startswith("tw::") and entry[4:] in targets:
      entry = entry[4:]
    if entry in targets:
      names.append(entry)
  return names


def usage_closure(name, targets, cache):
  """Targets whose usage requirements `name` itself receives, with `name`."""
  if name in cache:
    return cache[name]
  cache[name] = {name}  # guards against cycles, which are reported apart
  result = {name}
  info = targets[name]
  direct = link_names(info["links"] + info["interface_links"], targets, True)
  pending = list(direct)
  while pending:
    dependency = pending.pop()
    if dependency in result:
      continue
    result.add(dependency)
    pending.extend(link_names(targets[dependency]["interface_links"], targets, True))
  cache[name] = result
  return result


def find_cycle(targets):
  graph = {
      name: set(link_names(info["links"] + info["interface_links"], targets, False))
      for name, info in targets.items()
  }
  state = {}
  stack = []

  def visit(node):
    state[node] = "open"
    stack.append(node)
    for nxt in sorted(graph[node]):
      if state.get(nxt) == "open":
        return stack[stack.index(nxt):] + [nxt]
      if nxt not in state:
        cycle = visit(nxt)
        if cycle:
          return cycle
    stack.pop()
    state[node] = "done"
    return None

  for node in sorted(graph):
    if node not in state:
      cycle = visit(node)
      if cycle:
        return cycle
  return None


def read_deps(ninja, build_dir):
  """{object file: [paths read]} from the build's dependency log."""
  text = subprocess.run([ninja, "-C", build_dir, "-t", "deps"], check=True,
                        capture_output=True, text=True).stdout
  deps = defaultdict(list)
  current = None
  for line in text.splitlines():
    if not line.strip():
      current = None
    elif not line.startswith(" "):
      current = line.split(":", 1)[0]
    elif current is not None:
      deps[current].append(line.strip())
  return deps


def inside(path, folder):
  return path == folder or path.startswith(folder + os.sep)


def main():
  parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
  parser.add_argument("--targets", required=True)
  parser.add_argument("--build-dir", required=True)
  parser.add_argument("--source-dir", required=True)
  parser.add_argument("--ninja", default="ninja")
  args = parser.parse_args()

  source_dir = os.path.realpath(args.source_dir)
  build_dir = os.path.realpath(args.build_dir)
  with open(args.targets) as f:
    targets = json.load(f)

  owners = defaultdict(set)
  for name, info in targets.items():
    for path in info["files"]:
      owners[os.path.realpath(path)].add(name)

  findings = []
  cycle = find_cycle(targets)
  if cycle:
    findings.append("link cycle: " + " -> ".join(cycle))

  for name, info in sorted(targets.items()):
    folder = os.path.realpath(info["dir"])
    for entry in info["include_dirs"]:
      match = BUILD_INTERFACE.match(entry)
      path = os.path.realpath(match.group(1) if match else entry)
      if inside(path, source_dir) and not inside(path, build_dir) and not inside(path, folder):
        findings.append(f"{name}: include directory {os.path.relpath(path, source_dir)} "
                        f"lies outside its folder {os.path.relpath(folder, source_dir)}")

  cache = {}
  objects = 0
  for obj, paths in sorted(read_deps(args.ninja, build_dir).items()):
    match = OBJECT_DIR.search(obj)
    if not match:
      continue
    name = match.group(1)
    if name.endswith(VERIFY_SUFFIX):
      name = name[:-len(VERIFY_SUFFIX)]
    if name not in targets:
      continue
    objects += 1
    allowed = usage_closure(name, targets, cache)
    for path in paths:
      path = os.path.realpath(os.path.join(build_dir, path))
      if not inside(path, source_dir) or inside(path, build_dir):
        continue
      relative = os.path.relpath(path, source_dir)
      found = owners.get(path)
      if not found:
        findings.append(f"{name}: {obj} includes {relative}, which no target lists")
      elif not found & allowed:
        findings.append(f"{name}: {obj} includes {relative} of {', '.join(sorted(found))}, "
                        f"which {name} does not link")

  if objects == 0:
    findings.append("no object file of the tree in the dependency log; build first")
  # One line per header and target is enough to act on.
  unique = sorted(set(re.sub(r": \S+ includes ", ": includes ", f) for f in findings))
  for finding in unique:
    print(finding)
  print(f"checked the includes of {objects} object files of {len(targets)} targets: "
        f"{len(unique)} findings")
  return 1 if unique else 0


if __name__ == "__main__":
  sys.exit(main())
