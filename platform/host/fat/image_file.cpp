#include "image_file.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "mount_check.h"
#include "platform/host/preview/preview.h"
#include "platform/host/process/break_state.h"
#include "platform/host/process/host_report.h"
#include "platform/host/testing/fault_plan.h"

namespace {

ImageFile Images[MaxImages];
int ImageCount = 0;

// `owner` is the image's number + 1, 0 for an empty slot: the cache starts as zero bytes that no
// constructor writes, so a run touches only the slots it fills (each page of fresh memory costs a
// fault).
struct CachedBlock {
    int owner;
    uint64_t offset;
    uint8_t bytes[ImageBlockSize];

    bool Holds(int number, uint64_t at) const { return owner == number + 1 && offset == at; }
    void Take(int number, uint64_t at);
};
// Direct-mapped by block number: a lookup costs the same however many blocks are kept, and a
// directory of up to 512 blocks (8,192 entries) is scanned from memory each time a search or a
// path starts over at its first entry. 256 KB, whatever the size of the volume.
constexpr size_t CacheSlots = 512;
CachedBlock Cache[CacheSlots];
bool CacheUsed = false;  // a slot has held a block since the cache was last emptied

void CachedBlock::Take(int number, uint64_t at) {
    owner = number + 1;
    offset = at;
    CacheUsed = true;
}
void (*CacheFillHook)(int, uint64_t, uint8_t*) = nullptr;
constexpr size_t PageBytes = 4096;
constexpr size_t ReadAheadMax = 32768;
uint8_t ReadAhead[ReadAheadMax];
// The last miss's read: a miss just after it is a scan going on, which reads further ahead.
int LastMissImage = -1;
uint64_t LastMissEnd = 0;
size_t ReadWindow = PageBytes;

CachedBlock& SlotFor(int number, uint64_t offset) {
    const uint64_t block = offset / ImageBlockSize + uint64_t(number) * 7919;
    return Cache[block % CacheSlots];
}

bool FullRead(int fd, uint64_t offset, uint8_t* buffer, size_t length) {
    while (length > 0) {
        const ssize_t n = pread(fd, buffer, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buffer += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool FullWrite(int fd, uint64_t offset, const uint8_t* buffer, size_t length) {
    while (length > 0) {
        const ssize_t n = pwrite(fd, buffer, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        buffer += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

int64_t LockWaitMs = -1;

int64_t NowMs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// "pid 1234, NAME": the holder of a flock on the file as /proc/locks lists it, or "" when it does
// not tell (no /proc, another pid namespace).
std::string FlockHolder(const ImageFile& image) {
    FILE* locks = fopen("/proc/locks", "re");
    if (locks == nullptr) return "";
    char line[256];
    std::string holder;
    while (holder.empty() && fgets(line, sizeof line, locks) != nullptr) {
        char kind[16];
        int pid;
        unsigned int major, minor;
        unsigned long inode;
        if (sscanf(line, "%*d: %15s %*s %*s %d %x:%x:%lu", kind, &pid, &major, &minor, &inode) != 5) continue;
        if (strcmp(kind, "FLOCK") != 0 || pid <= 0 || major != major(image.device) ||
            minor != minor(image.device) || inode != image.inode)
            continue;
        holder = "pid " + std::to_string(pid);
        char path[64];
        snprintf(path, sizeof path, "/proc/%d/comm", pid);
        if (FILE* comm = fopen(path, "re")) {
            char name[64];
            if (fgets(name, sizeof name, comm) != nullptr) {
                name[strcspn(name, "\n")] = 0;
                holder += std::string(", ") + name;
            }
            fclose(comm);
        }
    }
    fclose(locks);
    return holder;
}

// Waits for another process's flock on the file, trying again every few milliseconds: a note
// after a second, and at most LockWaitMs. False when the wait ran out or a break came.
bool WaitForLock(ImageFile& image) {
    const int64_t start = NowMs();
    bool noted = false;
    int64_t pause = 1;
    for (;;) {
        if (flock(image.fd, (WritesNothing() ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0 ||
            (errno != EWOULDBLOCK && errno != EINTR))
            return true;
        if (HostBreakPending()) return false;
        const int64_t waited = NowMs() - start;
        if (LockWaitMs >= 0 && waited >= LockWaitMs) {
            HostReport("%s: still locked by another process after %g seconds: used read-only, no stamp "
                       "is written there",
                       image.path.c_str(), static_cast<double>(waited) / 1000);
            return false;
        }
        if (!noted && waited >= 1000) {
            noted = true;
            const std::string holder = FlockHolder(image);
            char bound[64] = "";
            if (LockWaitMs >= 0)
                snprintf(bound, sizeof bound, ", at most %g seconds", static_cast<double>(LockWaitMs) / 1000);
            HostReport("%s is locked by another process%s%s%s: waiting for it%s", image.path.c_str(),
                       holder.empty() ? "" : " (", holder.c_str(), holder.empty() ? "" : ")", bound);
        }
        struct timespec nap = {0, pause * 1000000};
        nanosleep(&nap, nullptr);
        if (pause < 10) pause *= 2;
    }
}

// Whether another process holds a lock on the file that a write lock would conflict with: an OFD
// lock (QEMU takes them on its images) or a POSIX record lock, anywhere in the file. The flock
// of another kronset run is not one of them: such runs take turns on the file.
bool LockedByAnother(int fd) {
    struct flock probe;
    memset(&probe, 0, sizeof probe);
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;  // to the end of the file, however far it grows
    if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
    return probe.l_type != F_UNLCK;
}

}  // namespace

int OpenImage(const char* path, std::string& error, ReadOnlyReason& inUse, const struct stat* known) {
    inUse = ReadOnlyReason::None;
    struct stat st;
    if (known != nullptr) {
        st = *known;
    } else if (stat(path, &st) != 0) {
        error = std::string(path) + ": " + strerror(errno);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        error = std::string(path) + ": is a folder, not an image (the drive table maps folders itself)";
        return -1;
    }
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        error = std::string(path) + ": neither an image file nor a block device";
        return -1;
    }
    for (int i = 0; i < ImageCount; ++i) {
        if (Images[i].device == st.st_dev && Images[i].inode == st.st_ino) {
            inUse = Images[i].inUse;
            return i;
        }
    }
    if (ImageCount == MaxImages) {
        error = std::string(path) + ": too many image files";
        return -1;
    }

    // A listing only reads: what the kernel has mounted, or what may not be written, as it is.
    const bool listing = Preview() == PreviewMode::Listing;
    const bool mounted = !listing && IsMountedByKernel(st);
    int fd = -1;
    bool writable = false;
    int refusal = 0;
    if (!mounted && !listing) {
        fd = open(path, O_RDWR | O_CLOEXEC);
        writable = fd >= 0;
        if (fd < 0) refusal = errno;
    }
    if (fd < 0) fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string(path) + ": " + strerror(errno);
        return -1;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (S_ISBLK(st.st_mode) && ioctl(fd, BLKGETSIZE64, &size) != 0) {
        error = std::string(path) + ": cannot read the device size: " + strerror(errno);
        close(fd);
        return -1;
    }
    // A read-only block device (a write-protected disk, a loop device set up read-only) opens
    // for writing all the same and only refuses the write itself.
    int readOnly = 0;
    ReadOnlyReason reason = mounted        ? ReadOnlyReason::Mounted
                            : refusal != 0 ? ReadOnlyReason::WriteRefused
                                           : ReadOnlyReason::None;
    if (writable && S_ISBLK(st.st_mode) && ioctl(fd, BLKROGET, &readOnly) == 0 && readOnly != 0) {
        writable = false;
        reason = ReadOnlyReason::ReadOnlyDevice;
    }
    if (writable && LockedByAnother(fd)) {
        writable = false;
        reason = ReadOnlyReason::LockedByAnother;
    }
    // --check writes nothing and takes only a shared lock: an image that may not be written is
    // judged as one that may. What the kernel has mounted may change under the run: not judged.
    if (!writable && !mounted && !listing && JudgingOnly()) {
        writable = true;
        reason = ReadOnlyReason::None;
    }

    ImageFile& image = Images[ImageCount];
    image = ImageFile();
    image.fd = fd;
    image.writable = writable;
    image.size = size;
    image.device = st.st_dev;
    image.inode = st.st_ino;
    image.inUse = reason;
    image.refusal = refusal;
    image.path = path;
    image.regular = S_ISREG(st.st_mode);
    inUse = reason;
    return ImageCount++;
}

ImageFile& Image(int number) { return Images[number]; }

bool SyncWrittenImages() {
    bool synced = true;
    for (int i = 0; i < ImageCount; ++i) {
        if (!Images[i].written) continue;
        int result;
        while ((result = fdatasync(Images[i].fd)) != 0 && errno == EINTR) {}
        if (TheFaultPlan.failSync != 0) result = -1;
        if (result != 0) synced = false;
        Images[i].written = false;
    }
    return synced;
}

void CloseAllImages() {
    for (int i = 0; i < ImageCount; ++i) {
        if (Images[i].lockDepth > 0) flock(Images[i].fd, LOCK_UN);
        ReleaseMappedWindow(Images[i].window);
        close(Images[i].fd);
        Images[i] = ImageFile();
    }
    ImageCount = 0;
    // An unused cache stays untouched.
    if (CacheUsed)
        for (CachedBlock& block : Cache) block.owner = 0;
    CacheUsed = false;
    LastMissImage = -1;
}

bool ReadImage(int number, uint64_t offset, void* buffer, size_t length, uint8_t& code) {
    const ImageFile& image = Images[number];
    if (offset > image.size || length > image.size - offset ||
        !FullRead(image.fd, offset, static_cast<uint8_t*>(buffer), length)) {
        code = 2;
        return false;
    }
    ShowUnwritten(number, offset, static_cast<uint8_t*>(buffer), length);
    return true;
}

uint64_t ImageSizeNow(int number) {
    ImageFile& image = Images[number];
    if (!image.regular) return image.size;
    struct stat st;
    if (fstat(image.fd, &st) != 0) return 0;
    const uint64_t now = static_cast<uint64_t>(st.st_size);
    if (now >= image.size) return image.size;
    if (!image.cutNoted)
        HostReport("%s has been cut short to %llu bytes since it was opened: nothing is written past its end",
                   image.path.c_str(), static_cast<unsigned long long>(now));
    image.cutNoted = true;
    return now;
}

void KeepUnwrittenRuns(int number, const ImageRun* runs, size_t count) {
    if (Preview() != PreviewMode::DryRun) return;
    // Runs come in the order of their offsets: each entry they touch is kept once, with all of
    // them in it.
    uint64_t slot = 0;
    uint8_t before[32], after[32];
    bool open = false;
    for (size_t k = 0; k < count; ++k) {
        const ImageRun& run = runs[k];
        if (run.error != 0) continue;
        const uint64_t end = run.offset + run.length;
        for (uint64_t at = run.offset - run.offset % 32; at < end; at += 32) {
            if (!open || at != slot) {
                if (open) KeepUnwrittenSlot(number, slot, before, after);
                uint8_t code;
                slot = at;
                open = ReadImage(number, slot, before, sizeof before, code);
                if (!open) continue;
                memcpy(after, before, sizeof after);
            }
            const uint64_t from = at > run.offset ? at : run.offset;
            const uint64_t to = at + 32 < end ? at + 32 : end;
            memcpy(after + (from - at), run.bytes + (from - run.offset), to - from);
        }
    }
    if (open) KeepUnwrittenSlot(number, slot, before, after);
    for (size_t k = 0; k < count; ++k)
        if (runs[k].error == 0) KeepCacheEqual(number, runs[k].offset, runs[k].bytes, runs[k].length);
}

void KeepUnwrittenBytes(int number, uint64_t offset, const uint8_t* bytes, size_t length) {
    const ImageRun run = {offset, bytes, static_cast<uint32_t>(length), 0};
    KeepUnwrittenRuns(number, &run, 1);
}

bool WriteImage(int number, uint64_t offset, const void* buffer, size_t length, uint8_t& code) {
    const ImageFile& image = Images[number];
    if (!image.writable) {
        code = 0;
        return false;
    }
    const uint64_t size = ImageSizeNow(number);
    if (offset > size || length > size - offset) {
        code = 10;
        return false;
    }
    if (WritesNothing()) {
        KeepUnwrittenBytes(number, offset, static_cast<const uint8_t*>(buffer), length);
        return true;
    }
    Images[number].written = true;
    if (!FullWrite(image.fd, offset, static_cast<const uint8_t*>(buffer), length)) {
        // The system's refusal to write at all is a write-protected disk; the rest, a write fault.
        code = (errno == EROFS || errno == EPERM || errno == EACCES) ? 0 : 10;
        return false;
    }
    KeepCacheEqual(number, offset, static_cast<const uint8_t*>(buffer), length);
    return true;
}

void KeepCacheEqual(int number, uint64_t offset, const uint8_t* bytes, size_t length) {
    const uint64_t first = offset - offset % ImageBlockSize;
    for (uint64_t at = first; at < offset + length; at += ImageBlockSize) {
        CachedBlock& block = SlotFor(number, at);
        if (!block.Holds(number, at)) continue;
        const uint64_t from = at > offset ? at : offset;
        const uint64_t blockEnd = at + ImageBlockSize;
        const uint64_t end = blockEnd < offset + length ? blockEnd : offset + length;
        memcpy(block.bytes + (from - at), bytes + (from - offset), end - from);
    }
}

const uint8_t* CachedImageBlock(int number, uint64_t offset, uint8_t& code) {
    CachedBlock& block = SlotFor(number, offset);
    if (block.Holds(number, offset)) return block.bytes;
    // A miss reads the whole page around the block in one call (the kernel copies no less): a
    // directory is then scanned with one read per 4 KB instead of one per 512 bytes, which counts
    // where long names make directories several times larger. A miss at the end of the last
    // miss's read doubles the read, up to 32 KB: a long scan makes few calls, a lookup here and
    // there reads no more than its page. Blocks that the cache already holds keep their bytes;
    // where the page cannot be read whole, the block alone is.
    const uint64_t size = Images[number].size;
    const uint64_t start = offset - offset % PageBytes;
    const bool scanGoesOn = number == LastMissImage && start == LastMissEnd;
    ReadWindow = scanGoesOn ? std::min(ReadWindow * 2, ReadAheadMax) : PageBytes;
    uint64_t end = start + ReadWindow;
    if (end > size) end = start + PageBytes <= size ? size - size % ImageBlockSize : offset + ImageBlockSize;
    uint8_t ignored = 0;
    if (end - start > ImageBlockSize && ReadImage(number, start, ReadAhead, size_t(end - start), ignored)) {
        LastMissImage = number;
        LastMissEnd = end;
        for (uint64_t at = start; at < end; at += ImageBlockSize) {
            CachedBlock& fill = SlotFor(number, at);
            if (fill.Holds(number, at)) continue;
            memcpy(fill.bytes, ReadAhead + (at - start), ImageBlockSize);
            fill.Take(number, at);
            if (CacheFillHook != nullptr) CacheFillHook(number, at, fill.bytes);
        }
        return block.bytes;
    }
    block.owner = 0;
    if (!ReadImage(number, offset, block.bytes, ImageBlockSize, code)) return nullptr;
    block.Take(number, offset);
    if (CacheFillHook != nullptr) CacheFillHook(number, offset, block.bytes);
    return block.bytes;
}

void SetCacheFillHook(void (*hook)(int number, uint64_t offset, uint8_t* bytes)) { CacheFillHook = hook; }

void ForgetCachedBlock(int number, uint64_t offset) {
    CachedBlock& block = SlotFor(number, offset);
    if (block.Holds(number, offset)) block.owner = 0;
}

bool LockImage(int number) {
    ImageFile& image = Images[number];
    // A file that is never written needs no turn: its readers check what they read.
    if (!image.writable) return false;
    if (image.lockDepth++ > 0) return true;
    // A run that writes nothing only keeps writers out while it reads.
    const int kind = WritesNothing() ? LOCK_SH : LOCK_EX;
    int result;
    while ((result = flock(image.fd, kind | LOCK_NB)) != 0 && errno == EINTR) {}
    // Only another holder makes it wait; a file system without flock is used as it is.
    if (result == 0 || errno != EWOULDBLOCK) return true;
    if (WaitForLock(image)) return true;
    image.lockDepth = 0;
    image.writable = false;
    return false;
}

void SetImageLockWait(int64_t milliseconds) { LockWaitMs = milliseconds; }

void UnlockImage(int number) {
    ImageFile& image = Images[number];
    if (image.lockDepth == 0) return;
    if (--image.lockDepth == 0) flock(image.fd, LOCK_UN);
}
