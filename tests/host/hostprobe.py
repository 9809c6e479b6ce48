"""Runs the host probe (env KRONSET_HOST_PROBE): one service call per run, JSON lines back."""

import json
import os
import pathlib
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))

import fatimage  # noqa: E402  (re-exported for the tests)

PROBE = os.environ.get("KRONSET_HOST_PROBE", "")


class Result:
    def __init__(self, completed):
        self.code = completed.returncode
        self.stderr = completed.stderr.decode(errors="replace")
        self.rows = [json.loads(line) for line in completed.stdout.decode().splitlines() if line]

    def __repr__(self):
        return "Result(code=%d, rows=%r, stderr=%r)" % (self.code, self.rows, self.stderr)


def probe(host_args, *command, user=None, timeout=60):
    """Runs the probe with host options and one command; `user` runs it as that uid (setpriv)."""
    assert PROBE, "set KRONSET_HOST_PROBE to the host probe binary"
    args = [PROBE] + [str(a) for a in host_args] + [c if isinstance(c, bytes) else str(c) for c in command]
    if user is not None:
        args = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user, "--clear-groups"] + args
    return Result(subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout))


def find(host_args, pattern, mask=0x3F):
    """The matches of a search and its closing error code: ([row, ...], error)."""
    result = probe(host_args, "find", pattern, mask)
    assert result.code == 0, result
    return result.rows[:-1], result.rows[-1]["error"]


def names(rows):
    return [bytes.fromhex(r["name"]).decode("cp437") for r in rows]
