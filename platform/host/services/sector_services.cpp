// Absolute sectors (INT 25h/26h in both forms, AX=7305h) in 512-byte units, whatever the
// volume's own sector size (sector_units.h). Reads come straight from the image file or device,
// never from the block cache, so a sector read for a rewrite under the volume lock is what the
// disk holds now. A write puts on the disk only the bytes in which the buffer differs from the
// last read of that sector (or, without one, from what the disk holds now), run by run: a program
// that takes no lock and changes other bytes of the sector in between (mtools) keeps its changes. Failures carry DOS critical-error codes: 0
// write-protected, 1 unknown unit, 2 not ready, 8 sector not found.
#include <errno.h>
#include <string.h>

#include <vector>

#include "far_address.h"
#include "platform/dos_errors.h"
#include "platform/host/clamp/stamp_clamp.h"
#include "platform/dos_services.h"
#include "platform/host/drives/drive_table.h"
#include "platform/host/fat/image_runs.h"
#include "platform/host/fat/stamp_batch.h"
#include "platform/host/testing/fault_plan.h"
#include "sector_units.h"

namespace {

constexpr uint16_t ClassicRefused = 0x0207;  // DOS's answer to the classic form above 65535 sectors

// Device status (AH) that goes with a critical-error code (AL), as INT 25h/26h report it.
uint8_t StatusFor(uint8_t code) {
    switch (code) {
        case 0: return 0x03;  // write-protected disk
        case 2: return 0x80;  // device failed to respond
        case 4: return 0x10;  // data error
        case 6: return 0x40;  // seek failed
        case 8: return 0x04;  // sector not found
        case 10:
        case 11: return 0x20;  // controller failed
        default: return 0x01;  // bad command
    }
}

struct Request {
    uint32_t sector;
    uint32_t count;
    uint8_t* buffer;
};

// The last single sector read under the drive's volume lock, as it was read: a write of that
// sector under the lock has changed what differs from it.
struct SectorRead {
    const DriveEntry* drive = nullptr;
    uint32_t sector = 0;
    uint8_t bytes[PresentedSectorBytes];
} LastRead;

// Writes the runs of bytes in which `data` differs from `base`, nothing between them, all in one
// submission. Nothing differing still asks the image whether it may be written, so a
// write-protected disk refuses alike.
bool WriteChangedBytes(const FatVolume& volume, uint64_t offset, const uint8_t* data, const uint8_t* base,
                       size_t length, uint8_t& code) {
    std::vector<ImageRun> runs;
    for (size_t k = 0; k < length;) {
        if (data[k] == base[k]) {
            ++k;
            continue;
        }
        size_t end = k + 1;
        while (end < length && data[end] != base[end]) ++end;
        runs.push_back({volume.offset + offset + k, data + k, static_cast<uint32_t>(end - k), 0});
        k = end;
    }
    if (runs.empty()) return VolumeWrite(volume, offset, data, 0, code);
    if (WriteImageRuns(volume.image, runs.data(), runs.size()) == 0) return true;
    code = 10;
    for (const ImageRun& run : runs) {
        const int e = run.error;
        if (e == EROFS || e == EPERM || e == EACCES) code = 0;
    }
    return false;
}

// With --clamp a stamp that is already earlier than the new one stays: the caller's buffer is
// left as it is, and what is written is a copy with those stamps put back.
const uint8_t* Clamped(const uint8_t* base, const uint8_t* data, size_t length, std::vector<uint8_t>& copy) {
    if (!Clamping()) return data;
    copy.assign(data, data + length);
    KeepEarlierStampsInSectors(base, copy.data(), length);
    return copy.data();
}

bool WriteSectors(const DriveEntry* drive, const Request& r, uint64_t offset, size_t length, uint8_t& code) {
    const FatVolume& volume = drive->volume;
    std::vector<uint8_t> clamped;
    if (r.count == 1 && drive->lockDepth > 0 && LastRead.drive == drive && LastRead.sector == r.sector) {
        const uint8_t* data = Clamped(LastRead.bytes, r.buffer, length, clamped);
        if (!WriteChangedBytes(volume, offset, data, LastRead.bytes, length, code)) return false;
        memcpy(LastRead.bytes, data, length);
        return true;
    }
    std::vector<uint8_t> now(length);
    if (!VolumeRead(volume, offset, now.data(), length, code)) return false;
    return WriteChangedBytes(volume, offset, Clamped(now.data(), r.buffer, length, clamped), now.data(),
                             length, code);
}

// Moves the sectors; on failure `code` is the critical-error code.
bool Transfer(DriveEntry* drive, bool write, const Request& r, uint8_t& code) {
    if (drive == nullptr) {
        code = UnknownUnit;
        return false;
    }
    const FatVolume& volume = drive->volume;
    FaultPlan& plan = TheFaultPlan;
    if (write ? ++plan.sectorWrites == plan.failSectorWrite : ++plan.sectorReads == plan.failSectorRead) {
        code = write ? plan.sectorWriteCode : plan.sectorReadCode;
        return false;
    }
    if (!write && plan.beforeSectorRead != nullptr) plan.beforeSectorRead(plan.sectorReads);
    if (write && plan.beforeSectorWrite != nullptr) plan.beforeSectorWrite(plan.sectorWrites);
    if (r.count == 0) return true;
    if (r.buffer == nullptr) {
        code = GeneralFailure;
        return false;
    }
    if (uint64_t(r.sector) + r.count > PresentedLayout(volume.layout).totalSectors) {
        code = SectorNotFound;
        return false;
    }
    const uint64_t offset = uint64_t(r.sector) * PresentedSectorBytes;
    const size_t length = size_t(r.count) * PresentedSectorBytes;
    // Stamps held in these sectors reach the image first: it is read and written straight.
    FlushHeldStampsIn(volume.image, volume.offset + offset, length);
    if (write) return WriteSectors(drive, r, offset, length, code);
    LastRead.drive = nullptr;
    if (!VolumeRead(volume, offset, r.buffer, length, code)) return false;
    if (r.count == 1 && drive->lockDepth > 0) {
        LastRead.drive = drive;
        LastRead.sector = r.sector;
        memcpy(LastRead.bytes, r.buffer, PresentedSectorBytes);
    }
    return true;
}

// The 10-byte disk address packet: start sector, count, far address of the buffer.
Request FromPacket(const void* packet) {
    const uint8_t* p = static_cast<const uint8_t*>(packet);
    return {LoadDword(p + Dap::StartSectorOffset), LoadWord(p + Dap::SectorCountOffset),
            static_cast<uint8_t*>(HostResolveFarAddress(LoadDword(p + Dap::BufferAddressOffset)))};
}

bool AbsoluteTransfer(bool write, uint8_t drive, uint16_t count, uint16_t sector, void* buffer,
                      uint16_t& ax) {
    DriveEntry* entry = FatDrive(drive);
    Request request;
    if (count == AbsPacketForm) {
        request = FromPacket(buffer);
    } else {
        if (entry != nullptr &&
            (PresentedLayout(entry->volume.layout).totalSectors > 0xFFFF || TheFaultPlan.refuseClassicForm)) {
            ax = ClassicRefused;
            return false;
        }
        request = {sector, count, static_cast<uint8_t*>(buffer)};
    }
    uint8_t code;
    if (Transfer(entry, write, request, code)) return true;
    ax = static_cast<uint16_t>((StatusFor(code) << 8) | code);
    return false;
}

}  // namespace

bool DosAbsRead(uint8_t drive, uint16_t count, uint16_t sector, void* buffer, uint16_t& ax) {
    return AbsoluteTransfer(false, drive, count, sector, buffer, ax);
}

bool DosAbsWrite(uint8_t drive, uint16_t count, uint16_t sector, void* buffer, uint16_t& ax) {
    return AbsoluteTransfer(true, drive, count, sector, buffer, ax);
}

bool DosExtAbsReadWrite(uint8_t drive, uint16_t mode, void* packet, uint16_t& ax) {
    // Bit 0 the direction, bits 13-15 the kind of data written; nothing else is defined.
    if ((mode & ~0xE001) != 0) {
        ax = 0x0001;
        return false;
    }
    uint8_t code;
    if (Transfer(FatDriveByNumber(drive), (mode & 1) != 0, FromPacket(packet), code)) return true;
    ax = code;
    return false;
}
