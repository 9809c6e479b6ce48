#include "mapped_stores.h"

#include <setjmp.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The whole file is mapped at once where the address space has room for it: a mapping costs
// nothing for the pages it never touches, while mapping and unmapping windows in turn cost a TLB
// flush each time (a tree whose directories lie far apart moved the window for nearly every
// directory). Elsewhere a window of the file is mapped at a time, and mapped again only for a run
// outside it.
constexpr uint64_t WindowBytes = uint64_t(2) << 20;

sigjmp_buf StoreFault;
volatile sig_atomic_t Storing = 0;

void OnStoreFault(int signal) {
    if (Storing) siglongjmp(StoreFault, 1);
    // Not ours: as the signal would have ended the process.
    struct sigaction plain;
    memset(&plain, 0, sizeof plain);
    plain.sa_handler = SIG_DFL;
    sigaction(signal, &plain, nullptr);
    raise(signal);
}

bool Map(int fd, uint64_t start, uint64_t length, MappedWindow& w) {
    if (length == 0 || length > SIZE_MAX) return false;
    void* base = mmap(nullptr, static_cast<size_t>(length), PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                      static_cast<off_t>(start));
    if (base == MAP_FAILED) return false;
    w.start = start;
    w.base = static_cast<uint8_t*>(base);
    w.length = static_cast<size_t>(length);
    return true;
}

bool MapAround(int fd, uint64_t fileSize, uint64_t offset, bool windowsOnly, MappedWindow& w) {
    ReleaseMappedWindow(w);
    if (!windowsOnly && Map(fd, 0, fileSize, w)) return true;
    const uint64_t start = offset - offset % WindowBytes;
    if (start >= fileSize) return false;
    const uint64_t length = fileSize - start < WindowBytes ? fileSize - start : WindowBytes;
    return Map(fd, start, length, w);
}

}  // namespace

void ReleaseMappedWindow(MappedWindow& w) {
    if (w.base != nullptr) munmap(w.base, w.length);
    w = MappedWindow();
}

size_t StoreRunsThroughMapping(int fd, uint64_t fileSize, MappedWindow& window, const ImageRun* runs,
                               size_t count, bool windowsOnly) {
    struct sigaction fault, before;
    memset(&fault, 0, sizeof fault);
    fault.sa_handler = OnStoreFault;
    sigemptyset(&fault.sa_mask);
    if (sigaction(SIGBUS, &fault, &before) != 0) return 0;
    volatile size_t k = 0;
    if (sigsetjmp(StoreFault, 1) != 0) {
        ReleaseMappedWindow(window);
    } else {
        for (; k < count; k = k + 1) {
            const ImageRun& run = runs[k];
            if (run.error != 0) continue;
            if (run.offset > fileSize || run.length > fileSize - run.offset) break;
            const bool inside = window.base != nullptr && run.offset >= window.start &&
                                run.offset + run.length <= window.start + window.length;
            if (!inside && (!MapAround(fd, fileSize, run.offset, windowsOnly, window) ||
                            run.offset + run.length > window.start + window.length))
                break;
            Storing = 1;
            memcpy(window.base + (run.offset - window.start), run.bytes, run.length);
            Storing = 0;
        }
    }
    Storing = 0;
    sigaction(SIGBUS, &before, nullptr);
    return k;
}
