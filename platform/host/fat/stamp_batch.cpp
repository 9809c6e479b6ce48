#include "stamp_batch.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "directory.h"
#include "fat_volume.h"
#include "image_file.h"
#include "image_runs.h"
#include "platform/host/preview/preview.h"
#include "platform/host/console/line_writer.h"
#include "platform/host/console/output_buffer.h"
#include "platform/host/process/break_state.h"
#include "platform/host/process/host_report.h"
#include "platform/host/testing/fault_plan.h"
#include "stamp_fields.h"

namespace {

constexpr size_t SectorBytes = 512;
// At most this many entries wait: 256 full sectors.
constexpr size_t MaxHeld = 4096;
// Adjacent sectors are read together, up to 64 KB at a time.
constexpr size_t MaxReadSectors = 128;
constexpr uint64_t NoLine = ~uint64_t(0);
// Error numbers of the lines, as the sector method gives them: 19 + the critical-error code.
constexpr uint8_t EntryDiffers = 0;
constexpr uint8_t WriteProtected = 19;
constexpr uint8_t ReadFault = 19 + 2;
constexpr uint8_t WriteFault = 19 + 10;

struct HeldStamp {
    const FatVolume* volume;
    uint64_t offset;  // of the entry in the image
    uint64_t block;   // of the volume's 512-byte block that holds it, in the image
    EntryStamp stamp;
    uint64_t lineMark;  // where the line that reports it begins in the output
    size_t sector;      // its sector among the batch's
    bool failed;
    uint8_t error;  // the number of its error line
};

HeldStamp Held[MaxHeld];
size_t HeldCount = 0;
// The image whose lock the batch holds (one level of its count), or -1: taken by the first held
// stamp or kept from a volume lock released while lines wait, released when they are shown.
int BatchImage = -1;
// The blocks that hold held stamps, with their numbers.
std::unordered_map<uint64_t, uint32_t> HeldBlocks;

// One directory sector of a batch: as read afresh, and with the held stamps put in.
struct SectorCopy {
    uint64_t offset;  // in the image
    uint8_t fresh[SectorBytes];
    uint8_t patched[SectorBytes];
    bool read;
    uint8_t failedSlots[SectorBytes / 32];  // error + 1 of an entry whose bytes failed, else 0
};

std::vector<SectorCopy> Sectors;
std::unordered_map<uint64_t, size_t> SectorIndex;
std::vector<ImageRun> Runs;
std::vector<uint8_t> ReadBuffer;

uint8_t ErrorFor(int error) {
    return error == EROFS || error == EPERM || error == EACCES ? WriteProtected : WriteFault;
}

size_t SectorFor(uint64_t offset) {
    const uint64_t sector = offset - offset % SectorBytes;
    // Stamps come in the order of their entries: most share the sector of the one before.
    if (!Sectors.empty() && Sectors.back().offset == sector) return Sectors.size() - 1;
    const auto found = SectorIndex.find(sector);
    if (found != SectorIndex.end()) return found->second;
    Sectors.emplace_back();  // its bytes are filled by the read
    SectorCopy& copy = Sectors.back();
    copy.offset = sector;
    copy.read = false;
    memset(copy.failedSlots, 0, sizeof copy.failedSlots);
    SectorIndex.emplace(sector, Sectors.size() - 1);
    return Sectors.size() - 1;
}

// Reads every sector of the batch afresh, adjacent ones in one call.
void ReadSectors(int image) {
    std::vector<size_t> order(Sectors.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(),
              [](size_t a, size_t b) { return Sectors[a].offset < Sectors[b].offset; });
    for (size_t first = 0; first < order.size();) {
        size_t end = first + 1;
        while (end < order.size() && end - first < MaxReadSectors &&
               Sectors[order[end]].offset == Sectors[order[end - 1]].offset + SectorBytes)
            ++end;
        const size_t bytes = (end - first) * SectorBytes;
        if (ReadBuffer.size() < bytes) ReadBuffer.resize(bytes);
        uint8_t code;
        const bool read = ReadImage(image, Sectors[order[first]].offset, ReadBuffer.data(), bytes, code);
        for (size_t k = first; k < end; ++k) {
            SectorCopy& copy = Sectors[order[k]];
            copy.read = read;
            if (!read) continue;
            memcpy(copy.fresh, ReadBuffer.data() + (k - first) * SectorBytes, SectorBytes);
            memcpy(copy.patched, copy.fresh, SectorBytes);
        }
        first = end;
    }
}

// `why`, when given, goes to standard error.
void Fail(HeldStamp& h, uint8_t error, const char* why) {
    if (h.failed) return;
    h.failed = true;
    h.error = error;
    if (why == nullptr) return;
    HostReport("%c: the entry at byte %llu %s: its stamp was not written", h.volume->letter,
               static_cast<unsigned long long>(h.offset - h.volume->offset), why);
}

// The fields that the held stamp changes, put into its sector's copy, if the entry read afresh
// still names the file opened.
void PutIn(HeldStamp& h) {
    SectorCopy& copy = Sectors[h.sector];
    if (!copy.read) {
        Fail(h, ReadFault, "could not be read");
        return;
    }
    const size_t at = static_cast<size_t>(h.offset - copy.offset);
    if (!SameFile(copy.fresh + at, h.stamp.opened)) {
        Fail(h, EntryDiffers, "no longer names the file opened");
        return;
    }
    uint8_t* entry = copy.patched + at;
    for (uint8_t f = 0; f < StampFieldCount; ++f) {
        const StampField field = static_cast<StampField>(f);
        if ((h.stamp.fields & FieldBit(field)) == 0) continue;
        if (!TakesField(field, entry, h.stamp.values)) continue;
        const FieldPlace place = PlaceOf(field);
        memcpy(entry + place.offset, h.stamp.values + place.offset, place.length);
    }
}

// Every run of bytes in which a sector's copy differs from what was read: nothing else.
void CollectRuns() {
    Runs.clear();
    for (SectorCopy& copy : Sectors) {
        if (!copy.read) continue;
        for (size_t k = 0; k < SectorBytes;) {
            if (copy.patched[k] == copy.fresh[k]) {
                ++k;
                continue;
            }
            size_t end = k + 1;
            while (end < SectorBytes && copy.patched[end] != copy.fresh[end]) ++end;
            Runs.push_back({copy.offset + k, copy.patched + k, static_cast<uint32_t>(end - k), 0});
            k = end;
        }
    }
}

// Held stamps [first, end) of one image: read, checked, put in, written in one submission.
void Commit(size_t first, size_t end) {
    Sectors.clear();
    SectorIndex.clear();
    // Room for the largest batch at once: a later, larger batch does not move the copies into
    // fresh memory (each fresh page costs a fault); pages never used cost nothing.
    Sectors.reserve(MaxHeld);
    for (size_t k = first; k < end; ++k) {
        Held[k].sector = SectorFor(Held[k].offset);
        Held[k].failed = false;
    }
    // An image that may not be written refuses alike whether a stamp changes bytes or not.
    if (!Image(BatchImage).writable) {
        for (size_t k = first; k < end; ++k) Fail(Held[k], WriteProtected, nullptr);
        return;
    }
    FaultPlan& plan = TheFaultPlan;
    if (plan.beforeHeldRead != nullptr) plan.beforeHeldRead();
    ReadSectors(BatchImage);
    for (size_t k = first; k < end; ++k) PutIn(Held[k]);
    if (plan.beforeHeldWrite != nullptr) plan.beforeHeldWrite();
    CollectRuns();
    if (!Runs.empty() && WriteImageRuns(BatchImage, Runs.data(), Runs.size()) != 0) {
        for (const ImageRun& run : Runs) {
            if (run.error == 0) continue;
            const uint64_t sector = run.offset - run.offset % SectorBytes;
            SectorCopy& copy = Sectors[SectorIndex[sector]];
            copy.failedSlots[(run.offset - sector) / 32] = static_cast<uint8_t>(ErrorFor(run.error) + 1);
            HostReport("the image could not be written at byte %llu: %s",
                       static_cast<unsigned long long>(run.offset), strerror(run.error));
        }
        for (size_t k = first; k < end; ++k) {
            HeldStamp& h = Held[k];
            const SectorCopy& copy = Sectors[h.sector];
            const uint8_t slot = copy.failedSlots[(h.offset - copy.offset) / 32];
            if (slot != 0) Fail(h, static_cast<uint8_t>(slot - 1), "could not be written");
        }
    }
}

// The fields a held stamp will change, put into `entry` (a copy of it, as a search would see it).
void PutFieldsInto(const HeldStamp& h, uint8_t* entry) {
    for (uint8_t f = 0; f < StampFieldCount; ++f) {
        const StampField field = static_cast<StampField>(f);
        if ((h.stamp.fields & FieldBit(field)) == 0 || !TakesField(field, h.stamp.opened, h.stamp.values))
            continue;
        const FieldPlace place = PlaceOf(field);
        memcpy(entry + place.offset, h.stamp.values + place.offset, place.length);
    }
}

// A block read into the cache shows the held stamps in it: a search reports the stamps that the
// lines report.
void OnCacheFill(int image, uint64_t offset, uint8_t* bytes) {
    if (image != BatchImage || HeldBlocks.find(offset) == HeldBlocks.end()) return;
    for (size_t k = 0; k < HeldCount; ++k)
        if (Held[k].block == offset) PutFieldsInto(Held[k], bytes + (Held[k].offset - offset));
}

void ReleaseBatchLock() {
    if (BatchImage < 0) return;
    UnlockImage(BatchImage);
    BatchImage = -1;
}

bool Locate(const DirRef& dir, uint32_t index, uint64_t& offset) {
    uint8_t code;
    if (SlotOffset(dir, index, offset, code) != SlotRead::Ok) return false;
    offset += dir.volume->offset;
    return true;
}

void Add(const DirRef& dir, uint64_t offset, const EntryStamp& stamp, uint64_t lineMark) {
    HeldStamp& h = Held[HeldCount++];
    h.volume = dir.volume;
    h.offset = offset;
    h.block = dir.volume->offset + ((offset - dir.volume->offset) & ~uint64_t(SectorBytes - 1));
    h.stamp = stamp;
    h.lineMark = lineMark;
    h.failed = false;
    h.error = 0;
}

}  // namespace

bool HoldStamp(const DirRef& dir, uint32_t index, const EntryStamp& stamp) {
    const int image = dir.volume->image;
    // A run that writes nothing checks and keeps each stamp at once.
    if (!HostOutputHeld() || !Image(image).writable || WritesNothing()) return false;
    uint64_t offset;
    if (!Locate(dir, index, offset)) return false;
    if (HeldCount == MaxHeld || (BatchImage >= 0 && BatchImage != image)) FlushHeldStamps();
    // The batch's room is taken before a stamp is held: writing them then needs little more
    // memory, which a run that has run out of it still has (process/memory_end.h).
    if (Sectors.capacity() < MaxHeld) {
        Sectors.reserve(MaxHeld);
        ReadBuffer.reserve(MaxReadSectors * SectorBytes);
    }
    if (BatchImage < 0) {
        // A lock that another process kept too long leaves the image read-only.
        if (!LockImage(image)) return false;
        BatchImage = image;
    }
    if (HeldCount == 0) {
        HostEnterCritical();
        SetCacheFillHook(OnCacheFill);
    }
    Add(dir, offset, stamp, HostOutputMark());
    const HeldStamp& h = Held[HeldCount - 1];
    ++HeldBlocks[h.block];
    // The block, when cached, shows the stamp at once.
    for (uint8_t f = 0; f < StampFieldCount; ++f) {
        const StampField field = static_cast<StampField>(f);
        if ((stamp.fields & FieldBit(field)) == 0 || !TakesField(field, stamp.opened, stamp.values)) continue;
        const FieldPlace place = PlaceOf(field);
        KeepCacheEqual(image, offset + place.offset, stamp.values + place.offset, place.length);
    }
    return true;
}

bool WriteStampNow(const DirRef& dir, uint32_t index, const EntryStamp& stamp) {
    FlushHeldStamps();
    uint64_t offset;
    if (!Locate(dir, index, offset)) return false;
    const int image = dir.volume->image;
    LockImage(image);
    HostEnterCritical();
    BatchImage = image;
    Add(dir, offset, stamp, NoLine);
    Commit(0, 1);
    const bool written = !Held[0].failed;
    if (!written) ForgetCachedBlock(image, Held[0].block);
    HeldCount = 0;
    ReleaseBatchLock();
    HostLeaveCritical();
    return written;
}

bool WriteHeldStamps() {
    if (HeldCount == 0) {
        ReleaseBatchLock();
        return false;
    }
    Commit(0, HeldCount);
    // From the last line up, so that the marks of the others still hold. The cache forgets what
    // it showed of a stamp that was not written.
    for (size_t k = HeldCount; k > 0; --k) {
        const HeldStamp& h = Held[k - 1];
        if (!h.failed) continue;
        ForgetCachedBlock(BatchImage, h.block);
        HostFailLine(h.lineMark, h.error);
    }
    HeldCount = 0;
    HeldBlocks.clear();
    ReleaseBatchLock();
    return true;
}

void FlushHeldStampsIn(int image, uint64_t offset, uint64_t length) {
    if (HeldCount == 0 || image != BatchImage) return;
    const uint64_t end = offset + length;
    for (const auto& block : HeldBlocks) {
        if (block.first < end && offset < block.first + SectorBytes) {
            FlushHeldStamps();
            return;
        }
    }
}

void FlushHeldStampsUnlessOn(int image) {
    if (BatchImage >= 0 && BatchImage != image) FlushHeldStamps();
}

void ReleaseVolumeLock(int image) {
    if (HostOutputHeld() && BatchImage < 0 && Image(image).lockDepth > 0) {
        BatchImage = image;  // the batch keeps this level of the lock until the lines are shown
        return;
    }
    UnlockImage(image);
}

void FlushHeldStamps() {
    if (WriteHeldStamps()) HostLeaveCritical();
}

void ForgetHeldStamps() {
    if (HeldCount > 0) HostLeaveCritical();
    ReleaseBatchLock();
    HeldCount = 0;
    HeldBlocks.clear();
}
