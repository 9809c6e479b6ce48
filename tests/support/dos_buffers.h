// DOS's own sector buffers (BUFFERS=) over a ScriptedDisk, as MS-DOS 4.00, FreeDOS and Enhanced
// DR-DOS keep them:
// - every search result and every file service goes through a cached copy of the directory
//   sector that holds the entry; the copy is taken from the disk once and then kept;
// - a close after a set-time patches the entry in that copy and writes the whole copy out (or,
//   with lazyWrites, only marks it dirty, to be written at the next flush or Commit);
// - absolute reads and writes (the ScriptedDisk) go past the buffers: DOS keeps its copy, so its
//   next write of that sector puts the older copy back, and an absolute read misses what a
//   dirty buffer still holds;
// - DosFlushDrive writes the dirty buffers out and drops every copy.
// Files are known by the path the handle method opens, mapped to the sector and slot of their
// entry. Install after the ScriptedSearches, whose results it routes through the buffers.
#pragma once
#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <utility>

#include "support/fake_dos.h"
#include "support/scripted_disk.h"

struct DosBuffers {
    ScriptedDisk& disk;
    bool lazyWrites = false;
    std::map<uint32_t, Sector> copies;
    std::set<uint32_t> dirty;
    std::map<std::string, std::pair<uint32_t, uint16_t>> files;  // path -> sector, slot
    std::map<uint16_t, std::pair<uint32_t, uint16_t>> open;      // handle -> sector, slot
    std::map<uint16_t, uint32_t> pendingStamp;                   // handle -> stamp to set

    explicit DosBuffers(ScriptedDisk& d) : disk(d) {}

    Sector& Copy(uint32_t sector) {
        auto it = copies.find(sector);
        if (it == copies.end()) it = copies.emplace(sector, disk.sectors[sector]).first;
        return it->second;
    }

    // What DOS writes of a buffer: the whole sector, now or (lazyWrites) later.
    void WriteThrough(uint32_t sector) {
        if (lazyWrites) {
            dirty.insert(sector);
            return;
        }
        disk.sectors[sector] = Copy(sector);
    }

    // DOS writing its dirty buffers some time later (another program's disk access, the end).
    void Commit() {
        for (uint32_t sector : dirty) disk.sectors[sector] = copies[sector];
        dirty.clear();
    }

    // A later program creating a file in the directory sector: DOS writes the sector through
    // its buffer.
    void CreateEntry(uint32_t sector, uint16_t slot, const std::string& name11, uint32_t stamp) {
        uint8_t* e = Copy(sector).data() + slot % 16 * 32;
        memcpy(e, name11.data(), 11);
        e[0x0B] = 0x20;
        StoreDword(e + 0x16, stamp);
        StoreDword(e + 0x1C, 0);
        WriteThrough(sector);
    }

    void Install() {
        FakeDos& f = Fake();
        // A search reads the directory sector of what it reports through the buffers.
        auto first = f.findFirst;
        auto next = f.findNext;
        f.findFirst = [this, first](const char* pattern, uint8_t attr, FindRecord& r) {
            first(pattern, attr, r);
            if (LastError == 0) Copy(ScriptedDisk::LayoutSector(r.dirCluster(), r.entryIndex()));
        };
        f.findNext = [this, next](FindRecord& r) {
            next(r);
            if (LastError == 0) Copy(ScriptedDisk::LayoutSector(r.dirCluster(), r.entryIndex()));
        };
        f.openFile = [this](const char* path, uint8_t, uint16_t& handle) {
            const auto it = files.find(path);
            if (it == files.end()) return false;
            handle = static_cast<uint16_t>(5 + open.size());
            open[handle] = it->second;
            Copy(it->second.first);
            return true;
        };
        f.setFileTime = [this](uint16_t handle, uint16_t time, uint16_t date) {
            pendingStamp[handle] = static_cast<uint32_t>(date) << 16 | time;
            LastError = 0;
            return true;
        };
        f.closeFile = [this](uint16_t handle) {
            const auto where = open.at(handle);
            const auto stamp = pendingStamp.find(handle);
            if (stamp != pendingStamp.end()) {
                StoreDword(Copy(where.first).data() + where.second % 16 * 32 + 0x16, stamp->second);
                WriteThrough(where.first);
                pendingStamp.erase(stamp);
            }
            open.erase(handle);
            return true;
        };
        f.flushDrive = [this](uint8_t) {
            disk.log.push_back("flush");
            Commit();
            copies.clear();
        };
    }
};
