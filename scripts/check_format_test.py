#!/usr/bin/env python3
"""scripts/check_format.sh picks the clang-format the tree is formatted with, or says it is missing.

Runs the script on this tree with a search path of stand-in clang-format
programs that report a version and format nothing.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_format.sh")

STAND_IN = """#!/bin/sh
if [ "$1" = --version ]; then echo "Debian clang-format version {version}.0.6"; exit 0; fi
echo "${{0##*/}}" >> "$STAND_IN_LOG"
"""


def required_major():
  with open(SCRIPT) as f:
    return re.search(r"^clang_format_major=(\d+)$", f.read(), re.M).group(1)


class CheckFormatTest(unittest.TestCase):

  def run_with(self, programs):
    """The script with only git, dirname and the stand-ins {name: version} on its path:
    its exit status, its errors, and the stand-ins that were asked to check a file."""
    with tempfile.TemporaryDirectory(dir=os.environ.get("TEST_TMPDIR")) as folder:
      for tool in ("git", "dirname"):
        os.symlink(shutil.which(tool), os.path.join(folder, tool))
      for name, version in programs.items():
        path = os.path.join(folder, name)
        with open(path, "w") as f:
          f.write(STAND_IN.format(version=version))
        os.chmod(path, 0o755)
      log = os.path.join(folder, "log")
      env = dict(os.environ, PATH=folder, STAND_IN_LOG=log)
      result = subprocess.run([shutil.which("bash"), SCRIPT], env=env, capture_output=True,
                              text=True)
      used = set()
      if os.path.exists(log):
        with open(log) as f:
          used = set(f.read().split())
      return result.returncode, result.stderr, used

  def test_uses_only_the_version_the_tree_is_formatted_with(self):
    major = required_major()
    other = str(int(major) + 1)
    cases = [
        # (what, stand-ins on the path, the one that checks the files)
        ("the versioned name first", {f"clang-format-{major}": major, "clang-format": other},
         f"clang-format-{major}"),
        ("the plain name of that version", {"clang-format": major}, "clang-format"),
    ]
    for what, programs, expected in cases:
      with self.subTest(what):
        status, errors, used = self.run_with(programs)
        self.assertEqual(status, 0, errors)
        self.assertEqual(used, {expected})

  def test_says_so_when_that_version_is_missing(self):
    major = required_major()
    other = str(int(major) + 1)
    cases = [
        # (what, stand-ins on the path, what the message says was found)
        ("another version", {"clang-format": other, f"clang-format-{other}": other},
         f"found: Debian clang-format version {other}.0.6"),
        ("none at all", {}, "found: none"),
    ]
    for what, programs, found in cases:
      with self.subTest(what):
        status, errors, used = self.run_with(programs)
        self.assertEqual(status, 2)
        self.assertEqual(used, set())
        self.assertIn(f"the tree is formatted with clang-format {major}, which is not installed",
                      errors)
        self.assertIn(found, errors)


if __name__ == "__main__":
  unittest.main()
