#!/usr/bin/env python3
"""The bash completion offers exactly the host options that `kronset --help` lists, before and
after the program's arguments, and after an option that takes a path, the files; the zsh
completion reads in zsh and names the same options."""
import os
import re
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
KRONSET = os.environ.get("KRONSET", os.path.join(ROOT, "build", "kronset"))
BASH_COMPLETION = os.path.join(ROOT, "doc", "bash-completion", "kronset")
ZSH_COMPLETION = os.path.join(ROOT, "doc", "zsh-completion", "_kronset")
# An option of the zsh completion's table: a quoted _arguments spec, after its exclusions.
ZSH_OPTION = re.compile(r"^ +'(?:\*|\([^)]*\))?(-[^=\[]+)", re.M)
# An option line of the help: indented, beginning with a dash; its options stand before the text.
OPTION_LINE = re.compile(r"^ +(-[^ ,\n]*(?:, -[^ ,\n]*)*)", re.M)


def help_options():
    text = subprocess.run([KRONSET, "--help"], capture_output=True, text=True, check=True,
                          env=dict(os.environ, LC_ALL="C", LANGUAGE="")).stdout
    found = set()
    for group in OPTION_LINE.findall(text):
        found.update(name.split("=")[0] for name in group.split(", "))
    return found


def bash_offers(line, cwd):
    script = 'source "$0"; COMP_LINE="$1"; COMP_POINT=${#COMP_LINE}; _kronset; printf "%s\\n" "${COMPREPLY[@]}"'
    out = subprocess.run(["bash", "-c", script, BASH_COMPLETION, line], capture_output=True, text=True,
                         check=True, cwd=cwd).stdout
    return set(out.split())


class Completion(unittest.TestCase):
    def test_bash_offers_every_host_option(self):
        options = help_options()
        self.assertIn("--drive", options)
        with tempfile.TemporaryDirectory() as cwd:
            self.assertEqual(bash_offers("kronset -", cwd), options | {"--"},
                             "a host option is one line of _kronset_host_options in " + BASH_COMPLETION)

    def test_bash_offers_files_after_a_path_option_and_program_arguments(self):
        with tempfile.TemporaryDirectory() as cwd:
            open(os.path.join(cwd, "disk.img"), "w").close()
            for line in ("kronset --image d", "kronset --recursive --image disk.img /g1.1.2000 d",
                         "kronset -- d"):
                with self.subTest(line=line):
                    self.assertEqual(bash_offers(line, cwd), {"disk.img"})
            # Host options stand after program arguments too, but never after "--".
            self.assertEqual(bash_offers("kronset --image disk.img /u --cl", cwd), {"--clamp"})
            self.assertEqual(bash_offers("kronset -- /u --cl", cwd), set())

    def test_zsh_names_every_host_option(self):
        with open(ZSH_COMPLETION) as f:
            self.assertEqual(set(ZSH_OPTION.findall(f.read())), help_options(),
                             "a host option is one line of host_options in " + ZSH_COMPLETION)
        syntax = subprocess.run(["zsh", "-n", ZSH_COMPLETION], capture_output=True, text=True)
        self.assertEqual((syntax.returncode, syntax.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main()
