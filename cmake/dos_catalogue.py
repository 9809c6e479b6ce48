"""Writes KRONSET.LL, the catalogue from which KRONSET.COM takes its messages in language LL
(LANG=LL), from po/LL.po: the one translation the Linux program uses, in the form the DOS program
reads (platform/dos/catalogue.cpp). Code page 437 with CR LF line ends; lines "S.N:text":

  set 1  the program's lines, numbered as Message: their German texts (the msgids) are those of
         output/messages.cpp
  set 2  the short usage (/?): the msgid in context "KRONSET.COM /?"
  set 3  the long help (/h): the msgids in context "KRONSET.COM /h", in their order
  "#END" as the last line, so that a catalogue cut short is never used.

A help page's msgids must be the German page that KRONSET.COM holds, byte for byte (checked
against the built KRONSET.COM): a page whose German text changed fails the build until po/ follows.
A message without a translation (or fuzzy, or with a character code page 437 lacks, or a line
message with a line break) is left out, and KRONSET.COM shows it in German; so is a page any of
whose pieces is left out.

usage: dos_catalogue.py LL.po MESSAGES.CPP KRONSET.COM OUT
"""
import re
import sys


def unquote(text):
    """A po string's contents (between its quotes) as text."""
    out, k = [], 0
    while k < len(text):
        c = text[k]
        if c == "\\":
            k += 1
            out.append({"n": "\n", "t": "\t", '"': '"', "\\": "\\"}[text[k]])
        else:
            out.append(c)
        k += 1
    return "".join(out)


def po_entries(path):
    """(msgctxt or None, msgid, msgstr, fuzzy) of every entry of a po file."""
    entries, entry, field, fuzzy = [], {}, None, False
    for line in open(path, encoding="utf-8").read().split("\n") + [""]:
        line = line.strip()
        m = re.match(r'^(msgctxt|msgid|msgstr) "(.*)"$', line)
        starts = not line or line.startswith("#") or (m and m.group(1) != "msgstr")
        if starts and "msgstr" in entry:
            entries.append((entry.get("msgctxt"), entry["msgid"], entry["msgstr"], fuzzy))
            entry, fuzzy = {}, False
        if line.startswith("#,") and "fuzzy" in line:
            fuzzy = True
        if m:
            field = m.group(1)
            entry[field] = unquote(m.group(2))
        elif line.startswith('"') and field:
            entry[field] += unquote(line[1:-1])
        else:
            field = None
    return entries


def german_lines(messages_cpp):
    """The German texts of output/messages.cpp's table, in the order of Message."""
    source = open(messages_cpp, encoding="utf-8").read()
    table = source[source.index("GermanTexts[] = {"):]
    table = table[:table.index("};")]
    texts = []
    for literal in re.findall(r'"((?:[^"\\]|\\.)*)"', table):
        raw = literal.encode("latin-1").decode("unicode_escape").encode("latin-1")
        texts.append(raw.decode("cp437"))
    return texts


def dos_bytes(text):
    """Text as KRONSET.COM writes it: code page 437, CR LF; None where the code page lacks a
    character or the text holds a control character other than the tab and the line break."""
    if any(ord(c) < 0x20 and c not in "\t\n" for c in text):
        return None
    try:
        return text.replace("\n", "\r\n").encode("cp437")
    except UnicodeEncodeError:
        return None


def main(po, messages_cpp, com, out):
    entries = po_entries(po)
    program = open(com, "rb").read()
    translated = {(ctx, msgid): msgstr for ctx, msgid, msgstr, fuzzy in entries
                  if msgstr and not fuzzy and msgid}
    lines = []
    for number, german in enumerate(german_lines(messages_cpp)):
        text = translated.get((None, german))
        data = dos_bytes(text) if text is not None and "\n" not in text else None
        if data is None:
            print("%s: no usable translation of %r: German on DOS" % (po, german), file=sys.stderr)
            continue
        lines.append(b"1.%d:%s" % (number, data))
    for set_number, context in ((2, "KRONSET.COM /?"), (3, "KRONSET.COM /h")):
        pieces = [(msgid, translated.get((ctx, msgid))) for ctx, msgid, _, _ in entries if ctx == context]
        german = dos_bytes("".join(msgid for msgid, _ in pieces))
        if not pieces or german is None or german + b"\0" not in program:
            sys.exit("%s: the msgids in context %r are not KRONSET.COM's German page (%s): bring "
                     "them up to date with the program's text" % (po, context, com))
        page = [dos_bytes(text) if text is not None else None for _, text in pieces]
        page = None if None in page else b"".join(page).split(b"\r\n")
        if page is None or len(page) > 100:  # KRONSET.COM reads numbers of two digits
            print("%s: %r not wholly translated: German on DOS" % (po, context), file=sys.stderr)
            continue
        lines += [b"%d.%d:%s" % (set_number, n, line) for n, line in enumerate(page)]
    header = [b"# KRONSET.COM's messages, made from %s; code page 437" % po.split("/")[-1].encode()]
    with open(out, "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in header + lines + [b"#END"]))


if __name__ == "__main__":
    main(*sys.argv[1:])
