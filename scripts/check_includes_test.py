#!/usr/bin/env python3
"""The include check on a small made-up tree: what it must let pass and what it must report."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_includes  # noqa: E402

SOURCE = "/tree"
BUILD = "/tree/build"


def target(folder, files=(), links=(), interface_links=(), include_dirs=()):
  """Files below include/ form the header set, the others are sources."""
  return {
      "type": "SHARED_LIBRARY",
      "dir": f"{SOURCE}/{folder}",
      "sources": [f"{SOURCE}/{folder}/{f}" for f in files if not f.startswith("include/")],
      "headers": [f"{SOURCE}/{folder}/{f}" for f in files if f.startswith("include/")],
      "links": list(links),
      "interface_links": list(interface_links),
      "include_dirs": list(include_dirs),
  }


# core <- delivery (interface) <- api; app links api only; tool links core
# LINK_ONLY through an object library.
def tree():
  return {
      "core": target("core", ["include/core.h", "src/core.cpp", "src/private.h"]),
      "delivery": target("delivery", ["include/delivery.h"], interface_links=["tw::core"]),
      "api": target("api", ["include/api.h", "src/api.cpp"], links=["tw::delivery"],
                    interface_links=["tw::delivery"]),
      "app": target("app", ["main.cpp"], links=["tw::api"]),
      "objects": target("objects", ["objects.cpp"], links=["tw::core"],
                        interface_links=["$<LINK_ONLY:tw::core>"]),
      "tool": target("tool", ["tool.cpp"], links=["tw::objects"]),
  }


def obj(name):
  return f"{name}/CMakeFiles/{name}.dir/x.cpp.o"


class CheckIncludesTest(unittest.TestCase):

  def findings(self, deps, targets=None, objects_made=None):
    result, _ = check_includes.check(targets or tree(), deps, SOURCE, BUILD,
                                     list(deps) if objects_made is None else objects_made)
    return result

  def test_cases(self):
    cases = [
        # (what, compiling target, header read, expected finding or None)
        ("through an interface link", "app", "core/include/core.h", None),
        ("its own private header", "core", "core/src/private.h", None),
        ("outside the tree", "app", "/usr/include/boost/any.hpp", None),
        ("generated in the build", "app", "build/gen/version.h", None),
        ("a header check of the target", "api_verify_interface_header_sets",
         "delivery/include/delivery.h", None),
        ("a target it does not link", "core", "api/include/api.h",
         "core: includes api/include/api.h of api, which core does not link"),
        ("another target's private header", "app", "core/src/private.h",
         "app: includes core/src/private.h, a private header of core"),
        ("a header no target lists", "app", "app/helper.h",
         "app: includes app/helper.h, which no target lists"),
        ("a link that gives no usage requirements", "tool", "core/include/core.h",
         "tool: includes core/include/core.h of core, which tool does not link"),
    ]
    for what, name, header, expected in cases:
      with self.subTest(what):
        path = header if header.startswith("/") else f"{SOURCE}/{header}"
        self.assertEqual(self.findings({obj(name): [path]}), [expected] if expected else [])

  def test_reports_include_directory_outside_the_folder(self):
    targets = tree()
    targets["app"]["include_dirs"] = [f"$<BUILD_INTERFACE:{SOURCE}/app/include>",
                                      f"{SOURCE}/core/src", f"{BUILD}/app"]
    self.assertEqual(self.findings({obj("app"): []}, targets),
                     ["app: include directory core/src lies outside its folder app"])

  def test_reports_link_cycle(self):
    targets = tree()
    targets["core"]["links"] = ["tw::app"]
    self.assertEqual(self.findings({obj("app"): []}, targets),
                     ["link cycle: api -> delivery -> core -> app -> api"])

  def test_reports_an_empty_dependency_log(self):
    self.assertEqual(self.findings({"CMakeFiles/other.dir/x.o": []}),
                     ["no object file of the tree in the dependency log; build first"])

  def test_reports_the_objects_of_a_partial_build(self):
    built = {obj("app"): [], obj("core"): []}
    made = list(built) + ["core/CMakeFiles/core.dir/y.cpp.o", "core/CMakeFiles/core.dir/z.cpp.o",
                          "api/CMakeFiles/api.dir/x.cpp.o", "CMakeFiles/other.dir/x.cpp.o"]
    self.assertEqual(self.findings(built, objects_made=made), [
        "api: 1 object file not built (api/CMakeFiles/api.dir/x.cpp.o); build first",
        "core: 2 object files not built (core/CMakeFiles/core.dir/y.cpp.o, ...); build first",
    ])


class LinkFindingsTest(unittest.TestCase):
  """The dependencies outside the tree, with made-up symbol tables."""

  SYMBOLS = {
      # file: (defined, undefined)
      "libcore.so": ({"core_f"}, {"json_parse", "zip_open"}),
      "libjson.so": ({"json_parse"}, set()),
      "libzip.so": ({"zip_open"}, set()),
      "libunused.so": ({"unused_f"}, set()),
  }

  def symbols(self, path, defined):
    entry = self.SYMBOLS.get(path)
    return None if entry is None else entry[0 if defined else 1]

  def findings(self, targets, required=None):
    files = {"core": "libcore.so", "api": "libapi_unbuilt.so", "Json::Json": "libjson.so",
             "Zip::Zip": "libzip.so", "Unused::Unused": "libunused.so",
             "Static::Static": "libstatic.a"}
    links = {"files": files, "required": required or {}}
    return check_includes.link_findings(targets, links, self.symbols)

  def test_cases(self):
    cases = [
        # (what, links of core, interface links of core, expected findings)
        ("outside libraries it calls", ["Json::Json", "Zip::Zip"], [], []),
        ("an outside library it never calls", ["Json::Json", "Unused::Unused"], [],
         ["core: links Unused::Unused, but uses none of its symbols"]),
        ("one it passes on to whoever links it", ["Unused::Unused"], ["Unused::Unused"], []),
        ("a file with no dynamic symbols (a static archive)", ["Static::Static"], [], []),
    ]
    for what, links, interface_links, expected in cases:
      with self.subTest(what):
        targets = tree()
        targets["core"]["links"] = links
        targets["core"]["interface_links"] = interface_links
        self.assertEqual(self.findings(targets), expected)

  def test_a_library_not_built_yet_is_left_to_the_object_check(self):
    targets = tree()
    targets["api"]["links"] = ["Unused::Unused"]
    self.assertEqual(self.findings(targets), [])

  def test_reports_a_required_component_that_nothing_links(self):
    targets = tree()
    targets["core"]["links"] = ["Json::Json"]
    targets["delivery"]["interface_links"] += ["Zip::Zip", "$<LINK_ONLY:Zip::Extra>"]
    self.assertEqual(
        self.findings(targets, {"Json": ["Json"], "Zip": ["Zip", "Extra", "Log"]}),
        ["Zip component Log is required, but no target links Zip::Log"])


if __name__ == "__main__":
  unittest.main()
