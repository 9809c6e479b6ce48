"""Running many table rows in one DOS session: a batch file runs each command line with its
output redirected to a file of its own and records the exact exit code with a ladder.

The ladder is a batch of its own, CALLed right after the program: "if errorlevel N goto lN" from
255 down to 1, each label writing its number. The redirection of an "if" line is opened even when
its test is false, so a plain ascending list of "if errorlevel N echo N >file" would truncate the
file it writes.
"""


def ladder():
    lines = ["@echo off"]
    lines += ["if errorlevel %d goto l%d" % (n, n) for n in range(255, 0, -1)]
    lines += ["echo 0>%1", "goto end"]
    for n in range(255, 0, -1):
        lines += [":l%d" % n, "echo %d>%%1" % n, "goto end"]
    lines += [":end"]
    return "\r\n".join(lines).encode("ascii") + b"\r\n"


def session(program, rows, out_dir, ladder_path):
    """Batch lines (bytes) running PROGRAM once per row; output and code go to OUT_DIR\\Rnnn.OUT
    and OUT_DIR\\Rnnn.RC."""
    lines = [b"@echo off"]
    for i, row in enumerate(rows):
        args = row.args.encode("cp437")
        lines.append(b"%s %s>%s\\R%03d.OUT" % (program.encode(), args, out_dir.encode(), i))
        lines.append(b"call %s %s\\R%03d.RC" % (ladder_path.encode(), out_dir.encode(), i))
    return b"\r\n".join(lines) + b"\r\n"


def read_results(host_out_dir, count):
    """(output bytes, exit code or None) for each row."""
    import os
    results = []
    for i in range(count):
        def read(ext):
            path = os.path.join(host_out_dir, "R%03d.%s" % (i, ext))
            if not os.path.exists(path):
                return None
            with open(path, "rb") as f:
                return f.read()
        rc = read("RC")
        results.append((read("OUT") or b"", int(rc.strip()) if rc and rc.strip().isdigit() else None))
    return results
