#include "image_runs.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/io_uring.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "image_file.h"
#include "mapped_stores.h"
#include "platform/host/preview/preview.h"
#include "platform/host/testing/fault_plan.h"

namespace {

// The kernel's submission and completion rings, mapped once per run. A kernel without io_uring
// (or one that forbids it) leaves `fd` at -1 and every run goes by pwrite.
struct Ring {
    bool tried = false;
    int fd = -1;
    unsigned entries = 0;
    unsigned* sqHead = nullptr;
    unsigned* sqTail = nullptr;
    unsigned sqMask = 0;
    unsigned* sqArray = nullptr;
    io_uring_sqe* sqes = nullptr;
    unsigned* cqHead = nullptr;
    unsigned* cqTail = nullptr;
    unsigned cqMask = 0;
    io_uring_cqe* cqes = nullptr;
    void* sqMap = nullptr;
    size_t sqMapBytes = 0;
    void* cqMap = nullptr;
    size_t cqMapBytes = 0;
    size_t sqesBytes = 0;
};

Ring TheRing;
bool LastUsedRing = false;
constexpr unsigned RingEntries = 256;

void Unmap(Ring& r) {
    if (r.sqes != nullptr) munmap(r.sqes, r.sqesBytes);
    if (r.cqMap != nullptr && r.cqMap != r.sqMap) munmap(r.cqMap, r.cqMapBytes);
    if (r.sqMap != nullptr) munmap(r.sqMap, r.sqMapBytes);
    if (r.fd >= 0) close(r.fd);
    r = Ring();
}

bool SetUp(Ring& r) {
    io_uring_params p;
    memset(&p, 0, sizeof p);
    const long fd = syscall(__NR_io_uring_setup, RingEntries, &p);
    if (fd < 0) return false;
    r.fd = static_cast<int>(fd);
    // The ring's descriptor must not reach a program the run might start.
    const int flags = fcntl(r.fd, F_GETFD);
    if (flags >= 0) fcntl(r.fd, F_SETFD, flags | FD_CLOEXEC);
    r.entries = p.sq_entries;
    r.sqMapBytes = p.sq_off.array + p.sq_entries * sizeof(unsigned);
    r.cqMapBytes = p.cq_off.cqes + p.cq_entries * sizeof(io_uring_cqe);
    const bool single = (p.features & IORING_FEAT_SINGLE_MMAP) != 0;
    if (single && r.cqMapBytes > r.sqMapBytes) r.sqMapBytes = r.cqMapBytes;
    void* sq = mmap(nullptr, r.sqMapBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, r.fd,
                    IORING_OFF_SQ_RING);
    if (sq == MAP_FAILED) return false;
    r.sqMap = sq;
    void* cq = sq;
    if (!single) {
        cq = mmap(nullptr, r.cqMapBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, r.fd,
                  IORING_OFF_CQ_RING);
        if (cq == MAP_FAILED) return false;
    }
    r.cqMap = cq;
    r.sqesBytes = p.sq_entries * sizeof(io_uring_sqe);
    void* sqes =
        mmap(nullptr, r.sqesBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, r.fd, IORING_OFF_SQES);
    if (sqes == MAP_FAILED) return false;
    r.sqes = static_cast<io_uring_sqe*>(sqes);
    uint8_t* s = static_cast<uint8_t*>(sq);
    uint8_t* c = static_cast<uint8_t*>(cq);
    r.sqHead = reinterpret_cast<unsigned*>(s + p.sq_off.head);
    r.sqTail = reinterpret_cast<unsigned*>(s + p.sq_off.tail);
    r.sqMask = *reinterpret_cast<unsigned*>(s + p.sq_off.ring_mask);
    r.sqArray = reinterpret_cast<unsigned*>(s + p.sq_off.array);
    r.cqHead = reinterpret_cast<unsigned*>(c + p.cq_off.head);
    r.cqTail = reinterpret_cast<unsigned*>(c + p.cq_off.tail);
    r.cqMask = *reinterpret_cast<unsigned*>(c + p.cq_off.ring_mask);
    r.cqes = reinterpret_cast<io_uring_cqe*>(c + p.cq_off.cqes);
    return true;
}

Ring* TheKernelRing() {
    if (TheFaultPlan.noRing) return nullptr;
    if (!TheRing.tried) {
        TheRing.tried = true;
        if (!SetUp(TheRing)) {
            Unmap(TheRing);
            TheRing.tried = true;
        }
    }
    return TheRing.fd >= 0 ? &TheRing : nullptr;
}

// The rest of a run from `done` bytes on, by pwrite; 0 or the errno.
int WriteRest(int fd, const ImageRun& run, uint32_t done) {
    while (done < run.length) {
        const ssize_t n =
            pwrite(fd, run.bytes + done, run.length - done, static_cast<off_t>(run.offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += static_cast<uint32_t>(n);
    }
    return 0;
}

// Up to the ring's size of runs in one submission. False when the ring itself failed before any
// run was taken: the caller writes them by pwrite.
bool SubmitOnRing(Ring& r, int fd, ImageRun* runs, size_t count) {
    unsigned tail = *r.sqTail;
    for (size_t k = 0; k < count; ++k) {
        const unsigned slot = tail & r.sqMask;
        io_uring_sqe& sqe = r.sqes[slot];
        memset(&sqe, 0, sizeof sqe);
        sqe.opcode = IORING_OP_WRITE;
        sqe.fd = fd;
        sqe.addr = reinterpret_cast<uint64_t>(runs[k].bytes);
        sqe.len = runs[k].length;
        sqe.off = runs[k].offset;
        sqe.user_data = k;
        r.sqArray[slot] = slot;
        ++tail;
    }
    __atomic_store_n(r.sqTail, tail, __ATOMIC_RELEASE);
    size_t toSubmit = count;
    size_t completed = 0;
    bool submittedAny = false;
    while (completed < count) {
        const long n = syscall(__NR_io_uring_enter, r.fd, static_cast<unsigned>(toSubmit),
                               static_cast<unsigned>(count - completed), IORING_ENTER_GETEVENTS, nullptr, 0);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EBUSY) continue;
            if (!submittedAny) {
                // Take the entries back: nothing of them reached the kernel.
                __atomic_store_n(r.sqTail, *r.sqTail - static_cast<unsigned>(count), __ATOMIC_RELEASE);
                return false;
            }
            // Entries submitted but not waited for: the ring is given up after them.
            break;
        }
        submittedAny = submittedAny || n > 0;
        toSubmit -= static_cast<size_t>(n);
        unsigned head = *r.cqHead;
        const unsigned cqTail = __atomic_load_n(r.cqTail, __ATOMIC_ACQUIRE);
        for (; head != cqTail; ++head) {
            const io_uring_cqe& cqe = r.cqes[head & r.cqMask];
            ImageRun& run = runs[cqe.user_data];
            if (cqe.res < 0) {
                // A kernel that knows the ring but not this operation: the plain way.
                run.error = cqe.res == -EINVAL || cqe.res == -EOPNOTSUPP ? WriteRest(fd, run, 0) : -cqe.res;
            } else {
                run.error = WriteRest(fd, run, static_cast<uint32_t>(cqe.res));
            }
            ++completed;
        }
        __atomic_store_n(r.cqHead, head, __ATOMIC_RELEASE);
    }
    if (completed < count) {
        for (size_t k = 0; k < count; ++k) runs[k].error = WriteRest(fd, runs[k], 0);
        Unmap(r);
        r.tried = true;
    }
    return true;
}

// Runs [first, end) that reach past `size` bytes fail as the device's end would fail them.
void FailRunsPast(uint64_t size, ImageRun* runs, size_t first, size_t end) {
    for (size_t k = first; k < end; ++k)
        if (runs[k].error == 0 && (runs[k].offset > size || runs[k].length > size - runs[k].offset))
            runs[k].error = EIO;
}

}  // namespace

size_t WriteImageRuns(int number, ImageRun* runs, size_t count) {
    ImageFile& image = Image(number);
    FaultPlan& plan = TheFaultPlan;
    // Runs that the fault plan fails are left out of the submission.
    for (size_t k = 0; k < count; ++k) {
        runs[k].error = 0;
        ++plan.imageRuns;
        if (plan.failImageRun != 0 && (plan.imageRuns == plan.failImageRun ||
                                       (plan.failImageRunsFrom && plan.imageRuns > plan.failImageRun)))
            runs[k].error = plan.imageRunErrno;
    }
    if (!image.writable) {
        for (size_t k = 0; k < count; ++k) runs[k].error = EROFS;
        return count;
    }
    if (WritesNothing()) {
        size_t refused = 0;
        for (size_t k = 0; k < count; ++k) refused += runs[k].error != 0;
        KeepUnwrittenRuns(number, runs, count);
        return refused;
    }
    if (count == 0) return 0;
    image.written = true;
    // Nothing goes past the end the file has now: a write there would make it longer.
    uint64_t size = ImageSizeNow(number);
    FailRunsPast(size, runs, 0, count);
    // Through a mapping of the image where it can be mapped; what is left (a store that faulted)
    // goes to the kernel as writes, which say why it fails.
    const size_t stored =
        plan.noMapping ? 0
                       : StoreRunsThroughMapping(image.fd, size, image.window, runs, count, plan.mapWindows);
    // A store faults where the file was cut short meanwhile.
    if (stored < count && !plan.noMapping) FailRunsPast(size = ImageSizeNow(number), runs, stored, count);
    Ring* ring = stored < count ? TheKernelRing() : nullptr;
    LastUsedRing = ring != nullptr;
    for (size_t first = stored; first < count;) {
        // The runs between faults go together.
        if (runs[first].error != 0) {
            ++first;
            continue;
        }
        size_t end = first;
        size_t limit = ring != nullptr ? ring->entries : count;
        while (end < count && end - first < limit && runs[end].error == 0) ++end;
        if (ring == nullptr || !SubmitOnRing(*ring, image.fd, runs + first, end - first)) {
            for (size_t k = first; k < end; ++k) runs[k].error = WriteRest(image.fd, runs[k], 0);
        }
        ring = TheRing.fd >= 0 && !plan.noRing ? &TheRing : nullptr;
        first = end;
    }
    // A store into the last page past a new end does not fault, and its bytes are lost: the file
    // is asked again once all is written.
    const uint64_t after = ImageSizeNow(number);
    if (after < size) FailRunsPast(after, runs, 0, count);
    size_t failed = 0;
    for (size_t k = 0; k < count; ++k) {
        if (runs[k].error != 0) {
            ++failed;
            continue;
        }
        KeepCacheEqual(number, runs[k].offset, runs[k].bytes, runs[k].length);
    }
    return failed;
}

void CloseImageRunRing() { Unmap(TheRing); }

bool ImageRunsUseRing() { return LastUsedRing; }
