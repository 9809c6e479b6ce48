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
#include "platform/host/process/console.h"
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
    EntryStamp stamp;
    uint64_t lineMark;  // where the line that reports it begins in the output
    size_t sector;      // its sector among the batch's
    bool failed;
    uint8_t error;  // the number of its error line
};

HeldStamp Held[MaxHeld];
size_t HeldCount = 0;
int HeldImage = -1;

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
    const auto found = SectorIndex.find(sector);
    if (found != SectorIndex.end()) return found->second;
    SectorCopy copy;
    copy.offset = sector;
    copy.read = false;
    memset(copy.failedSlots, 0, sizeof copy.failedSlots);
    Sectors.push_back(copy);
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

void Fail(HeldStamp& h, uint8_t error, const char* why) {
    if (h.failed) return;
    h.failed = true;
    h.error = error;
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
    Sectors.reserve(end - first);
    for (size_t k = first; k < end; ++k) {
        Held[k].sector = SectorFor(Held[k].offset);
        Held[k].failed = false;
    }
    // An image that may not be written refuses alike whether a stamp changes bytes or not.
    if (!Image(HeldImage).writable) {
        for (size_t k = first; k < end; ++k) Fail(Held[k], WriteProtected, "is on a write-protected image");
        return;
    }
    ReadSectors(HeldImage);
    for (size_t k = first; k < end; ++k) PutIn(Held[k]);
    FaultPlan& plan = TheFaultPlan;
    if (plan.beforeHeldWrite != nullptr) plan.beforeHeldWrite();
    CollectRuns();
    if (!Runs.empty() && WriteImageRuns(HeldImage, Runs.data(), Runs.size()) != 0) {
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
    h.stamp = stamp;
    h.lineMark = lineMark;
    h.failed = false;
    h.error = 0;
}

}  // namespace

bool HoldStamp(const DirRef& dir, uint32_t index, const EntryStamp& stamp) {
    const int image = dir.volume->image;
    if (!HostOutputHeld() || !Image(image).writable) return false;
    uint64_t offset;
    if (!Locate(dir, index, offset)) return false;
    if (HeldCount == MaxHeld || (HeldCount > 0 && HeldImage != image)) FlushHeldStamps();
    if (HeldCount == 0) {
        // A lock that another process kept too long leaves the image read-only.
        if (!LockImage(image)) return false;
        HostEnterCritical();
        HeldImage = image;
    }
    Add(dir, offset, stamp, HostOutputMark());
    return true;
}

bool WriteStampNow(const DirRef& dir, uint32_t index, const EntryStamp& stamp) {
    FlushHeldStamps();
    uint64_t offset;
    if (!Locate(dir, index, offset)) return false;
    const int image = dir.volume->image;
    LockImage(image);
    HostEnterCritical();
    HeldImage = image;
    Add(dir, offset, stamp, NoLine);
    Commit(0, 1);
    const bool written = !Held[0].failed;
    HeldCount = 0;
    HeldImage = -1;
    UnlockImage(image);
    HostLeaveCritical();
    return written;
}

bool WriteHeldStamps() {
    if (HeldCount == 0) return false;
    Commit(0, HeldCount);
    // From the last line up, so that the marks of the others still hold.
    for (size_t k = HeldCount; k > 0; --k)
        if (Held[k - 1].failed) HostFailLine(Held[k - 1].lineMark, Held[k - 1].error);
    HeldCount = 0;
    UnlockImage(HeldImage);
    HeldImage = -1;
    return true;
}

void FlushHeldStamps() {
    if (WriteHeldStamps()) HostLeaveCritical();
}

void ForgetHeldStamps() {
    if (HeldCount > 0) {
        UnlockImage(HeldImage);
        HostLeaveCritical();
    }
    HeldCount = 0;
    HeldImage = -1;
}
