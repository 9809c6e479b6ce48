"""Running many table rows in one DOS session: a batch file runs each command line with its
output redirected to a file of its own and records the exact exit code with a ladder.

The ladder is a batch of its own, CALLed right after the program: "if errorlevel N goto lN" from
255 down to 1, each label writing its number. The redirection of an "if" line is opened even when
its test is false, so a plain ascending list of "if errorlevel N echo N >file" would truncate the
file it writes. The number also goes into the file's extension (Rnnn.255): FreeCOM 0.82 creates
the file of an "echo N>file" but leaves it empty.
"""


def ladders(directory):
    """The ladder batches, by file name: EL.BAT settles 0 and 255, the program's own exit codes,
    in a few lines and CALLs ELFULL.BAT, the whole ladder, for any other code (FreeCOM reads a
    batch line by line, so the whole ladder costs most of a second each time)."""
    full = ["@echo off"]
    full += ["if errorlevel %d goto l%d" % (n, n) for n in range(255, 0, -1)]
    full += ["echo 0>%1.0", "goto end"]
    for n in range(255, 0, -1):
        full += [":l%d" % n, "echo %d>%%1.%d" % (n, n), "goto end"]
    full += [":end"]
    short = ["@echo off",
             "if errorlevel 255 goto l255",
             "if not errorlevel 1 goto l0",
             "call %s\\ELFULL.BAT %%1" % directory,
             "goto end",
             ":l255", "echo 255>%1.255", "goto end",
             ":l0", "echo 0>%1.0",
             ":end"]
    return {name: ("\r\n".join(lines) + "\r\n").encode("ascii")
            for name, lines in (("EL.BAT", short), ("ELFULL.BAT", full))}


def session(program, rows, out_dir, ladder_path):
    """Batch lines (bytes) running PROGRAM once per row; the output goes to OUT_DIR\\Rnnn.OUT
    and the exit code to OUT_DIR\\Rnnn.<code>."""
    lines = [b"@echo off"]
    for i, row in enumerate(rows):
        args = row.args.encode("cp437")
        lines.append(b"%s %s>%s\\R%03d.OUT" % (program.encode(), args, out_dir.encode(), i))
        lines.append(b"call %s %s\\R%03d" % (ladder_path.encode(), out_dir.encode(), i))
    return b"\r\n".join(lines) + b"\r\n"


def read_results(host_out_dir, count):
    """(output bytes, exit code or None) for each row."""
    import os
    names = {n.upper() for n in os.listdir(host_out_dir)}
    results = []
    for i in range(count):
        output = b""
        path = os.path.join(host_out_dir, "R%03d.OUT" % i)
        if os.path.exists(path):
            with open(path, "rb") as f:
                output = f.read()
        codes = [int(n.split(".")[1]) for n in names
                 if n.startswith("R%03d." % i) and n.split(".")[1].isdigit()]
        results.append((output, codes[0] if len(codes) == 1 else None))
    return results
