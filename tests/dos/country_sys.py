"""A COUNTRY.SYS of one country (MS-DOS's file format) whose character upper-case table (what
INT 21h AX=6502h hands out) and file-name upper-case table (AX=6504h) are given apart, for the
kernels to load with COUNTRY= in CONFIG.SYS."""
import struct

# MS-DOS's upper case of code page 437 for 80h-FFh.
CP437_UPPER = bytes([
    0x80, 0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F,
    0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
    0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5]) + bytes(range(0xA6, 0x100))


def with_changes(table, changes):
    """TABLE (128 bytes for 80h-FFh) with CHANGES (character -> its upper case)."""
    table = bytearray(table)
    for c, upper in changes.items():
        table[c - 0x80] = upper
    return bytes(table)


def country_sys(country, codepage, upper, file_upper):
    """The file's bytes: one entry (COUNTRY, CODEPAGE) with the country information (German
    formats), UPPER as the character table and FILE_UPPER as the file-name table."""
    info = struct.pack("<3H5s2s2s2s2s3B", country, codepage, 1, b"EUR\0\0", b".\0", b",\0", b".\0",
                       b":\0", 0, 2, 1)
    blocks = [(1, b"\xffCTYINFO", info), (2, b"\xffUCASE  ", upper), (4, b"\xffFUCASE ", file_upper)]
    header = b"\xffCOUNTRY" + bytes(8) + struct.pack("<HB", 1, 1)   # one pointer: country info
    entries_at = len(header) + 4
    functions_at = entries_at + 2 + 14
    data_at = functions_at + 2 + 8 * len(blocks)
    out = bytearray(header + struct.pack("<I", entries_at))
    out += struct.pack("<H5HI", 1, 12, country, codepage, 0, 0, functions_at)
    out += struct.pack("<H", len(blocks))
    data = bytearray()
    for ident, name, body in blocks:
        out += struct.pack("<2HI", 6, ident, data_at + len(data))
        data += name + struct.pack("<H", len(body)) + body
    return bytes(out + data)
