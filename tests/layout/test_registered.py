#!/usr/bin/env python3
"""Every test file is named in a CMakeLists.txt of tests/, so that ctest runs it: the lists name
their sources one by one, and a file left out of them would never run."""
import glob
import os
import unittest

TESTS = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))


class Registered(unittest.TestCase):
    def test_every_test_file_is_named(self):
        lists = ""
        for path in glob.glob(os.path.join(TESTS, "**", "CMakeLists.txt"), recursive=True):
            with open(path) as f:
                lists += f.read()
        files = glob.glob(os.path.join(TESTS, "**", "test_*.py"), recursive=True)
        files += glob.glob(os.path.join(TESTS, "**", "*_test.cpp"), recursive=True)
        names = [os.path.relpath(f, TESTS).replace(os.sep, "/") for f in files]
        self.assertTrue(names)
        missing = sorted(n for n in names if n not in lists)
        self.assertEqual(missing, [], "test files no CMakeLists.txt of tests/ names")


if __name__ == "__main__":
    unittest.main()
