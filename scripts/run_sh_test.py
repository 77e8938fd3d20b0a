#!/usr/bin/env python3
"""scripts/run.sh on a tree of stand-in programs: the files it hands on and how a failed step ends it.

The stand-ins (the dependency install, cmake, and the programs of the build)
write their name and arguments to a log and fail with status 3 when
"<name> <arguments>" matches the shell pattern in FAIL.
"""

import os
import subprocess
import tempfile
import unittest

SCRIPTS = os.path.dirname(os.path.abspath(__file__))

STAND_IN = """#!/bin/sh
{ printf '%s' "$(basename "$0")"; printf ' %s' "$@"; echo; } >> "$STAND_IN_LOG"
case "$(basename "$0") $*" in $FAIL) exit 3 ;; esac
exit 0
"""


def write_program(path, text):
  os.makedirs(os.path.dirname(path), exist_ok=True)
  with open(path, "w") as f:
    f.write(text)
  os.chmod(path, 0o755)


class RunShTest(unittest.TestCase):

  def setUp(self):
    self.scratch = tempfile.TemporaryDirectory(dir=os.environ.get("TEST_TMPDIR"))
    root = self.scratch.name
    self.tree = os.path.join(root, "tree")
    self.elsewhere = os.path.realpath(os.path.join(root, "elsewhere"))
    os.makedirs(self.elsewhere)
    with open(os.path.join(SCRIPTS, "run.sh")) as f:
      write_program(os.path.join(self.tree, "scripts", "run.sh"), f.read())
    self.bin = os.path.join(root, "bin")
    for program in ["scripts/install-deps.sh", "build/default/bin/ostrel",
                    "build/default/bin/mobile_session"]:
      write_program(os.path.join(self.tree, program), STAND_IN)
    write_program(os.path.join(self.bin, "cmake"), STAND_IN)
    os.makedirs(os.path.join(self.tree, "demo", "sysarch"))
    open(os.path.join(self.tree, "demo", "sysarch", "heating_diagram.json"), "w").close()
    self.log = os.path.join(root, "log")

  def tearDown(self):
    self.scratch.cleanup()

  def run_job(self, *args, fail=""):
    """run.sh started from a folder outside the tree: its exit status, its errors and the calls it made."""
    env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"],
               STAND_IN_LOG=self.log, FAIL=fail)
    result = subprocess.run([os.path.join(self.tree, "scripts", "run.sh"), *args],
                            cwd=self.elsewhere, env=env, capture_output=True, text=True)
    calls = []
    if os.path.exists(self.log):
      with open(self.log) as f:
        calls = f.read().splitlines()
    return result.returncode, result.stderr, calls

  def test_files_named_relative_to_the_folder_it_was_started_from(self):
    cases = [
        # (arguments, what a call gets)
        (["--diagram", "mine.json"], f"ostrel set diagram '{self.elsewhere}/mine.json' "),
        (["--settings", "sub/web.settings"],
         f"mobile_session --settings {self.elsewhere}/sub/web.settings"),
        (["--serve", "--paired", "--settings", "web.settings"],
         f"ostrel load quillmere session ready connectorStart pairingKey "
         f"serve  '{self.elsewhere}/web.settings' connectorStop"),
    ]
    for args, expected in cases:
      with self.subTest(" ".join(args)):
        if os.path.exists(self.log):
          os.remove(self.log)
        status, errors, calls = self.run_job(*args)
        self.assertEqual(status, 0, errors)
        self.assertTrue([c for c in calls if expected in c], calls)

  def test_a_failed_step_ends_the_job_and_is_named(self):
    cases = [
        # (pattern of the failing call, arguments, the step's name, the last call made)
        ("install-deps.sh*", [], "installing the dependencies", "install-deps.sh"),
        ("cmake --preset*", [], "configuring the build", "cmake --preset default"),
        ("cmake --build*", [], "building", "cmake --build"),
        ("mobile_session*", [], "the mobile client session", "mobile_session"),
        ("ostrel load*", [], "the connector host session", "ostrel load quillmere"),
        ("ostrel set*", [], "the architecture application", "ostrel set diagram"),
        ("ostrel load*", ["--serve"], "serving the connector host", "ostrel load quillmere"),
    ]
    for fail, args, name, last in cases:
      with self.subTest(name):
        if os.path.exists(self.log):
          os.remove(self.log)
        status, errors, calls = self.run_job(*args, fail=fail)
        self.assertEqual(status, 3)
        self.assertIn(f"run.sh: {name} failed (exit status 3)", errors.splitlines())
        self.assertTrue(calls[-1].startswith(last), calls)


if __name__ == "__main__":
  unittest.main()
