// Every DOS service the program uses, at the level of the service itself: what it takes and what
// it gives back. Two backends implement this header: platform/dos (INT 21h/25h/26h on real DOS) and
// platform/host (a DOS of our own over FAT images, block devices and host folders on Linux).
// The backend is chosen at link time; nothing here is virtual.
//
// Only <stdint.h> and <stddef.h> may be included: the core also compiles for 16-bit real mode.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "byte_order.h"
#include "dos_messages.h"
#include "dos_records.h"

// One program-wide error code. The search and set-time services store 0 or the DOS error number
// in it; the program's own operations store their results as documented at each of them.
extern uint16_t LastError;

// ---------------------------------------------------------------------------------------------
// The 43-byte find-data block in which DOS reports one match and keeps the state of its search.
// Bytes 00h-14h belong to the service; the program reads only searchDrive, entryIndex and
// dirCluster of them. After a successful find the name at 1Eh is a counted string.
struct FindRecord {
    static constexpr size_t Size = 43;
    static constexpr size_t SearchDriveOffset = 0x00;
    static constexpr size_t SearchTemplateOffset = 0x01;
    static constexpr size_t SearchAttrOffset = 0x0C;
    static constexpr size_t EntryIndexOffset = 0x0D;
    static constexpr size_t DirClusterOffset = 0x0F;
    static constexpr size_t DirClusterHighOffset = 0x11;
    static constexpr size_t AttrOffset = 0x15;
    static constexpr size_t StampOffset = 0x16;
    static constexpr size_t SizeOffset = 0x1A;
    static constexpr size_t NameOffset = 0x1E;
    static constexpr size_t NameMax = 12;

    uint8_t bytes[Size];

    // 1 = A; bit 7 set for a drive reached through a network redirector.
    uint8_t searchDrive() const { return bytes[SearchDriveOffset]; }
    // Position of the found entry in its directory, in 32-byte slots, 0 = first.
    uint16_t entryIndex() const { return LoadWord(bytes + EntryIndexOffset); }
    // First cluster of the directory holding the entry; 0 for the FAT12/16 root.
    uint16_t dirCluster() const { return LoadWord(bytes + DirClusterOffset); }
    // FAT32 form: word at 0Fh low half, word at 11h high half.
    uint32_t dirCluster32() const { return LoadDword(bytes + DirClusterOffset); }
    uint8_t attr() const { return bytes[AttrOffset]; }
    uint32_t stamp() const { return LoadDword(bytes + StampOffset); }
    uint32_t size() const { return LoadDword(bytes + SizeOffset); }
    // The counted name: length byte at 1Eh, characters from 1Fh.
    uint8_t nameLength() const { return bytes[NameOffset]; }
    const char* nameChars() const { return reinterpret_cast<const char*>(bytes + NameOffset + 1); }
};

// Longest pattern a search accepts. A longer one is not cut (a cut pattern could name another
// entry than the one typed): the find operations refuse it with error 3.
constexpr size_t SearchPatternMax = 79;

// Turns the NUL-terminated name that a find leaves at 1Eh into the counted form in place.
inline void MakeCountedName(FindRecord& record) {
    uint8_t* name = record.bytes + FindRecord::NameOffset;
    uint8_t n = 0;
    while (n < FindRecord::NameMax && name[n] != 0) ++n;
    for (uint8_t k = n; k > 0; --k) name[k] = name[k - 1];
    name[0] = n;
}

// ---------------------------------------------------------------------------------------------
// Clock (INT 21h AH=2Ah, AH=2Ch).
void DosGetDate(uint16_t& year, uint8_t& month, uint8_t& day, uint8_t& weekday);
void DosGetTime(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths);

// Search (AH=1Ah then 4Eh / 4Fh). Sets LastError to 0 and fills the record with the match (name
// as a counted string), or to the DOS error code. A pattern longer than SearchPatternMax gives 3.
void DosFindFirst(const char* pattern, uint8_t attributes, FindRecord& record);
void DosFindNext(FindRecord& record);

// The name by which the user knows the entry of a successful find in `record`, as a line shows it:
// writes up to FoundNameMax characters to `name` and returns their count. DOS gives the short
// name; the Linux layer gives, where the entry has a long name and lines show long names, a short
// token that its output turns into that name. The record must still describe that match.
constexpr uint16_t FoundNameMax = FindRecord::NameMax;
uint16_t DosFoundName(const FindRecord& record, char* name);

// Files (AX=3D00h, AX=5701h, AH=3Eh). DosOpenFile and DosCloseFile only report success;
// DosSetFileTime also stores 0 or the DOS error code in LastError.
constexpr uint8_t OpenReadCompatible = 0x00;
bool DosOpenFile(const char* path, uint8_t mode, uint16_t& handle);
bool DosSetFileTime(uint16_t handle, uint16_t time, uint16_t date);
bool DosCloseFile(uint16_t handle);
// Whether an open handle is a character device (AX=4400h, bit 7 of DX): DOS opens a device where
// a file's name is a device's (NUL.TXT, CON), whatever the disk holds.
bool DosHandleIsDevice(uint16_t handle);
// The character that DOS's own upper-casing of a path makes of `c`: a-z, and above 7Fh what the
// kernel's file-name upper-case table says (AX=6504h; where it has none, the character table of
// AX=6502h, else MS-DOS's table of code page 437; the Linux layer answers by that table). Where
// it is not `c`, an open by that name reaches another entry.
uint8_t DosUpperCaseChar(uint8_t c);
// The further stamps of an entry (DOS 7: AX=5707h creation time and date with 0 hundredths,
// AX=5705h last-access date). True on success; LastError holds 0 or the DOS error code.
bool DosSetFileCreationTime(uint16_t handle, uint16_t time, uint16_t date);
bool DosSetFileAccessDate(uint16_t handle, uint16_t date);

// A directory that the host's own file system keeps (a host folder on Linux) has one stamp, its
// own, which its "." and its children's ".." show; no entry of it lies on a disk for the program
// to rewrite. DosSetHostDirectoryTime sets that stamp for the directory that a successful find
// reported in `record`: its modification time to `stamp` (read as local time), its access time too
// with `allStamps`. DirectoryOnDisk (DOS, and every directory of a FAT volume): nothing done, the
// program rewrites the directory's entries itself. HostDirectoryDone: LastError holds 0 (stamped)
// or the DOS error code. HostDirectoryOutside: a ".." that a wildcard found, which there is the
// parent itself, outside the directory searched: nothing written, nothing to report.
constexpr uint8_t DirectoryOnDisk = 0;
constexpr uint8_t HostDirectoryDone = 1;
constexpr uint8_t HostDirectoryOutside = 2;
uint8_t DosSetHostDirectoryTime(const FindRecord& record, uint32_t stamp, bool allStamps);

// Drive parameter blocks. DosGetDpb (AH=32h; drive 0 = current, 1 = A) returns AL: 00h when the
// DOS 4.0+ block was copied into `block`, else FFh. DosGetExtDpb (AX=7302h) fills the caller's
// buffer (first word preset to 61) and returns true when DOS cleared the carry.
constexpr size_t DpbSize = Dpb::Size;
uint8_t DosGetDpb(uint8_t drive, uint8_t block[DpbSize]);
constexpr size_t ExtDpbBufferSize = ExtDpb::BufferSize;
bool DosGetExtDpb(uint8_t drive, uint8_t* buffer, uint16_t length);

// Logical volume lock (AX=440Dh, CX=084Ah / 086Ah); drive 1 = A. Outcomes are not reported.
void DosLockVolume(uint8_t drive, uint8_t level, uint16_t permissions);
void DosUnlockVolume(uint8_t drive);

// Makes DOS's own buffers of the drive coherent with the disk (drive 1 = A): its dirty buffers are
// written out and its cached copies of the drive's sectors dropped, so that a sector read by
// absolute access sees every change DOS made, and DOS never writes back a stale copy of a sector
// written by absolute access. The outcome is not reported.
void DosFlushDrive(uint8_t drive);

// Absolute sectors, INT 25h / 26h; drive 0 = A. Classic form: count sectors from `sector` into
// `buffer`. Packet form: count = 0xFFFF and `buffer` is the 10-byte disk address packet, `sector`
// unused. True on carry clear; else `ax` holds AX (status in AH, critical-error code in AL).
constexpr uint16_t AbsPacketForm = 0xFFFF;
bool DosAbsRead(uint8_t drive, uint16_t count, uint16_t sector, void* buffer, uint16_t& ax);
bool DosAbsWrite(uint8_t drive, uint16_t count, uint16_t sector, void* buffer, uint16_t& ax);

// FAT32 extended absolute read/write (AX=7305h, CX=FFFFh); drive 1 = A; mode 0000h reads,
// 4001h writes directory data. True on carry clear; else `ax` holds the error code.
bool DosExtAbsReadWrite(uint8_t drive, uint16_t mode, void* packet, uint16_t& ax);

// The far address (offset word low, segment word high) under which DOS reaches `object`, as the
// disk address packet carries it.
uint32_t DosFarAddress(const void* object);

// Standard output (AH=40h, handle 1), buffered by 128 bytes.
void DosWriteOutput(const char* bytes, uint16_t length);
// Shows one line of the program (dos_messages.h): `german` with its arguments, and a line end.
// DOS writes it as it is to standard output; the Linux front end shows it in the user's language,
// errors on standard error.
void DosShowMessage(Message message, const char* german, const MessageArgument* arguments);

// Looks for Ctrl-C and Ctrl-Break (AH=0Bh, which makes DOS look at the keyboard even with BREAK
// OFF) and ends the run with exit code 255 when one was pressed. Called between entries, when no
// line is half written.
void DosCheckBreak();

// End of the run (AH=4Ch): flushes the output and ends the process.
[[noreturn]] void DosExit(uint8_t code);

// The command tail (PSP:80h on DOS): its text, not NUL-terminated, and its length.
const char* DosCommandTail(uint16_t& length);
// A command line longer than one tail comes in parts, each cut after a whole argument and holding
// at least one: the part after the one handed out last, or null when there is none (always null
// on DOS).
const char* DosMoreCommandTail(uint16_t& length);
// How the tail separates its arguments. False on DOS: every character up to 20h separates them.
// True where the arguments were split before they became a tail (the Linux front end joins the
// shell's arguments with NUL): only characters below 20h separate, and an argument keeps its blanks.
bool DosTailKeepsBlanks();

// A result line reported a failed entry or a target without a match. DOS's exit code does not
// change for it; the Linux front end ends such a run with exit code 1 instead of 0.
void DosNoteFailedTarget();
