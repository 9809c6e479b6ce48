// Runs that write nothing: --dry-run and --check go through every search, check and verification
// of a real run, and the writes at its end keep their bytes here instead of on the disk, so that
// what the run reads afterwards is what it would read after a real write; --list only reads. Each entry whose bytes would change is kept with its bytes before and after,
// for --check to report.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>
#include <time.h>

#include "platform/dos_services.h"

enum class PreviewMode : uint8_t {
    Off,      // a real run
    DryRun,   // -n, --dry-run, --check: nothing written, what would be written read back
    Listing,  // --list: only searches and reads; every image opened for reading alone
};
void SetPreviewMode(PreviewMode mode);
PreviewMode Preview();
inline bool WritesNothing() { return Preview() != PreviewMode::Off; }
// --check judges what a run would change: whether an image may be written (a read-only file or
// device, another process's lock) is no part of that, so such an image is judged as a writable
// one. --dry-run shows the run as it would be, refusals included.
void SetJudgingOnly(bool judging);
bool JudgingOnly();

// Images: the 32-byte slot at `offset` of image `image` holds `before` (as reads show it) and a
// write would leave `after` there. Kept (DryRun) so that later reads show it.
void KeepUnwrittenSlot(int image, uint64_t offset, const uint8_t before[32], const uint8_t after[32]);
// Puts the kept bytes that fall in [offset, offset + length) of `image` into `buffer`.
void ShowUnwritten(int image, uint64_t offset, uint8_t* buffer, size_t length);

// A host file or directory (`st`, as stat gave it) whose times would change to `wanted` (access,
// modification; tv_nsec UTIME_OMIT where a time stays). Kept (DryRun) so that later stats show it.
void KeepUnwrittenTimes(const struct stat& st, const struct timespec wanted[2]);
// Puts the kept times of that file or directory into `st`.
void ShowUnwrittenTimes(struct stat& st);

// One entry that would change, in the order the run came to it.
struct EntryChange {
    bool onImage;
    int image;
    uint64_t offset;                                // of its 32 bytes in the image
    uint8_t before[32];                             // its bytes before the run
    uint8_t after[32];                              // and as the run would leave them
    struct timespec timesBefore[2], timesAfter[2];  // a host entry: access, modification
    bool hasChild;  // a child's ".." (UNIX mode): the child directory as last found
    FindRecord child;
};
// Called with each change as it is kept; when it returns true the change has been reported and
// is not kept for TakeEntryChanges.
void SetChangeListener(bool (*listener)(const EntryChange& change));
// The changes kept since the last call, handed over and forgotten (only while a listener is set:
// a plain dry run keeps none).
size_t TakeEntryChanges(const EntryChange*& changes);

// The last directory other than "." and ".." that a search found: the child whose ".." UNIX
// mode writes next.
void NoteFoundDirectory(const FindRecord& record);
void ForgetFoundDirectory();
