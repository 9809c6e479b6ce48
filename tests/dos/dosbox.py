"""DOSBox 0.74 for the tests: one headless session that mounts its drives, runs DOS command lines
and exits. Scripts that use it are skipped (exit code 77) where dosbox is not installed.
"""
import os
import shutil
import subprocess
import unittest

SETTINGS = """[sdl]
output=surface
[dosbox]
memsize=16
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
"""


def run(directory, drives, commands, timeout=120):
    """Runs one session from DIRECTORY (which also takes its configuration file). DRIVES maps a
    drive letter to a host folder, or to (image file, "floppy" or "hdd"), mounted in that order;
    COMMANDS are the DOS command lines to run."""
    lines = []
    for letter, target in drives.items():
        if isinstance(target, tuple):
            image, kind = target
            lines.append('imgmount %s "%s" -t %s%s' % (letter, image, kind, " -fs fat" if kind == "hdd" else ""))
        else:
            lines.append('mount %s "%s"' % (letter, target))
    conf = os.path.join(directory, "dosbox.conf")
    with open(conf, "w") as f:
        f.write(SETTINGS + "\n".join(lines + list(commands) + ["exit"]) + "\n")
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", TZ="UTC")
    subprocess.run(["dosbox", "-conf", conf, "-noconsole"], env=env, cwd=directory,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout)


def main():
    """unittest.main(), or exit code 77 (skipped) without dosbox."""
    if shutil.which("dosbox") is None:
        print("skipped: dosbox is not installed")
        raise SystemExit(77)
    unittest.main()
