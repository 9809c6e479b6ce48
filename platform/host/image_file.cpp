/*
 * Keeps a table of open image files and block devices and reads and writes them at byte offsets.
 * OpenImage hands out the table index, which the other calls use without checking it.
 * CachedImageBlock keeps recently read blocks in 16 slots shared by the images, and WriteImage
 * updates those copies after a write. Locks are counted per image so that they can nest.
 * CloseAllImages empties table and cache, which ends the life of every number handed out.
 */
#include "image_file.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mount_check.h"

namespace {

ImageFile Images[MaxImages];
int ImageCount = 0;

struct CachedBlock {
    int image = -1;
    uint64_t offset = 0;
    uint8_t bytes[ImageBlockSize];
};
constexpr int CacheSlots = 16;
CachedBlock Cache[CacheSlots];
int NextVictim = 0;

// pread may return less than asked, so the loop goes on from where it stopped and repeats a call
// that a signal interrupted. A result of 0 is the end of the file and counts as failure; otherwise
// the loop would never end.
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
        if (n <= 0) return false;
        buffer += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int OpenImage(const char* path, std::string& error, bool& mountedNote) {
    mountedNote = false;
    struct stat st;
    if (stat(path, &st) != 0) {
        error = std::string(path) + ": " + strerror(errno);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        error = std::string(path) + ": is a folder; folders cannot be mapped as drives yet";
        return -1;
    }
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        error = std::string(path) + ": neither an image file nor a block device";
        return -1;
    }
    // Device and inode identify the file, so a link and its target share one number, and with it
    // one set of cached blocks and one lock count. This comes before the limit check, so a known
    // image is found even when the table is full.
    for (int i = 0; i < ImageCount; ++i) {
        if (Images[i].device == st.st_dev && Images[i].inode == st.st_ino) {
            mountedNote = !Images[i].writable && IsMountedByKernel(st);
            return i;
        }
    }
    if (ImageCount == MaxImages) {
        error = std::string(path) + ": too many image files";
        return -1;
    }

    // The kernel holds its own cached state of a mounted file system, which writes from here would
    // bypass, so a mounted image is opened for reading only.
    const bool mounted = IsMountedByKernel(st);
    int fd = -1;
    bool writable = false;
    if (!mounted) {
        fd = open(path, O_RDWR | O_CLOEXEC);
        writable = fd >= 0;
    }
    // Reached for a mounted image and also when opening for writing failed, as with a file that
    // has no write permission. WriteImage then refuses by the writable flag.
    if (fd < 0) fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string(path) + ": " + strerror(errno);
        return -1;
    }
    // For a block device st_size does not give the capacity, so the ioctl replaces it.
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (S_ISBLK(st.st_mode) && ioctl(fd, BLKGETSIZE64, &size) != 0) {
        error = std::string(path) + ": cannot read the device size: " + strerror(errno);
        close(fd);
        return -1;
    }

    ImageFile& image = Images[ImageCount];
    image = ImageFile();
    image.fd = fd;
    image.path = path;
    image.writable = writable;
    image.blockDevice = S_ISBLK(st.st_mode);
    image.size = size;
    image.device = st.st_dev;
    image.inode = st.st_ino;
    mountedNote = mounted;
    // The count rises only now, so a failed open uses up no slot.
    return ImageCount++;
}

ImageFile& Image(int number) { return Images[number]; }

void CloseAllImages() {
    for (int i = 0; i < ImageCount; ++i) {
        if (Images[i].lockDepth > 0) flock(Images[i].fd, LOCK_UN);
        close(Images[i].fd);
        Images[i] = ImageFile();
    }
    ImageCount = 0;
    // Numbers start again at 0, so a block kept here would be taken for one of the next image with
    // that number.
    for (CachedBlock& block : Cache) block.image = -1;
}

bool ReadImage(int number, uint64_t offset, void* buffer, size_t length, uint8_t& code) {
    const ImageFile& image = Images[number];
    // Testing the offset first keeps the subtraction from wrapping, and no sum is formed that
    // could overflow. With a size of 1000 and an offset of 900, a length of 100 passes and 101
    // fails.
    if (offset > image.size || length > image.size - offset ||
        !FullRead(image.fd, offset, static_cast<uint8_t*>(buffer), length)) {
        code = 2;
        return false;
    }
    return true;
}

bool WriteImage(int number, uint64_t offset, const void* buffer, size_t length, uint8_t& code) {
    const ImageFile& image = Images[number];
    if (!image.writable) {
        code = 0;
        return false;
    }
    if (offset > image.size || length > image.size - offset ||
        !FullWrite(image.fd, offset, static_cast<const uint8_t*>(buffer), length)) {
        code = 10;
        return false;
    }
    // Keep cached blocks equal to the file.
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    for (CachedBlock& block : Cache) {
        if (block.image != number) continue;
        // Only the overlap is copied. For a block at 1024 and a write of 200 bytes at 1000, from
        // is 1024: the copy goes to the start of the block and is taken from 24 bytes into the
        // buffer.
        const uint64_t from = block.offset > offset ? block.offset : offset;
        const uint64_t blockEnd = block.offset + ImageBlockSize;
        const uint64_t end = blockEnd < offset + length ? blockEnd : offset + length;
        if (from < end) memcpy(block.bytes + (from - block.offset), bytes + (from - offset), end - from);
    }
    return true;
}

// A hit needs the exact offset a block was read at. The pointer refers to the slot itself: later
// writes show through it, and the sixteenth miss after this one refills the slot with another
// block.
const uint8_t* CachedImageBlock(int number, uint64_t offset, uint8_t& code) {
    for (CachedBlock& block : Cache) {
        if (block.image == number && block.offset == offset) return block.bytes;
    }
    CachedBlock& block = Cache[NextVictim];
    NextVictim = (NextVictim + 1) % CacheSlots;
    // A failed read may leave the bytes half replaced, so the slot must not match its old block
    // any more.
    block.image = -1;
    if (!ReadImage(number, offset, block.bytes, ImageBlockSize, code)) return nullptr;
    block.image = number;
    block.offset = offset;
    return block.bytes;
}

void LockImage(int number) {
    ImageFile& image = Images[number];
    // flock does not count: a single LOCK_UN would drop the lock for the outer holders too. So
    // only the first level takes it and only the last one releases it.
    if (image.lockDepth++ > 0) return;
    while (flock(image.fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

void UnlockImage(int number) {
    ImageFile& image = Images[number];
    // An unlock without a lock is ignored, which keeps the depth from going below zero.
    if (image.lockDepth == 0) return;
    if (--image.lockDepth == 0) flock(image.fd, LOCK_UN);
}
