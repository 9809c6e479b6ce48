"""kronset_com.ld refuses a program whose code, data, .bss and 16 KB stack do not fit the 64 KB
segment, and one with a static constructor; a program that fits links."""
import os
import subprocess
import tempfile
import unittest

CXX = os.environ.get("CXX_16", "g++")
SCRIPT = os.environ.get("KRONSET_DOS_LINKER_SCRIPT", "platform/dos/kronset_com.ld")
FLAGS = ["-m16", "-march=i386", "-Os", "-ffreestanding", "-fno-exceptions", "-fno-rtti", "-fno-pic",
         "-fno-pie", "-nostdlib", "-static", "-no-pie", "-Wl,--no-warn-rwx-segments", "-Wl,-T," + SCRIPT]
ENTRY = 'asm(".section .text.dos_entry,\\"ax\\",@progbits\\n.globl _start\\n_start: hlt\\n.text");\n'


def link(source):
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "p.cpp")
        with open(src, "w") as f:
            f.write(ENTRY + source)
        return subprocess.run([CXX, *FLAGS, src, "-o", os.path.join(d, "p.elf")],
                              capture_output=True, text=True)


class SegmentLimit(unittest.TestCase):
    def test_fits(self):
        p = link("char buffer[40000];\nextern \"C\" char* use() { return buffer; }\n")
        self.assertEqual(p.returncode, 0, p.stderr)

    def test_too_big_for_the_segment(self):
        p = link("char buffer[50000];\nextern \"C\" char* use() { return buffer; }\n")
        self.assertNotEqual(p.returncode, 0)
        self.assertIn("do not fit the 64 KB segment", p.stderr)

    def test_static_constructor(self):
        p = link("volatile int seed = 1;\nint f() { return seed; }\nint value = f();\n")
        self.assertNotEqual(p.returncode, 0)
        self.assertIn("static constructors", p.stderr)


if __name__ == "__main__":
    unittest.main()
