// Small fixtures for unit tests of the stamping logic, on top of the fake DOS:
// - ScriptedDisk: a vector of 512-byte sectors behind the absolute read/write, the extended
//   read/write and the lock hooks, with a log of the calls in order;
// - ScriptedSearches: search results per pattern, with the search state kept in the record
//   itself (as DOS keeps it), so nested searches with separate records work as on DOS;
// - a small FAT12 layout (FAT at sector 1, root at sector 10, cluster 2 at sector 20, one sector
//   per cluster, clusters 2 to 1005) to place entries on the disk, chained through the FAT, and
//   get the find record a search would report for them.
#pragma once
#include <stdint.h>
#include <string.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "support/fake_dos.h"
#include "writers/drive_geometry.h"
#include "writers/sector_access.h"

using Sector = std::array<uint8_t, 512>;

constexpr uint8_t TestDrive = 3;  // C:, 1-based as in the find record
constexpr uint16_t TestFatStart = 1;
constexpr uint16_t TestFatSectors = 3;
constexpr uint16_t TestRootStart = 10;
constexpr uint16_t TestDataStart = 20;
constexpr uint16_t TestHighestCluster = 1005;

// The geometry a query of the test drive gives (see ServeGeometry), for tests that set it directly.
inline DriveGeometryRecord TestGeometry() {
    return {TestDrive - 1,
            TestDataStart,
            TestRootStart,
            0,
            0,
            TestFatStart,
            TestFatSectors,
            TestHighestCluster,
            0,
            12,
            0};
}

// Sets a cluster's entry in a FAT of 12, 16 or 32 bits that starts at `fat` in `sectors`.
template <typename Sectors>
void SetFatEntry(Sectors& sectors, uint32_t fat, uint8_t bits, uint32_t cluster, uint32_t value) {
    const uint32_t offset = bits == 12 ? cluster + cluster / 2 : cluster * (bits / 8u);
    auto byte = [&](uint32_t at) -> uint8_t& { return sectors[fat + at / 512][at % 512]; };
    if (bits == 12) {
        const uint16_t old = static_cast<uint16_t>(byte(offset) | byte(offset + 1) << 8);
        const uint16_t word = static_cast<uint16_t>((cluster & 1) ? (old & 0x000F) | (value << 4)
                                                                  : (old & 0xF000) | (value & 0x0FFF));
        byte(offset) = static_cast<uint8_t>(word);
        byte(offset + 1) = static_cast<uint8_t>(word >> 8);
        return;
    }
    for (uint32_t k = 0; k < bits / 8u; ++k) byte(offset + k) = static_cast<uint8_t>(value >> (8 * k));
}

inline FindRecord MakeRecord(const std::string& name, uint8_t attr, uint32_t stamp, uint32_t size,
                             uint16_t entryIndex, uint32_t dirCluster, uint8_t drive = TestDrive) {
    FindRecord r;
    memset(r.bytes, 0xCC, sizeof r.bytes);
    r.bytes[FindRecord::SearchDriveOffset] = drive;
    StoreWord(r.bytes + FindRecord::EntryIndexOffset, entryIndex);
    StoreDword(r.bytes + FindRecord::DirClusterOffset, dirCluster);
    r.bytes[FindRecord::AttrOffset] = attr;
    StoreDword(r.bytes + FindRecord::StampOffset, stamp);
    StoreDword(r.bytes + FindRecord::SizeOffset, size);
    r.bytes[FindRecord::NameOffset] = static_cast<uint8_t>(name.size());
    memcpy(r.bytes + FindRecord::NameOffset + 1, name.data(), name.size());
    return r;
}

inline std::string FoundName(const FindRecord& r) { return std::string(r.nameChars(), r.nameLength()); }

// The 11-byte directory form of a short name: "A.TXT" -> "A       TXT", "." -> ".          ".
inline std::string Name11(const std::string& name) {
    std::string base = name, ext;
    const size_t dot = name.find('.');
    if (name[0] != '.' && dot != std::string::npos) {
        base = name.substr(0, dot);
        ext = name.substr(dot + 1);
    }
    return (base + "        ").substr(0, 8) + (ext + "   ").substr(0, 3);
}

struct ScriptedDisk {
    std::vector<Sector> sectors = std::vector<Sector>(1024, Sector{});
    // "lock", "flush", "read 513", "write 513", "unlock" in call order
    std::vector<std::string> log;
    uint16_t readFailAx = 0;  // non-zero: every read fails with this AX
    uint16_t writeFailAx = 0;

    // Serves every form: classic (count 1), packet (count FFFFh) and AX=7305h.
    void Install() {
        FakeDos& f = Fake();
        f.lockVolume = [this](uint8_t, uint8_t, uint16_t) { log.push_back("lock"); };
        f.unlockVolume = [this](uint8_t) { log.push_back("unlock"); };
        f.flushDrive = [this](uint8_t) { log.push_back("flush"); };
        f.absRead = [this](uint8_t, uint16_t count, uint16_t sector, void* buffer, uint16_t& ax) {
            return Transfer(false, count, sector, buffer, ax);
        };
        f.absWrite = [this](uint8_t, uint16_t count, uint16_t sector, void* buffer, uint16_t& ax) {
            return Transfer(true, count, sector, buffer, ax);
        };
        f.extAbsReadWrite = [this](uint8_t, uint16_t mode, void* packet, uint16_t& ax) {
            return Transfer((mode & 1) != 0, AbsPacketForm, 0, packet, ax);
        };
    }

    bool Transfer(bool write, uint16_t count, uint16_t sector, void* buffer, uint16_t& ax) {
        uint32_t number = sector;
        uint8_t* data = static_cast<uint8_t*>(buffer);
        if (count == AbsPacketForm) {
            const uint8_t* packet = static_cast<uint8_t*>(buffer);
            number = LoadDword(packet + Dap::StartSectorOffset);
            data = static_cast<uint8_t*>(FakeNearPointer(LoadDword(packet + Dap::BufferAddressOffset)));
        }
        log.push_back(std::string(write ? "write " : "read ") + std::to_string(number));
        const uint16_t fail = write ? writeFailAx : readFailAx;
        if (fail != 0) {
            ax = fail;
            return false;
        }
        if (number >= sectors.size() || data == nullptr) {
            ax = 0x0408;  // sector not found
            return false;
        }
        if (write) memcpy(sectors[number].data(), data, 512);
        else memcpy(data, sectors[number].data(), 512);
        return true;
    }

    uint8_t* Entry(uint32_t sector, uint16_t slot) { return sectors[sector].data() + slot % 16 * 32; }

    // Writes a directory entry at `slot` of `sector`.
    void PutEntry(uint32_t sector, uint16_t slot, const std::string& name11, uint8_t attr, uint32_t stamp,
                  uint32_t size) {
        uint8_t* e = Entry(sector, slot);
        memcpy(e, name11.data(), 11);
        e[0x0B] = attr;
        StoreDword(e + 0x16, stamp);
        StoreDword(e + 0x1C, size);
    }

    // The sector of entry `index` in the directory starting at `cluster`; a directory's clusters
    // follow each other.
    static uint32_t LayoutSector(uint32_t cluster, uint16_t index) {
        return (cluster == 0 ? TestRootStart : TestDataStart + cluster - 2) + index / 16u;
    }

    void SetFat(uint32_t cluster, uint32_t value) { SetFatEntry(sectors, TestFatStart, 12, cluster, value); }

    // Places the entry on the disk, chains the directory's clusters up to the entry's, and
    // returns the record a search reports for it.
    FindRecord Place(uint32_t dirCluster, uint16_t index, const std::string& name, uint8_t attr,
                     uint32_t stamp, uint32_t size = 0) {
        if (dirCluster != 0) {
            for (uint32_t k = 0; k < index / 16u; ++k) SetFat(dirCluster + k, dirCluster + k + 1);
            const uint32_t last = dirCluster + index / 16u;
            const uint32_t at = TestFatStart * 512u + last + last / 2;
            const uint16_t word = static_cast<uint16_t>(sectors[at / 512][at % 512] |
                                                        sectors[(at + 1) / 512][(at + 1) % 512] << 8);
            if (((last & 1) ? word >> 4 : word & 0x0FFF) == 0) SetFat(last, 0xFFF);  // a new end
        }
        PutEntry(LayoutSector(dirCluster, index), index, Name11(name), attr, stamp, size);
        return MakeRecord(name, attr, stamp, size, index, dirCluster);
    }

    uint32_t StampAt(uint32_t dirCluster, uint16_t index) {
        return LoadDword(Entry(LayoutSector(dirCluster, index), index) + 0x16);
    }

    // Answers AH=32h for drive C: with the layout above.
    static void ServeGeometry() {
        Fake().getDpb = [](uint8_t, uint8_t* block) {
            memset(block, 0, DpbSize);
            block[0x00] = TestDrive - 1;
            StoreWord(block + 0x02, 512);
            StoreWord(block + 0x06, TestFatStart);
            block[0x08] = 2;
            StoreWord(block + 0x0B, TestDataStart);
            StoreWord(block + 0x0D, TestHighestCluster);
            StoreWord(block + 0x0F, TestFatSectors);
            StoreWord(block + 0x11, TestRootStart);
            return uint8_t{0};
        };
    }
};

struct ScriptedSearches {
    struct Listing {
        std::vector<FindRecord> entries;
        uint16_t error = 0;  // non-zero: the first step fails with it
    };
    std::vector<Listing> listings;
    std::vector<std::string> patternOf;  // per listing
    std::map<std::string, size_t> byPattern;
    // Every find-first: its pattern and the record it was given.
    std::vector<std::pair<std::string, const FindRecord*>> started;
    // Every find-next: the pattern of the search it continued.
    std::vector<std::string> continued;

    void Add(const std::string& pattern, std::vector<FindRecord> entries, uint16_t error = 0) {
        byPattern[pattern] = listings.size();
        listings.push_back({std::move(entries), error});
        patternOf.push_back(pattern);
    }

    // The state travels in the search template bytes (01h-03h), as DOS keeps its own there.
    void Fill(FindRecord& r, size_t listing, uint16_t position) {
        r = listings[listing].entries[position];
        r.bytes[0x01] = static_cast<uint8_t>(listing);
        StoreWord(r.bytes + 0x02, position);
    }

    void Install() {
        Fake().findFirst = [this](const char* pattern, uint8_t, FindRecord& r) {
            started.emplace_back(pattern, &r);
            const auto it = byPattern.find(pattern);
            if (it == byPattern.end()) {
                LastError = 3;
                return;
            }
            const Listing& l = listings[it->second];
            if (l.error != 0 || l.entries.empty()) {
                LastError = l.error != 0 ? l.error : 2;
                return;
            }
            Fill(r, it->second, 0);
            LastError = 0;
        };
        Fake().findNext = [this](FindRecord& r) {
            const size_t listing = r.bytes[0x01];
            const uint16_t next = static_cast<uint16_t>(LoadWord(r.bytes + 0x02) + 1);
            continued.push_back(listing < patternOf.size() ? patternOf[listing] : "?");
            if (listing >= listings.size() || next >= listings[listing].entries.size()) {
                LastError = 18;
                return;
            }
            Fill(r, listing, next);
            LastError = 0;
        };
    }

    size_t Continued(const std::string& pattern) const {
        size_t n = 0;
        for (const auto& p : continued) n += p == pattern;
        return n;
    }

    std::vector<std::string> Patterns() const {
        std::vector<std::string> p;
        for (const auto& s : started) p.push_back(s.first);
        return p;
    }
};
