#include "stamp_batch.h"

#include <string.h>

#include "directory.h"
#include "fat_volume.h"
#include "image_file.h"
#include "platform/host/clamp/stamp_clamp.h"
#include "platform/host/process/console.h"
#include "platform/host/process/host_report.h"

namespace {

constexpr size_t SectorBytes = 512;
// At most this many entries wait: 256 full sectors.
constexpr size_t MaxHeld = 4096;

struct HeldStamp {
    const FatVolume* volume;
    uint64_t offset;     // of the entry in the volume
    uint8_t opened[32];  // the entry at the open
    uint8_t fields[32];  // the new stamp bytes at their offsets
    uint8_t from, to;    // which of them
    uint64_t lineMark;   // where the line that reports it begins in the output
    bool refused;        // not written: its line is taken back
};

HeldStamp Held[MaxHeld];
size_t HeldCount = 0;
int HeldImage = -1;

// Its line is taken back after the commit, from the last line up, so that the marks of the
// others still hold.
void Refuse(HeldStamp& h, const char* why) {
    h.refused = true;
    HostReport("%c: the entry at byte %llu %s: its stamp was not written", h.volume->letter,
               static_cast<unsigned long long>(h.offset), why);
}

// One directory sector: read afresh, the held stamps of the entries that still name their files
// put in, and the bytes from the first to the last change written in one call.
void WriteSector(size_t first, size_t end) {
    const FatVolume& volume = *Held[first].volume;
    const uint64_t sector = Held[first].offset - Held[first].offset % SectorBytes;
    uint8_t bytes[SectorBytes];
    uint8_t code;
    if (!VolumeRead(volume, sector, bytes, sizeof bytes, code)) {
        for (size_t k = first; k < end; ++k) Refuse(Held[k], "could not be read");
        return;
    }
    size_t low = SectorBytes, high = 0;
    for (size_t k = first; k < end; ++k) {
        HeldStamp& h = Held[k];
        uint8_t* entry = bytes + (h.offset - sector);
        if (!SameFile(entry, h.opened)) {
            Refuse(h, "no longer names the file opened");
            continue;
        }
        uint8_t fields[32];
        memcpy(fields, h.fields, sizeof fields);
        if (Clamping()) KeepEarlierStamps(entry, fields);
        for (uint8_t at = h.from; at < h.to; ++at) {
            if (entry[at] == fields[at]) continue;
            entry[at] = fields[at];
            const size_t place = static_cast<size_t>(h.offset - sector) + at;
            if (place < low) low = place;
            if (place + 1 > high) high = place + 1;
        }
    }
    if (low < high && !VolumeWrite(volume, sector + low, bytes + low, high - low, code)) {
        for (size_t k = first; k < end; ++k) Refuse(Held[k], "could not be written");
    }
}

}  // namespace

bool HoldStamp(const DirRef& dir, uint32_t index, const uint8_t opened[32], const uint8_t fields[32],
               uint8_t from, uint8_t to) {
    const int image = dir.volume->image;
    if (!HostOutputHeld() || !Image(image).writable) return false;
    uint64_t offset;
    uint8_t code;
    if (SlotOffset(dir, index, offset, code) != SlotRead::Ok) return false;
    if (HeldCount == MaxHeld || (HeldCount > 0 && HeldImage != image)) FlushHeldStamps();
    if (HeldCount == 0) {
        LockImage(image);
        HostEnterCritical();
        HeldImage = image;
    }
    HeldStamp& h = Held[HeldCount++];
    h.volume = dir.volume;
    h.offset = offset;
    memcpy(h.opened, opened, sizeof h.opened);
    memcpy(h.fields, fields, sizeof h.fields);
    h.from = from;
    h.to = to;
    h.lineMark = HostOutputMark();
    h.refused = false;
    return true;
}

bool WriteHeldStamps() {
    if (HeldCount == 0) return false;
    // The entries of one sector usually follow each other: one read and one write per run.
    size_t first = 0;
    for (size_t k = 1; k <= HeldCount; ++k) {
        if (k < HeldCount && Held[k].volume == Held[first].volume &&
            Held[k].offset / SectorBytes == Held[first].offset / SectorBytes)
            continue;
        WriteSector(first, k);
        first = k;
    }
    for (size_t k = HeldCount; k > 0; --k)
        if (Held[k - 1].refused) HostRetractLine(Held[k - 1].lineMark);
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
