"""Real FAT images for end-to-end tests.

Images are made with mkfs.fat (and sfdisk for partitioned disks), filled with mtools, and read back
by a small FAT parser of its own, so a test checks what the kronset binary did from outside:

    import fatimage
    with fatimage.TempDir() as tmp:
        vol = fatimage.make_volume(tmp / "f16.img", fat=16)
        vol.mkdir("SUB")
        vol.put("SUB/FILE.TXT", b"text", stamp=datetime(2001, 2, 3, 4, 5, 6))
        before = vol.snapshot()
        out = fatimage.run_kronset(["--image", vol.spec], ["/f", "SUB\\FILE.TXT", "/i"])
        assert out.lines == ["Datum=3.2.2001, Uhrzeit=04:05:06"]
        assert vol.entry("SUB/FILE.TXT").stamp == fatimage.pack(datetime(2001, 2, 3, 4, 5, 6))
        assert fatimage.changed_ranges(before, vol.snapshot()) == []
        vol.fsck()
        # A run that stamps: the entries carry the stamp, and no other byte of the image changed.
        out = fatimage.run_kronset(["--image", vol.spec], ["/g1.1.2000", "/v12.00.00", "SUB"])
        assert fatimage.stamp_problems(vol, before, ["SUB", "SUB/.", "SUB/.."],
                                       fatimage.pack(datetime(2000, 1, 1, 12))) == []

DOS paths given to the helpers use "/" or "\\" and are matched case-insensitively against the
short names. Stamps are packed DOS values: date word high, time word low. mtools runs with TZ=UTC,
so a stamp given as a datetime lands on the disk as written.
"""

import bisect
import contextlib
import datetime as _dt
import errno
import json
import os
import pathlib
import re
import struct
import subprocess
import tempfile
import unittest

KRONSET = os.environ.get("KRONSET", "")

ESP_TYPE = "C12A7328-F81F-11D2-BA4B-00A0C93EC93B"
BASIC_DATA_TYPE = "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"

ATTR_READ_ONLY, ATTR_HIDDEN, ATTR_SYSTEM = 0x01, 0x02, 0x04
ATTR_LABEL, ATTR_DIRECTORY, ATTR_ARCHIVE = 0x08, 0x10, 0x20

_TOOL_ENV = dict(os.environ, TZ="UTC", MTOOLS_SKIP_CHECK="1")


class TempDir:
    """A temporary directory as a pathlib.Path, removed at the end of the with block."""

    def __enter__(self):
        self._dir = tempfile.TemporaryDirectory(prefix="kronset-")
        return pathlib.Path(self._dir.name)

    def __exit__(self, *exc):
        self._dir.cleanup()


def _tool(*args, input=None):
    result = subprocess.run([str(a) for a in args], env=_TOOL_ENV, input=input,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(map(str, args)),
                                              result.stderr.decode(errors="replace")))
    return result.stdout


# --- Packed DOS date and time ----------------------------------------------------------------

def pack(when):
    """A datetime as a packed DOS stamp (seconds rounded down to even)."""
    date = ((when.year - 1980) << 9) | (when.month << 5) | when.day
    time = (when.hour << 11) | (when.minute << 5) | (when.second // 2)
    return (date << 16) | time


def unpack(stamp):
    """A packed DOS stamp as (year, month, day, hour, minute, second), unchecked."""
    date, time = stamp >> 16, stamp & 0xFFFF
    return (1980 + (date >> 9), (date >> 5) & 15, date & 31,
            time >> 11, (time >> 5) & 63, (time & 31) * 2)


# --- Making images ---------------------------------------------------------------------------

def make_volume(path, fat, size_kb=None, sector_size=512, cluster_sectors=None, label=None,
                root_entries=None):
    """A bare FAT volume (no partition table) in a new image file.

    Default sizes: FAT12 1440 KB (a floppy), FAT16 16 MB, FAT32 48 MB with 512-byte clusters
    (more than 65535 sectors).
    """
    path = pathlib.Path(path)
    if size_kb is None:
        size_kb = {12: 1440, 16: 16384, 32: 49152}[fat]
    if cluster_sectors is None and fat == 32:
        cluster_sectors = 1
    args = ["mkfs.fat", "-C", "-F", fat, "-S", sector_size, "-i", "1234ABCD", "--invariant"]
    if cluster_sectors:
        args += ["-s", cluster_sectors]
    if label:
        args += ["-n", label]
    if root_entries:
        args += ["-r", root_entries]
    if path.exists():
        path.unlink()
    _tool(*args, path, size_kb)
    return Volume(path)


def make_floppy(path, label=None):
    """A 1.44 MB FAT12 floppy image."""
    return make_volume(path, 12, 1440, label=label)


def make_disk(path, partitions, table="dos", size_kb=None):
    """A disk image with a partition table ("dos" for MBR, "gpt") made by sfdisk.

    `partitions` is a list of dicts in sfdisk's order: size_kb (None: the rest of the disk, as for
    an extended partition whose logical partitions follow), fat (12, 16, 32) for a FAT file system
    in it or None to leave it empty, and optionally type (MBR type as hex text, "5" for extended,
    or a GPT type GUID) and cluster_sectors. Returns one Volume per partition, in the given order,
    each numbered as kronset's PATH#N counts (MBR: 1-4 primary, 5 on logical; GPT: entry number).
    """
    path = pathlib.Path(path)
    if size_kb is None:
        size_kb = 2048 + sum(p["size_kb"] for p in partitions)
    with open(path, "wb") as f:
        f.truncate(size_kb * 1024)
    script = ["label: %s" % table]
    for p in partitions:
        default_type = {"dos": {12: "1", 16: "6", 32: "c", None: "83"},
                        "gpt": {12: BASIC_DATA_TYPE, 16: BASIC_DATA_TYPE, 32: ESP_TYPE,
                                None: "0FC63DAF-8483-4772-8E79-3D69D8477DE4"}}[table][p.get("fat")]
        size = "size=%dKiB, " % p["size_kb"] if p.get("size_kb") else ""
        script.append("%stype=%s" % (size, p.get("type", default_type)))
    _tool("sfdisk", "--no-reread", "--no-tell-kernel", path, input="\n".join(script).encode() + b"\n")
    listed = json.loads(_tool("sfdisk", "--json", path).decode())["partitiontable"]["partitions"]
    volumes = []
    for p, entry in zip(partitions, listed):
        number = int(re.search(r"(\d+)$", entry["node"]).group(1))
        if p.get("fat"):
            cluster_sectors = p.get("cluster_sectors", 1 if p["fat"] == 32 else None)
            _tool("mkfs.fat", "-F", p["fat"], "-i", "1234ABCD", "--invariant",
                  "--offset=%d" % entry["start"], *(["-s", cluster_sectors] if cluster_sectors else []),
                  path, entry["size"] // 2)
        volumes.append(Volume(path, offset=entry["start"] * 512, partition=number))
    return volumes


# --- Reading an image back -------------------------------------------------------------------

class Layout:
    """The BPB of a volume and the numbers derived from it."""

    def __init__(self, boot):
        (self.bytes_per_sector, self.sectors_per_cluster, self.reserved, self.fats,
         self.root_entries, total16, self.media, fat16) = struct.unpack_from("<HBHBHHBH", boot, 11)
        total32, fat32 = struct.unpack_from("<II", boot, 32)
        self.total_sectors = total16 or total32
        self.fat_sectors = fat16 or fat32
        self.root_start = self.reserved + self.fats * self.fat_sectors
        self.root_sectors = (self.root_entries * 32 + self.bytes_per_sector - 1) // self.bytes_per_sector
        self.data_start = self.root_start + self.root_sectors
        self.cluster_count = (self.total_sectors - self.data_start) // self.sectors_per_cluster
        # As Linux's vfat reads it: FAT32 where the boot sector has no 16-bit FAT size, else FAT12
        # up to 4084 clusters. On volumes mkfs.fat makes this is the cluster-count rule.
        self.fat_type = 32 if fat16 == 0 else 12 if self.cluster_count < 4085 else 16
        self.root_cluster = struct.unpack_from("<I", boot, 44)[0] if self.fat_type == 32 else 0
        self.cluster_bytes = self.bytes_per_sector * self.sectors_per_cluster
        self.cluster_shift = self.sectors_per_cluster.bit_length() - 1
        self.fsinfo_sector, self.backup_boot_sector = (
            struct.unpack_from("<HH", boot, 48) if self.fat_type == 32 else (0xFFFF, 0xFFFF))
        self.ext_flags = struct.unpack_from("<H", boot, 40)[0] if self.fat_type == 32 else 0


class Entry:
    """One 32-byte directory slot."""

    def __init__(self, raw, index, offset, dir_cluster):
        self.raw = bytes(raw)
        self.index = index                  # slot number in its directory, counted from 0
        self.offset = offset                # byte offset in the image file
        self.dir_cluster = dir_cluster      # first cluster of its directory (0: FAT12/16 root)
        self.name11 = self.raw[:11]
        self.attr = self.raw[11]
        self.time, self.date = struct.unpack_from("<HH", self.raw, 0x16)
        self.stamp = (self.date << 16) | self.time
        self.size = struct.unpack_from("<I", self.raw, 0x1C)[0]
        self.cluster = struct.unpack_from("<H", self.raw, 0x1A)[0] | (
            struct.unpack_from("<H", self.raw, 0x14)[0] << 16)

    @property
    def is_end(self):
        return self.raw[0] == 0

    @property
    def is_deleted(self):
        return self.raw[0] == 0xE5

    @property
    def is_long_name(self):
        return self.attr & 0x3F == 0x0F

    @property
    def is_live(self):
        return not (self.is_end or self.is_deleted or self.is_long_name)

    @property
    def short_name(self):
        """The name as DOS reports it: "NAME.EXT", no blanks, a first byte 05h shown as E5h."""
        name = bytearray(self.name11)
        if name[0] == 0x05:
            name[0] = 0xE5
        base, ext = bytes(name[:8]).rstrip(b" "), bytes(name[8:]).rstrip(b" ")
        return (base + b"." + ext if ext else base).decode("cp437")

    def __repr__(self):
        return "Entry(%r, index=%d, attr=%#x, stamp=%#x)" % (self.short_name, self.index, self.attr, self.stamp)


class Volume:
    """A FAT volume inside an image file: the whole file, or a partition at `offset`."""

    def __init__(self, path, offset=0, partition=None):
        self.path = pathlib.Path(path)
        self.offset = offset
        self.partition = partition

    @property
    def spec(self):
        """The PATH for kronset's --image and --drive: "PATH" or "PATH#N"."""
        return str(self.path) if self.partition is None else "%s#%d" % (self.path, self.partition)

    @property
    def mtools_image(self):
        """The image for mtools' -i: "PATH" or "PATH@@OFFSET"."""
        return "%s@@%d" % (self.path, self.offset) if self.offset else str(self.path)

    # mtools ------------------------------------------------------------------------------------

    def _m(self, tool, *args):
        return _tool(tool, "-i", self.mtools_image, *args)

    @staticmethod
    def _dos(path):
        return "::/" + str(path).replace("\\", "/").lstrip("/")

    def mkdir(self, *paths):
        for p in paths:
            self._m("mmd", self._dos(p))

    def put(self, path, data=b"", stamp=None):
        """Copies a file in. A name that is not a valid upper-case 8.3 name gets a long name.
        `stamp` (datetime) becomes its modification time."""
        with tempfile.TemporaryDirectory() as tmp:
            host = pathlib.Path(tmp) / "data"
            host.write_bytes(data)
            if stamp is not None:
                seconds = stamp.replace(tzinfo=_dt.timezone.utc).timestamp()
                os.utime(host, (seconds, seconds))
            self._m("mcopy", "-m", "-o", host, self._dos(path))

    def put_many(self, directory, names, data=b""):
        """Copies many files with the same contents into one directory, in order, with few mcopy
        calls (their data clusters then lie between the directory's own clusters)."""
        with tempfile.TemporaryDirectory() as tmp:
            hosts = []
            for name in names:
                host = pathlib.Path(tmp) / name
                host.write_bytes(data)
                hosts.append(host)
            for start in range(0, len(hosts), 2000):
                self._m("mcopy", *hosts[start:start + 2000], self._dos(directory).rstrip("/") + "/")

    def delete(self, *paths):
        for p in paths:
            self._m("mdel", self._dos(p))

    def label(self, text):
        self._m("mlabel", "::" + text)

    def attrib(self, path, *flags):
        """mattrib flags such as "+h", "+s", "+r", "-a"."""
        self._m("mattrib", *flags, self._dos(path))

    # Reading -----------------------------------------------------------------------------------

    def get(self, path):
        """The contents of a file, byte for byte."""
        return self._m("mtype", self._dos(path))

    def read(self, offset, length):
        """Bytes of the volume (offset relative to the volume)."""
        with open(self.path, "rb") as f:
            f.seek(self.offset + offset)
            return f.read(length)

    @property
    def layout(self):
        return Layout(self.read(0, 512))

    def read_sector(self, sector):
        bps = self.layout.bytes_per_sector
        return self.read(sector * bps, bps)

    def write(self, offset, data):
        """Writes bytes of the volume (offset relative to the volume)."""
        with open(self.path, "r+b") as f:
            f.seek(self.offset + offset)
            f.write(data)

    def set_fat_entry(self, cluster, value):
        """Sets a cluster's entry in every copy of the FAT."""
        lay = self.layout
        for copy in range(lay.fats):
            fat = (lay.reserved + copy * lay.fat_sectors) * lay.bytes_per_sector
            if lay.fat_type == 12:
                at = fat + cluster + cluster // 2
                word = struct.unpack("<H", self.read(at, 2))[0]
                word = (word & 0x000F) | (value << 4) if cluster & 1 else (word & 0xF000) | value
                self.write(at, struct.pack("<H", word))
            elif lay.fat_type == 16:
                self.write(fat + 2 * cluster, struct.pack("<H", value))
            else:
                old = struct.unpack("<I", self.read(fat + 4 * cluster, 4))[0]
                self.write(fat + 4 * cluster, struct.pack("<I", (old & 0xF0000000) | value))

    def cluster_offset(self, cluster):
        lay = self.layout
        return (lay.data_start + (cluster - 2) * lay.sectors_per_cluster) * lay.bytes_per_sector

    def _move_chain(self, first, clusters):
        """Copies the cluster chain from `first` into the given free clusters, chained in the order
        given, and frees the old ones. Whatever points at the chain is the caller's to change."""
        lay = self.layout
        old = self.chain(first)
        data = b"".join(self.read(self.cluster_offset(c), lay.cluster_bytes) for c in old)
        data = data.ljust(len(clusters) * lay.cluster_bytes, b"\0")
        assert len(data) == len(clusters) * lay.cluster_bytes, "too few clusters"
        for c in clusters:
            assert c not in old and self.fat_entry(c) == 0, "cluster %d is not free" % c
        end = {12: 0xFFF, 16: 0xFFFF, 32: 0x0FFFFFFF}[lay.fat_type]
        for k, c in enumerate(clusters):
            self.write(self.cluster_offset(c), data[k * lay.cluster_bytes:(k + 1) * lay.cluster_bytes])
            self.set_fat_entry(c, clusters[k + 1] if k + 1 < len(clusters) else end)
        for c in old:
            self.set_fat_entry(c, 0)
        # FSInfo: the count of free clusters, and no hint that points into the moved chain.
        if lay.fsinfo_sector != 0xFFFF:
            info = lay.fsinfo_sector * lay.bytes_per_sector
            free = struct.unpack("<I", self.read(info + 488, 4))[0]
            if free != 0xFFFFFFFF:
                self.write(info + 488, struct.pack("<I", free + len(old) - len(clusters)))
            self.write(info + 492, struct.pack("<I", 0xFFFFFFFF))

    def _point_entry(self, entry_offset, cluster):
        """Sets the start cluster of the entry at a volume offset."""
        self.write(entry_offset + 0x1A, struct.pack("<H", cluster & 0xFFFF))
        if self.layout.fat_type == 32:
            self.write(entry_offset + 0x14, struct.pack("<H", cluster >> 16))

    def move_root(self, clusters):
        """FAT32: moves the root directory into the given free clusters, in the order given (as
        another formatter may place it: at a cluster other than 2, and not necessarily in one
        piece). The root keeps its content; its old clusters become free."""
        lay = self.layout
        assert lay.fat_type == 32
        self._move_chain(lay.root_cluster, clusters)
        for sector in [0, lay.backup_boot_sector]:
            if sector != 0xFFFF:
                self.write(sector * lay.bytes_per_sector + 44, struct.pack("<I", clusters[0]))

    def move_directory(self, path, clusters):
        """Moves a subdirectory into the given free clusters, in the order given, and points its
        entry, its "." and its child directories' ".." there (to place a directory high up on a
        volume without filling the volume)."""
        entry = self.entry(path)
        assert entry.attr & ATTR_DIRECTORY and entry.cluster, path
        dotdots = [self.entry("%s/%s/.." % (path, e.short_name)) for e in self.entries(path)
                   if e.attr & ATTR_DIRECTORY and e.short_name not in (".", "..")]
        self._move_chain(entry.cluster, clusters)
        self._point_entry(entry.offset - self.offset, clusters[0])
        self._point_entry(self.cluster_offset(clusters[0]), clusters[0])     # its "."
        for e in dotdots:
            self._point_entry(e.offset - self.offset, clusters[0])

    def fat_entry(self, cluster):
        lay = self.layout
        fat = lay.reserved * lay.bytes_per_sector
        if lay.fat_type == 12:
            word = struct.unpack("<H", self.read(fat + cluster + cluster // 2, 2))[0]
            return word >> 4 if cluster & 1 else word & 0xFFF
        if lay.fat_type == 16:
            return struct.unpack("<H", self.read(fat + 2 * cluster, 2))[0]
        return struct.unpack("<I", self.read(fat + 4 * cluster, 4))[0] & 0x0FFFFFFF

    def chain(self, cluster):
        """The clusters of a chain, in order (bounded by the cluster count)."""
        lay = self.layout
        end = {12: 0xFF8, 16: 0xFFF8, 32: 0x0FFFFFF8}[lay.fat_type]
        clusters = []
        while 2 <= cluster < end and len(clusters) <= lay.cluster_count:
            clusters.append(cluster)
            cluster = self.fat_entry(cluster)
        return clusters

    def dir_cluster(self, path=""):
        """First cluster of a directory: 0 for the FAT12/16 root, the root cluster on FAT32."""
        lay = self.layout
        cluster = lay.root_cluster
        for part in _parts(path):
            cluster = self._find(cluster, part).cluster or lay.root_cluster
        return cluster

    def _walk(self, dir_cluster):
        """The directory's slots in order, up to and including a 00h end slot. Whole clusters are
        read at a time: directories of tens of thousands of entries are read quickly."""
        lay = self.layout
        if dir_cluster == 0:
            regions = [(lay.root_start * lay.bytes_per_sector, lay.root_entries * 32)]
        else:
            regions = [((lay.data_start + (c - 2) * lay.sectors_per_cluster) * lay.bytes_per_sector,
                        lay.cluster_bytes) for c in self.chain(dir_cluster)]
        index = 0
        for start, length in regions:
            data = self.read(start, length)
            for pos in range(0, length, 32):
                entry = Entry(data[pos:pos + 32], index, self.offset + start + pos, dir_cluster)
                index += 1
                yield entry
                if entry.is_end:
                    return

    def slots(self, path=""):
        """Every slot of a directory up to and including its 00h end (or its last slot)."""
        return list(self._walk(self.dir_cluster(path)))

    def slots_at(self, dir_cluster):
        """The same for the directory at a first cluster (0: the FAT12/16 root)."""
        return list(self._walk(dir_cluster))

    def entries(self, path=""):
        """The live entries of a directory (no deleted, long-name or end slots)."""
        return [e for e in self.slots(path) if e.is_live]

    def entries_at(self, dir_cluster):
        """The same for the directory at a first cluster."""
        return [e for e in self.slots_at(dir_cluster) if e.is_live]

    def _find(self, dir_cluster, name):
        for entry in self._walk(dir_cluster):
            if entry.is_live and entry.short_name.upper() == name.upper():
                return entry
        raise KeyError(name)

    def entry(self, path):
        """The live entry that a path names ("SUB/FILE.TXT"; "SUB/." for a "." entry)."""
        parts = _parts(path)
        parent = "/".join(parts[:-1])
        return self._find(self.dir_cluster(parent), parts[-1])

    def snapshot(self):
        """Every byte of the image file, as a Snapshot."""
        return Snapshot(self.path)

    def fsck(self):
        """Runs fsck.fat -n on the volume; raises with its report unless it is clean."""
        if self.offset == 0 and self.partition is None:
            target, cleanup = self.path, None
        else:
            tmp = tempfile.NamedTemporaryFile(suffix=".img", delete=False)
            tmp.write(self.read(0, self.layout.total_sectors * self.layout.bytes_per_sector))
            tmp.close()
            target, cleanup = tmp.name, tmp.name
        try:
            result = subprocess.run(["fsck.fat", "-n", str(target)], stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT)
            if result.returncode != 0:
                raise AssertionError("fsck.fat -n: " + result.stdout.decode(errors="replace"))
        finally:
            if cleanup:
                os.unlink(cleanup)


def _parts(path):
    return [p for p in str(path).replace("\\", "/").split("/") if p]


class Snapshot:
    """The bytes of an image file. Images are sparse files of up to some tens of megabytes, mostly
    holes: only the data extents are read and kept (a hole reads as zeros), so that a snapshot and
    a comparison cost what the file holds, not its size. Snapshots compare equal when their bytes do."""

    def __init__(self, path):
        with open(path, "rb") as f:
            fd = f.fileno()
            self.size = os.fstat(fd).st_size
            self.extents = []           # (start, bytes), in order, not overlapping
            for start, end in _data_extents(fd, self.size):
                f.seek(start)
                self.extents.append((start, f.read(end - start)))

    def __len__(self):
        return self.size

    def __eq__(self, other):
        return isinstance(other, Snapshot) and changed_ranges(self, other) == []

    def __repr__(self):
        return "Snapshot(size=%d, data=%d bytes)" % (self.size, sum(len(b) for _, b in self.extents))

    def span(self, start, end):
        """Bytes start..end, holes as zeros."""
        out = bytearray(end - start)
        for at, data in self.extents:
            lo, hi = max(at, start), min(at + len(data), end)
            if lo < hi:
                out[lo - start:hi - start] = data[lo - at:hi - at]
        return bytes(out)


def _data_extents(fd, size):
    """The (start, end) ranges of a file that hold data, by SEEK_DATA and SEEK_HOLE."""
    extents, at = [], 0
    try:
        while at < size:
            start = os.lseek(fd, at, os.SEEK_DATA)
            end = os.lseek(fd, start, os.SEEK_HOLE)
            extents.append((start, end))
            at = end
    except OSError as error:
        if error.errno != errno.ENXIO:      # ENXIO: no data after `at`
            return [(0, size)] if size else []
    return extents


def changed_ranges(before, after):
    """The byte ranges (start, end) in which two snapshots of one image differ."""
    assert len(before) == len(after), "the image changed its size"
    regions = sorted((at, at + len(data)) for snap in (before, after) for at, data in snap.extents)
    merged = []
    for start, end in regions:
        if merged and start <= merged[-1][1]:
            merged[-1][1] = max(merged[-1][1], end)
        else:
            merged.append([start, end])
    ranges = []
    for start, end in merged:
        old, new = before.span(start, end), after.span(start, end)
        if old == new:
            continue
        for block in range(0, end - start, 4096):
            if old[block:block + 4096] == new[block:block + 4096]:
                continue
            for i in range(block, min(block + 4096, end - start)):
                if old[i] != new[i]:
                    if ranges and ranges[-1][1] == start + i:
                        ranges[-1][1] = start + i + 1
                    else:
                        ranges.append([start + i, start + i + 1])
    return [tuple(r) for r in ranges]


def stamp_words_only(ranges, entries):
    """True when every changed byte lies in the time or date word (16h-19h) of one of the entries."""
    return not stray_ranges(ranges, entries)


def stray_ranges(ranges, entries):
    """The changed ranges that do not lie within the time and date words of one of the entries."""
    starts = sorted(e.offset + 0x16 for e in entries)
    stray = []
    for start, end in ranges:
        i = bisect.bisect_right(starts, start) - 1
        if i < 0 or end > starts[i] + 4:
            stray.append((start, end))
    return stray


def stamp_problems(volume, before, paths, stamp):
    """What is wrong with a run that was to stamp exactly the entries at `paths` ("SUB/." for a
    "." entry) with `stamp`: [] when each of them carries it and every byte that changed in the
    image file lies in the time or date word of one of them."""
    entries = [volume.entry(p) for p in paths]
    problems = ["%s has stamp %#x, not %#x" % (p, e.stamp, stamp)
                for p, e in zip(paths, entries) if e.stamp != stamp]
    allowed = [(e.offset + 0x16, e.offset + 0x1A) for e in entries]
    for start, end in changed_ranges(before, volume.snapshot()):
        if not any(lo <= start and end <= hi for lo, hi in allowed):
            problems.append("bytes %#x-%#x changed outside the stamped entries' time and date words"
                            % (start, end - 1))
    return problems


# --- Running kronset -------------------------------------------------------------------------

class Run:
    """The outcome of one kronset run: exit code, raw stdout, stdout as code page 437 lines."""

    def __init__(self, completed):
        self.code = completed.returncode
        self.stdout = completed.stdout
        self.stderr = completed.stderr.decode(errors="replace")
        text = self.stdout.decode("cp437")
        self.lines = text.split("\r\n")[:-1] if text.endswith("\r\n") else text.split("\r\n")

    def __repr__(self):
        return "Run(code=%d, lines=%r, stderr=%r)" % (self.code, self.lines, self.stderr)


def run_kronset(host_args, program_args, timeout=60, binary=None, user=None, env=None):
    """Runs the kronset binary (env KRONSET) with host options, then the program's arguments;
    `user` (a uid) runs it as that user, `env` adds variables to its environment. The output is
    asked for in the program's own bytes (--cp437: code page 437, CR LF), as DOS writes them."""
    binary = binary or KRONSET
    assert binary, "set KRONSET to the kronset binary"
    args = [binary, "--cp437"] + list(host_args) + (["--"] if program_args else []) + list(program_args)
    if user is not None:
        args = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user, "--clear-groups"] + args
    completed = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               timeout=timeout, env=dict(os.environ, TZ="UTC", **(env or {})))
    return Run(completed)


NOBODY = 65534


def write_protect(volume):
    """Makes the image file read-only for kronset. Returns the `user` to run kronset as: root
    writes to any file, so root's runs go through the unprivileged user nobody."""
    os.chmod(volume.path, 0o444)
    if os.geteuid() != 0:
        return None
    # nobody must reach the image: open the temporary folders that hold it.
    tmp = pathlib.Path(tempfile.gettempdir()).resolve()
    folder = volume.path.resolve().parent
    while tmp in folder.parents:
        os.chmod(folder, os.stat(folder).st_mode | 0o005)
        folder = folder.parent
    return NOBODY


@contextlib.contextmanager
def loop_device(path, offset=0, size=None, read_only=False):
    """A loop device over an image file (root only); skips the test where there is none."""
    args = ["losetup", "-f", "--show"] + (["-r"] if read_only else []) + (
        ["-o", str(offset)] if offset else []) + (["--sizelimit", str(size)] if size else []) + [str(path)]
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise unittest.SkipTest("no loop device: " + result.stderr.decode(errors="replace"))
    device = result.stdout.decode().strip()
    try:
        yield device
    finally:
        subprocess.run(["losetup", "-d", device])


def copy(volume, path):
    """A copy of the image file that holds `volume`, as the same volume of the new file. The copy
    is as sparse as the original."""
    path = pathlib.Path(path)
    if path.exists():
        path.unlink()
    snap = Snapshot(volume.path)
    with open(path, "wb") as f:
        for at, data in snap.extents:
            f.seek(at)
            f.write(data)
        f.truncate(snap.size)
    return Volume(path, volume.offset, volume.partition)


# --- Big directories -------------------------------------------------------------------------

def short_name11(name):
    """An upper-case 8.3 name ("F0000001.TXT") as the 11 bytes of a directory entry."""
    base, _, ext = name.partition(".")
    assert name == name.upper() and 0 < len(base) <= 8 and len(ext) <= 3, name
    return (base.ljust(8) + ext.ljust(3)).encode("ascii")


def raw_entry(name11, attr, stamp, cluster=0, size=0):
    """The 32 bytes of a short-name entry; creation and access dates equal the stamp."""
    time_word, date_word = stamp & 0xFFFF, stamp >> 16
    return name11 + struct.pack("<BBBHHHHHHHI", attr, 0, 0, time_word, date_word, date_word,
                                cluster >> 16, time_word, date_word, cluster & 0xFFFF, size)


class _DirectBuilder:
    """Writes directory entries and FAT chains straight into a FAT16/32 image: big directories
    in a second, where mtools takes minutes. A directory grows into the cluster right after its
    last one while that is free, so that on a fresh image every directory lies contiguous."""

    def __init__(self, volume):
        self.volume = volume
        self.lay = lay = volume.layout
        assert lay.fat_type in (16, 32), "FAT12 is not supported here"
        self.width = 4 if lay.fat_type == 32 else 2
        self.mask = 0x0FFFFFFF if self.width == 4 else 0xFFFF
        self.fat_bytes = lay.fat_sectors * lay.bytes_per_sector
        self.fat_start = lay.reserved * lay.bytes_per_sector
        self.fat = bytearray(volume.read(self.fat_start, self.fat_bytes))
        self.allocated = 0
        self.low_free = 2   # every cluster below it is in use
        self.file = open(volume.path, "r+b")

    def _get(self, c):
        return int.from_bytes(self.fat[c * self.width:(c + 1) * self.width], "little") & self.mask

    def _set(self, c, value):
        old = int.from_bytes(self.fat[c * self.width:(c + 1) * self.width], "little")
        self.fat[c * self.width:(c + 1) * self.width] = ((old & ~self.mask) | value).to_bytes(self.width, "little")

    def cluster_offset(self, c):
        lay = self.lay
        return self.volume.offset + (lay.data_start + (c - 2) * lay.sectors_per_cluster) * lay.bytes_per_sector

    def allocate(self, after):
        """A free cluster, zeroed and marked as a chain's end: the one right after `after` when it
        is free (a growing directory stays contiguous), else the first free one."""
        last = self.lay.cluster_count + 1
        if after + 1 <= last and self._get(after + 1) == 0:
            c = after + 1
        else:
            while self.low_free <= last and self._get(self.low_free) != 0:
                self.low_free += 1
            if self.low_free > last:
                raise RuntimeError("the volume is full")
            c = self.low_free
        self._set(c, self.mask)
        self.allocated += 1
        self.file.seek(self.cluster_offset(c))
        self.file.write(bytes(self.lay.cluster_bytes))
        return c

    def chain(self, first):
        clusters = [first]
        while True:
            nxt = self._get(clusters[-1])
            if nxt < 2 or nxt >= self.mask - 7:
                return clusters
            clusters.append(nxt)

    def used_slots(self, first):
        """How many slots of a directory lie before its 00h end."""
        per = self.lay.cluster_bytes
        for n, c in enumerate(self.chain(first)):
            self.file.seek(self.cluster_offset(c))
            data = self.file.read(per)
            for pos in range(0, per, 32):
                if data[pos] == 0:
                    return n * per // 32 + pos // 32
        return len(self.chain(first)) * per // 32

    def append(self, first, raw):
        """Appends entries (a multiple of 32 bytes) to the directory at cluster `first`, growing
        its chain so that one slot is left for the 00h end."""
        per = self.lay.cluster_bytes
        used = self.used_slots(first)
        clusters = self.chain(first)
        needed = -(-(used * 32 + len(raw) + 32) // per)
        while len(clusters) < needed:
            c = self.allocate(clusters[-1])
            self._set(clusters[-1], c)
            clusters.append(c)
        pos, done = used * 32, 0
        while done < len(raw):
            room = per - pos % per
            piece = raw[done:done + room]
            self.file.seek(self.cluster_offset(clusters[pos // per]) + pos % per)
            self.file.write(piece)
            pos += len(piece)
            done += len(piece)

    def new_directory(self, parent_first, stamp, near):
        """A directory of one cluster holding "." and ".."; returns its cluster."""
        c = self.allocate(near)
        parent = 0 if parent_first == self.lay.root_cluster else parent_first
        dots = raw_entry(b".          ", ATTR_DIRECTORY, stamp, c) + raw_entry(b"..         ", ATTR_DIRECTORY, stamp, parent)
        self.file.seek(self.cluster_offset(c))
        self.file.write(dots)
        return c

    def close(self):
        lay, f = self.lay, self.file
        for number in range(lay.fats):
            f.seek(self.volume.offset + self.fat_start + number * self.fat_bytes)
            f.write(self.fat)
        if lay.fat_type == 32 and lay.fsinfo_sector not in (0, 0xFFFF):
            info = self.volume.offset + lay.fsinfo_sector * lay.bytes_per_sector
            f.seek(info + 488)
            free = struct.unpack("<I", f.read(4))[0]
            if free != 0xFFFFFFFF:
                f.seek(info + 488)
                f.write(struct.pack("<II", free - self.allocated, 0xFFFFFFFF))
        f.close()


def add_empty_files(volume, path, names, stamp, attr=ATTR_ARCHIVE):
    """Appends empty files with upper-case 8.3 names to a directory (a subdirectory, or the FAT32
    root) by writing their entries straight into the image. A name may also be given as the 11
    bytes of the entry (such as a first byte 05h, which stands for E5h). Check the result with
    fsck()."""
    first = volume.dir_cluster(path)
    assert first != 0, "the FAT12/16 root directory cannot grow"
    builder = _DirectBuilder(volume)
    try:
        builder.append(first, b"".join(
            raw_entry(n if isinstance(n, bytes) else short_name11(n), attr, stamp) for n in names))
    finally:
        builder.close()


def add_directories(volume, path, names, stamp, children=()):
    """Makes subdirectories with upper-case 8.3 names in a directory (a subdirectory, or the
    FAT32 root), each holding child directories named by `children`. The parent grows first, so
    that it stays contiguous; each new directory takes one cluster."""
    first = volume.dir_cluster(path)
    assert first != 0, "the FAT12/16 root directory cannot grow"
    builder = _DirectBuilder(volume)
    try:
        builder.append(first, bytes(32 * len(names)))   # reserves the parent's room first
        made = [builder.new_directory(first, stamp, near=first) for _ in names]
        for c in made:
            kids = [builder.new_directory(c, stamp, near=c) for _ in children]
            builder.append(c, b"".join(raw_entry(short_name11(k), ATTR_DIRECTORY, stamp, kc)
                                       for k, kc in zip(children, kids)))
        # Overwrites the reserved zero slots with the real entries.
        used = builder.used_slots(first)
        clusters = builder.chain(first)
        raw = b"".join(raw_entry(short_name11(n), ATTR_DIRECTORY, stamp, c) for n, c in zip(names, made))
        per = builder.lay.cluster_bytes
        for k in range(len(names)):
            pos = (used + k) * 32
            builder.file.seek(builder.cluster_offset(clusters[pos // per]) + pos % per)
            builder.file.write(raw[32 * k:32 * k + 32])
    finally:
        builder.close()


# --- Long names (VFAT) written straight into an image ----------------------------------------

_SHORT_CHARS = set("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()-@^_`{}~")


def lfn_checksum(name11):
    """The checksum that a long name's slots carry: of the 11 bytes of their short entry."""
    total = 0
    for byte in name11:
        total = (((total & 1) << 7) + (total >> 1) + byte) & 0xFF
    return total


def lfn_slots(name, name11):
    """The slots of a long name for the short entry `name11`, in the order they stand on the
    disk (the last part, flagged 40h, first): 13 UTF-16 units a slot, the name ended by 0000h
    and padded with FFFFh."""
    units = name.encode("utf-16-le")
    assert 0 < len(units) <= 2 * 255, "a long name holds 1 to 255 UTF-16 units"
    count = -(-len(units) // 26)
    if len(units) < count * 26:
        units += b"\0\0" + b"\xff" * (count * 26 - len(units) - 2)
    check = lfn_checksum(name11)
    slots = []
    for n in range(count, 0, -1):
        part = units[(n - 1) * 26:n * 26]
        slots.append(bytes([n | (0x40 if n == count else 0)]) + part[:10] + bytes([0x0F, 0, check])
                     + part[10:22] + b"\0\0" + part[22:26])
    return b"".join(slots)


def _short_basis(name):
    """The basis of a long name's alias, as Windows forms it: upper case, blanks and leading
    dots dropped, the last dot's part the extension, other characters not allowed in a short
    name as "_". Returns (base up to 8 bytes, extension up to 3, lossy: something was dropped,
    replaced or cut, so that the alias needs a ~N tail)."""
    def clean(text):
        out = "".join(c if c in _SHORT_CHARS else "_" for c in text.upper().replace(" ", ""))
        return out, out != text.upper()
    stem, dot, ext = name.lstrip(".").rpartition(".")
    if not dot:
        stem, ext = ext, ""
    base, lossy = clean(stem.replace(".", ""))
    ext, lossy_ext = clean(ext)
    return base[:8], ext[:3], (lossy or lossy_ext or len(base) > 8 or len(ext) > 3 or "." in stem
                               or name.startswith("."))


class AliasMaker:
    """Short names for long names, unique in one directory: the name itself where it is a valid
    upper-case 8.3 name, else BASE~N.EXT with the first free N (the base cut so that it fits)."""

    def __init__(self, taken=()):
        self.taken = set(taken)
        self.next_tail = {}

    def alias(self, name):
        base, ext, lossy = _short_basis(name)
        if not lossy and base and (base + "." + ext if ext else base) not in self.taken:
            short = base + "." + ext if ext else base
        else:
            key = (base or "_", ext)
            n = self.next_tail.get(key, 1)
            while True:
                tail = "~%d" % n
                short = (base or "_")[:8 - len(tail)] + tail + ("." + ext if ext else "")
                if short not in self.taken:
                    break
                n += 1
            self.next_tail[key] = n + 1
        self.taken.add(short)
        return short


def add_long_name_files(volume, path, names, stamp, attr=ATTR_ARCHIVE):
    """Appends empty files with long names to a directory (a subdirectory, or the FAT32 root) by
    writing their slots and short entries straight into the image: thousands of long names in a
    second, where mcopy takes minutes. Each gets an alias unique in the directory (see
    AliasMaker); a name that is a valid upper-case 8.3 name gets no slots. Returns the aliases,
    in the order of `names`. Check the result with fsck()."""
    first = volume.dir_cluster(path)
    assert first != 0, "the FAT12/16 root directory cannot grow"
    maker = AliasMaker(e.short_name for e in volume.entries_at(first))
    aliases, raw = [], []
    for name in names:
        short = maker.alias(name)
        name11 = short_name11(short)
        if short != name:
            raw.append(lfn_slots(name, name11))
        raw.append(raw_entry(name11, attr, stamp))
        aliases.append(short)
    builder = _DirectBuilder(volume)
    try:
        builder.append(first, b"".join(raw))
    finally:
        builder.close()
    return aliases
