// The files behind the drives: image files and block devices, each opened once per run and
// shared by every drive that maps a part of it.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "image_run.h"
#include "mapped_stores.h"

// Why an image is used read-only: the kernel has it mounted, another process holds a lock on it
// that conflicts with writing, the system refuses to open it for writing (`refusal` says why:
// EACCES, EPERM, EROFS), or it is a read-only block device.
enum class ReadOnlyReason { None, Mounted, LockedByAnother, WriteRefused, ReadOnlyDevice };

struct ImageFile {
    int fd = -1;
    bool writable = false;  // opened read-write and not mounted by the kernel, or judged so (--check)
    uint64_t size = 0;      // bytes
    dev_t device = 0;       // identity of the file, to open each one once
    ino_t inode = 0;
    int lockDepth = 0;                            // nesting of the exclusive flock
    ReadOnlyReason inUse = ReadOnlyReason::None;  // why the file is used read-only
    int refusal = 0;                              // errno of the refused open for writing
    bool written = false;                         // a write reached it in this run
    bool regular = false;                         // a file (its size may change), not a device
    bool cutNoted = false;                        // the note that it was cut short is out
    std::string path;                             // as given, for notes
    MappedWindow window;                          // where changed bytes are stored (mapped_stores.h)
};

constexpr int MaxImages = 26;

// Opens `path` (read-write when possible, else read-only), or finds it already open. Returns its
// number, or -1 with a message in `error`. `inUse` says why an image is used read-only although
// it could be written: the kernel has the file or device mounted, or another process holds a
// lock on it that conflicts with writing (an emulator running on the image takes such locks).
// `known`, when given, is what stat() has just told of `path`.
int OpenImage(const char* path, std::string& error, ReadOnlyReason& inUse,
              const struct stat* known = nullptr);
ImageFile& Image(int number);
// Flushes every image that was written in this run to its disk (fdatasync), once, so that the
// stamps are on the medium when the run ends. Safe in a signal handler. False when a flush
// failed: what was written since the last good flush may not be on the medium.
bool SyncWrittenImages();
// Closes every image and forgets the cache (between in-process test runs).
void CloseAllImages();

// The size the file has now (a file may have been cut short since it was opened; a device keeps
// its size). No write goes past it: a write there would make the file longer, and its bytes would
// land in a hole instead of the volume. 0 when the file cannot be asked. A file found shorter than
// at its opening gets a note on standard error, once.
uint64_t ImageSizeNow(int number);

// Reads straight from the file. On failure `code` is the DOS critical-error code: 2 (not ready).
bool ReadImage(int number, uint64_t offset, void* buffer, size_t length, uint8_t& code);
// Writes straight to the file and updates the cached blocks it touches. Failure codes: 0 (write
// protected: a read-only image or device, or one the system refuses to write), 10 (write fault).
bool WriteImage(int number, uint64_t offset, const void* buffer, size_t length, uint8_t& code);

// A run that writes nothing (--dry-run, --check) keeps such bytes instead of writing them: later
// reads show them (preview/preview.h), as the block cache does.
void KeepUnwrittenBytes(int number, uint64_t offset, const uint8_t* bytes, size_t length);
// The same for the runs whose `error` is 0, each entry they touch kept once with all of them.
void KeepUnwrittenRuns(int number, const ImageRun* runs, size_t count);

// Brings the cached blocks that [offset, offset + length) touches up to `bytes`, just written.
void KeepCacheEqual(int number, uint64_t offset, const uint8_t* bytes, size_t length);

// A 512-byte block at a 512-aligned offset, through a cache of 512 blocks kept coherent with
// WriteImage. The pointer is valid until the next call.
constexpr size_t ImageBlockSize = 512;
const uint8_t* CachedImageBlock(int number, uint64_t offset, uint8_t& code);
// Called with each block just read into the cache: writes that wait put their bytes in, so that
// the cache shows what the image will hold.
void SetCacheFillHook(void (*hook)(int number, uint64_t offset, uint8_t* bytes));
// Drops the block from the cache if it is there: the next use reads the image.
void ForgetCachedBlock(int number, uint64_t offset);

// The exclusive advisory lock on the file, counted so that nested holders share it. While
// another process holds it, LockImage waits, with a note on standard error after a second (and
// who holds it, when /proc/locks tells), at most as long as SetImageLockWait allows. When the
// wait runs out, or a break comes during it, the file is used read-only from then on (nothing
// is written to it) and LockImage returns false; a read-only file takes no lock.
bool LockImage(int number);
void UnlockImage(int number);
// How long LockImage waits for another process's lock, in milliseconds; negative: as long as it
// takes.
void SetImageLockWait(int64_t milliseconds);
