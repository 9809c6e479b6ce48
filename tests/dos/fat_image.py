"""Reads a FAT12/16/32 volume inside an image file, for checking what a DOS run left on it.

Only what the DOS tests compare: the layout numbers of the boot sector, the directory slots of a
directory (with their index, attribute and stamp) and raw sectors.
"""
import struct


class FatVolume:
    def __init__(self, path, offset=0):
        self.path, self.offset = path, offset
        with open(path, "rb") as f:
            f.seek(offset)
            boot = f.read(512)
        (self.bytes_per_sector, self.sectors_per_cluster, self.reserved, self.fats,
         self.root_entries, total16, _media, fat16_size) = struct.unpack_from("<HBHBHHBH", boot, 11)
        total32, = struct.unpack_from("<I", boot, 32)
        self.total_sectors = total16 or total32
        self.fat_size = fat16_size or struct.unpack_from("<I", boot, 36)[0]
        self.root_start = self.reserved + self.fats * self.fat_size
        root_sectors = (self.root_entries * 32 + self.bytes_per_sector - 1) // self.bytes_per_sector
        self.data_start = self.root_start + root_sectors
        clusters = (self.total_sectors - self.data_start) // self.sectors_per_cluster
        self.fat_bits = 12 if clusters < 4085 else 16 if clusters < 65525 else 32
        self.root_cluster = struct.unpack_from("<I", boot, 44)[0] if self.fat_bits == 32 else 0
        self.cluster_shift = self.sectors_per_cluster.bit_length() - 1

    def sector(self, n):
        with open(self.path, "rb") as f:
            f.seek(self.offset + n * self.bytes_per_sector)
            return f.read(self.bytes_per_sector)

    def _fat_entry(self, cluster):
        fat = self.offset + self.reserved * self.bytes_per_sector
        with open(self.path, "rb") as f:
            if self.fat_bits == 12:
                f.seek(fat + cluster * 3 // 2)
                v, = struct.unpack("<H", f.read(2))
                return v >> 4 if cluster & 1 else v & 0xFFF
            f.seek(fat + cluster * self.fat_bits // 8)
            if self.fat_bits == 16:
                return struct.unpack("<H", f.read(2))[0]
            return struct.unpack("<I", f.read(4))[0] & 0x0FFFFFFF

    def _directory_sectors(self, cluster):
        if cluster == 0:
            n = self.root_entries * 32 // self.bytes_per_sector
            return [self.root_start + i for i in range(n)]
        end = {12: 0xFF8, 16: 0xFFF8, 32: 0x0FFFFFF8}[self.fat_bits]
        out = []
        while 2 <= cluster < end:
            first = self.data_start + ((cluster - 2) << self.cluster_shift)
            out += [first + i for i in range(self.sectors_per_cluster)]
            cluster = self._fat_entry(cluster)
        return out

    def slots(self, cluster):
        """Every 32-byte slot of the directory at `cluster` (0: FAT12/16 root), up to the end mark:
        (index, raw entry bytes)."""
        data = b"".join(self.sector(s) for s in self._directory_sectors(cluster))
        for index in range(len(data) // 32):
            raw = data[index * 32:index * 32 + 32]
            if raw[0] == 0:
                return
            yield index, raw

    def entries(self, cluster):
        """The entries a DOS search reports, in slot order: dicts with index, name, attr, stamp,
        size and first cluster. Deleted and long-name slots are left out."""
        for index, raw in self.slots(cluster):
            attr = raw[11]
            if raw[0] == 0xE5 or attr & 0x3F == 0x0F:
                continue
            base = raw[0:8].rstrip(b" ").replace(b"\x05", b"\xe5", 1)
            ext = raw[8:11].rstrip(b" ")
            name = (base + (b"." + ext if ext else b"")).decode("cp437")
            time, date, = struct.unpack_from("<HH", raw, 22)
            hi, = struct.unpack_from("<H", raw, 20)
            lo, size = struct.unpack_from("<HI", raw, 26)
            yield {"index": index, "name": name, "attr": attr, "stamp": date << 16 | time,
                   "size": size, "cluster": (hi << 16 | lo) if self.fat_bits == 32 else lo}

    def find(self, path):
        """The entry at a backslash path from the root, e.g. 'SUB\\INNER.TXT'."""
        cluster = self.root_cluster
        entry = None
        for part in path.upper().split("\\"):
            entry = next(e for e in self.entries(cluster) if e["name"] == part)
            cluster = entry["cluster"]
        return entry
