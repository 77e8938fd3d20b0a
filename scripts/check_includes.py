#!/usr/bin/env python3
"""Checks that every include of the tree follows a declared link.

For each object file of the build, the headers the compiler read (the build's
dependency log, `ninja -t deps`) are looked up among the targets of the tree:
a header in a target's header set may be read by the target and by every
target that gets its usage requirements through links (LINK_ONLY links give
none); a header listed only among a target's sources is private to the
targets that list it. Also checked: the links between the tree's targets have no cycle, and
no target has an include directory outside its own folder (so no target
reaches into another module by include path). Every object file the build's
`all` makes must have been built: a partial build would leave files unchecked.

The dependencies outside the tree are checked too: every package component
the build requires is linked by some target, and no library of the tree links
an outside library privately without using any of its symbols.

The target table and the link files come from cmake/include_check.cmake. Exit
status 1 lists every finding.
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


def read_objects(ninja, build_dir):
  """The object files that the build's `all` makes."""
  text = subprocess.run([ninja, "-C", build_dir, "-t", "inputs", "all"], check=True,
                        capture_output=True, text=True).stdout
  return [line for line in text.splitlines() if line.endswith(".o")]


def dynamic_symbols(path, defined):
  """The dynamic symbols a shared object defines (or, with defined false, leaves
  undefined), without their versions; None for a file that is no shared object."""
  option = "--defined-only" if defined else "--undefined-only"
  result = subprocess.run(["nm", "-D", option, "--format=just-symbols", path],
                          capture_output=True, text=True)
  if result.returncode != 0:
    return None
  return {symbol.split("@")[0] for symbol in result.stdout.split()}


def link_findings(targets, links, symbols=dynamic_symbols):
  """The findings about dependencies outside the tree.

  links: {"files": {a library of the tree or an outside library it links: its
  file}, "required": {package: [components the build requires]}}.
  """
  findings = []
  linked = set()
  for info in targets.values():
    for entry in info["links"] + info["interface_links"]:
      match = LINK_ONLY.match(entry)
      linked.add(match.group(1) if match else entry)
  for package, components in sorted(links["required"].items()):
    for component in components:
      if f"{package}::{component}" not in linked:
        findings.append(f"{package} component {component} is required, "
                        f"but no target links {package}::{component}")

  files = links["files"]
  for name, info in sorted(targets.items()):
    if info["type"] not in ("SHARED_LIBRARY", "MODULE_LIBRARY") or name not in files:
      continue
    private = [link for link in info["links"]
               if link not in info["interface_links"] and link in files]
    # A library not built yet is reported among the objects not built.
    used = symbols(files[name], False) if private else None
    if used is None:
      continue
    for link in private:
      offered = symbols(files[link], True)
      if offered is not None and not used & offered:
        findings.append(f"{name}: links {link}, but uses none of its symbols")
  return findings


def inside(path, folder):
  return path == folder or path.startswith(folder + os.sep)


def check(targets, deps, source_dir, build_dir, objects_made):
  """The findings for a target table, {object file: [paths read]} and the
  object files the build makes."""
  # A header in a target's header set is there for whoever links the target;
  # one listed only among its sources is the target's own.
  public_owners = defaultdict(set)
  private_owners = defaultdict(set)
  for name, info in targets.items():
    for path in info["headers"]:
      public_owners[os.path.realpath(path)].add(name)
    for path in info["sources"]:
      private_owners[os.path.realpath(path)].add(name)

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
  for obj, paths in sorted(deps.items()):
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
      public = public_owners.get(path, set())
      private = private_owners.get(path, set())
      if not public and not private:
        findings.append(f"{name}: includes {relative}, which no target lists")
      elif name in private or public & allowed:
        continue
      elif public:
        findings.append(f"{name}: includes {relative} of {', '.join(sorted(public))}, "
                        f"which {name} does not link")
      else:
        findings.append(f"{name}: includes {relative}, a private header of "
                        f"{', '.join(sorted(private))}")

  if objects == 0:
    findings.append("no object file of the tree in the dependency log; build first")
  missing = defaultdict(list)
  for obj in sorted(objects_made):
    match = OBJECT_DIR.search(obj)
    if match and match.group(1) in targets and obj not in deps:
      missing[match.group(1)].append(obj)
  for name, unbuilt in missing.items():
    more = len(unbuilt) > 1
    findings.append(f"{name}: {len(unbuilt)} object file{'s' if more else ''} not built "
                    f"({unbuilt[0]}{', ...' if more else ''}); build first")
  # One line per header and target is enough to act on.
  return sorted(set(findings)), objects


def main():
  parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
  parser.add_argument("--targets", required=True)
  parser.add_argument("--links", required=True)
  parser.add_argument("--build-dir", required=True)
  parser.add_argument("--source-dir", required=True)
  parser.add_argument("--ninja", default="ninja")
  args = parser.parse_args()

  build_dir = os.path.realpath(args.build_dir)
  with open(args.targets) as f:
    targets = json.load(f)
  with open(args.links) as f:
    links = json.load(f)
  findings, objects = check(targets, read_deps(args.ninja, build_dir),
                            os.path.realpath(args.source_dir), build_dir,
                            read_objects(args.ninja, build_dir))
  findings += link_findings(targets, links)
  for finding in findings:
    print(finding)
  print(f"checked the includes of {objects} object files of {len(targets)} targets: "
        f"{len(findings)} findings")
  return 1 if findings else 0


if __name__ == "__main__":
  sys.exit(main())
