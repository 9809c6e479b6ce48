#!/usr/bin/env python3
"""The layers hold: the real tree passes the include check, and a copy of it with one forbidden
include added fails it, naming that include."""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import check_includes  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

# (file to change, include to add, words the fault must hold)
FORBIDDEN = [
    ("timeval/time_display.cpp", "cli/cli.h", "timeval may not reach cli"),
    ("writers/drive_geometry.cpp", "cli/cli.h", "writers may not reach cli"),
    ("output/text_output.cpp", "timeval/packed_date_time.h", "output may not reach timeval"),
    ("cli/run_driver.cpp", "platform/host/process/break_state.h", "cli may not reach host.process"),
    ("platform/host/process/break_state.cpp", "platform/host/console/run_end.h",
     "host.process may not reach host.console"),
    ("writers/sector_access.cpp", "platform/dos/dos_call.h", "writers may not reach dos"),
    ("platform/dos/console.cpp", "platform/host/process/cp437.h", "dos may not reach host.process"),
    ("platform/host/folder/folder_find.cpp", "platform/host/fat/directory_scan.h",
     "host.folder may not reach host.fat"),
    ("platform/host/fat/fat_path.cpp", "platform/host/drives/drive_table.h",
     "host.fat may not reach host.drives"),
    ("platform/host/rules/dos_names.cpp", "platform/host/services/far_address.h",
     "host.rules may not reach host.services"),
]


class IncludeLayers(unittest.TestCase):
    def test_the_tree_keeps_its_layers(self):
        self.assertEqual(check_includes.check(ROOT), [])

    def copy_of_tree(self):
        target = tempfile.mkdtemp(prefix="kronset-layers-")
        self.addCleanup(shutil.rmtree, target)
        for top in check_includes.SOURCE_DIRS:
            shutil.copytree(os.path.join(ROOT, top), os.path.join(target, top))
        for name in check_includes.TOP_FILES:
            shutil.copy(os.path.join(ROOT, name), target)
        return target

    def test_a_forbidden_include_fails(self):
        for path, include, words in FORBIDDEN:
            with self.subTest(path=path, include=include):
                tree = self.copy_of_tree()
                with open(os.path.join(tree, path), "a") as f:
                    f.write(f'#include "{include}"\n')
                faults = check_includes.check(tree)
                self.assertTrue(any(path in fault and words in fault for fault in faults), faults)

    def test_an_include_cycle_fails(self):
        tree = self.copy_of_tree()
        with open(os.path.join(tree, "platform/host/rules/dos_names.h"), "a") as f:
            f.write('#include "path_syntax.h"\n')
        faults = check_includes.check(tree)
        self.assertTrue(any(f.startswith("include cycle:") and "rules/dos_names" in f for f in faults), faults)

    def test_units_that_include_each_other_fail(self):
        # Each file includes only the other's header, yet the two units lean on each other.
        tree = self.copy_of_tree()
        with open(os.path.join(tree, "writers/cluster_chain.cpp"), "a") as f:
            f.write('#include "dir_entry_rewrite.h"\n')
        faults = check_includes.check(tree)
        self.assertTrue(any(f.startswith("include cycle:") and "writers/cluster_chain" in f
                            and "writers/dir_entry_rewrite" in f for f in faults), faults)

    def test_a_file_outside_the_rooms_fails(self):
        tree = self.copy_of_tree()
        with open(os.path.join(tree, "platform/host/stray.cpp"), "w") as f:
            f.write("int Stray;\n")
        faults = check_includes.check(tree)
        self.assertIn("platform/host/stray.cpp: lies outside every part (add it to a room)", faults)


if __name__ == "__main__":
    unittest.main()
