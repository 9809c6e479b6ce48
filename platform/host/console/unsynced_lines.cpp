#include "unsynced_lines.h"

#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

std::string Unsynced;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

// Room for every byte that Unsynced may hold, taken at once: appends then never move what it
// holds (a copy, and fresh pages each time it doubled). Its pages are made ready 16 KB ahead of
// the bytes, in one call for several pages, which costs about half of a fault for each (pages
// never used cost nothing); where the call fails the pages fault as usual.
constexpr size_t ReadyStep = 16 * 1024;
const char* UnsyncedRoom = nullptr;  // where the room's pages are made ready up to UnsyncedReady
size_t UnsyncedReady = 0;

}  // namespace

void KeepUnsynced(const char* bytes, size_t length) {
    if (Unsynced.capacity() < SyncAtBytes + UnsyncedSlack) Unsynced.reserve(SyncAtBytes + UnsyncedSlack);
    if (Unsynced.data() != UnsyncedRoom) {
        UnsyncedRoom = Unsynced.data();
        UnsyncedReady = 0;
    }
    const size_t need = Unsynced.size() + length;
    if (need > UnsyncedReady && need <= Unsynced.capacity()) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_t ready = need + ReadyStep;
        if (ready > Unsynced.capacity()) ready = Unsynced.capacity();
        const uintptr_t from = reinterpret_cast<uintptr_t>(UnsyncedRoom + UnsyncedReady) / page * page;
        const uintptr_t to = reinterpret_cast<uintptr_t>(UnsyncedRoom + ready);
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
        UnsyncedReady = ready;
    }
    Unsynced.append(bytes, length);
}

size_t UnsyncedBytes() { return Unsynced.size(); }

std::string TakeUnsynced() {
    const std::string shown = Unsynced;
    Unsynced.clear();
    return shown;
}

void ForgetUnsynced() { Unsynced.clear(); }
