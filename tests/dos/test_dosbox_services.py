"""The DOS backend's services under DOSBox 0.74, in one session, driven by DOSPROBE.COM:
- the kernel is recognised (AH=34h) and its find records (0-based drive, index after the match)
  reach the program with a 1-based drive and the matched slot's own index, on a FAT12 floppy and
  a FAT16 hard-disk image, checked against the images' directory slots;
- after KRONSET.COM has ended, INT 23h and 24h are the vectors in force before it started
  (DOS restores them from the PSP; we do not).
DOSBox lists neither the volume label nor long-name slots of an image, so those are not expected.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fat_image import FatVolume  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PROBE = os.environ.get("KRONSET_DOS_PROBE", "build/tests/DOSPROBE.COM")
KRONSET_COM = os.environ.get("KRONSET_COM", "build/KRONSET.COM")
MATCH = re.compile(r"D=(\d+) I=(\d+) C=(\d+) A=(\d+) S=(\d+) T=(\d+) N=(.*)")
CONFIG = """[dosbox]
memsize=16
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount e "{work}"
imgmount a "{floppy}" -t floppy
imgmount d "{disk}" -t hdd -fs fat
e:
call T.BAT
exit
"""


def fill(spec, scratch):
    src = os.path.join(scratch, "payload.txt")
    with open(src, "w") as f:
        f.write("payload\n")
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    for cmd in (["mcopy", "-i", spec, src, "::FIRST.TXT"], ["mcopy", "-i", spec, src, "::GONE.TXT"],
                ["mcopy", "-i", spec, src, "::A long name.txt"], ["mdel", "-i", spec, "::GONE.TXT"],
                ["mmd", "-i", spec, "::SUB"], ["mcopy", "-i", spec, src, "::SUB/INNER.TXT"],
                ["mmd", "-i", spec, "::SUB/DEEP"]):
        subprocess.run(cmd, check=True, capture_output=True, env=env)


class DosBoxServices(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="kronset-dosbox-probe-")
        sys.path.insert(0, os.path.join(HERE, "..", "behaviour"))
        import fixture
        cls.floppy = os.path.join(cls.dir, "a.img")
        subprocess.run(["mkfs.fat", "-C", "-F", "12", "-n", "FLOPPY", cls.floppy, "1440"],
                       check=True, capture_output=True)
        fill(cls.floppy, cls.dir)
        cls.disk = fixture.make_image(os.path.join(cls.dir, "d.img"), os.path.join(cls.dir, "src"))
        cls.disk_offset = fixture.PARTITION_START * 512
        fill("%s@@%d" % (cls.disk, cls.disk_offset), cls.dir)
        work = os.path.join(cls.dir, "e")
        os.makedirs(work)
        shutil.copyfile(PROBE, os.path.join(work, "DOSPROBE.COM"))
        shutil.copyfile(KRONSET_COM, os.path.join(work, "KRONSET.COM"))
        batch = ["@echo off",
                 "DOSPROBE k f A:*.* f A:SUB\\*.* f D:*.* f D:SUB\\*.* >FIND.TXT",
                 "DOSPROBE v >V1.TXT", "KRONSET /g1.1.2000 /i >NUL", "DOSPROBE v >V2.TXT",
                 "KRONSET /x >NUL", "DOSPROBE v >V3.TXT"]
        with open(os.path.join(work, "T.BAT"), "w", newline="\r\n") as f:
            f.write("\n".join(batch) + "\n")
        conf = os.path.join(cls.dir, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(CONFIG.format(work=work, floppy=cls.floppy, disk=cls.disk))
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", TZ="UTC")
        subprocess.run(["dosbox", "-conf", conf, "-noconsole"], env=env, cwd=cls.dir,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        cls.out = {}
        for name in ("FIND", "V1", "V2", "V3"):
            with open(os.path.join(work, name + ".TXT"), "rb") as f:
                cls.out[name] = f.read().decode("cp437").split("\r\n")[:-1]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_find_records(self):
        lines = self.out["FIND"]
        self.assertEqual(lines[0], "K=1")
        rest = lines[1:]
        for drive, vol in ((1, FatVolume(self.floppy)), (4, FatVolume(self.disk, self.disk_offset))):
            for cluster in (vol.root_cluster, vol.find("SUB")["cluster"]):
                want = [{"drive": drive, "index": e["index"], "cluster": cluster, "attr": e["attr"],
                         "size": e["size"], "stamp": e["stamp"], "name": e["name"]}
                        for e in vol.entries(cluster) if not e["attr"] & 0x08]
                got = []
                while MATCH.fullmatch(rest[0]):
                    d, i, c, a, s, t, n = MATCH.fullmatch(rest.pop(0)).groups()
                    got.append({"drive": int(d), "index": int(i), "cluster": int(c), "attr": int(a),
                                "size": int(s), "stamp": int(t), "name": n})
                self.assertEqual(rest.pop(0), "E=18")
                self.assertEqual(got, want)

    def test_vectors_restored_at_exit(self):
        before, after_ok, after_error = (self.out[n][0] for n in ("V1", "V2", "V3"))
        self.assertEqual(after_ok, before)
        self.assertEqual(after_error, before)
        psp = re.search(r"PSP=(\d+)", before).group(1)
        self.assertNotIn("=%s:" % psp, before)   # the vectors are not a handler of ours


if __name__ == "__main__":
    if shutil.which("dosbox") is None:
        print("skipped: dosbox is not installed")
        raise SystemExit(77)
    unittest.main()
