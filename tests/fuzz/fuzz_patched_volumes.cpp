// Damaged volumes through the Linux backend's drive services: bytes of a real, populated image
// (FAT12, FAT16, FAT32 or an MBR disk, made by mkfs.fat and mtools at start) are overwritten as
// the input says, then the drive is configured and searched, opened, stamped and read. Nothing
// may crash, hang or read outside the file; afterwards the image is restored.
//
// The refusals the backend prints on stderr are expected: run with -close_fd_mask=2.
//
// Input: one byte that picks the image, then records of 4 bytes: a 24-bit offset into the
// image's metadata region, and the byte to put there.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos_services.h"
#include "platform/host/drives/drive_setup.h"

namespace {

struct Base {
    std::string path;
    std::vector<uint8_t> bytes;  // the image as made
    size_t region;               // how far patches may reach
};

std::vector<Base> Bases;
std::string BaseDir;

void RemoveBases() {
    if (!BaseDir.empty() && system(("rm -rf '" + BaseDir + "'").c_str()) != 0) return;
}

std::string MakeImage(const std::string& dir, const char* name, const char* make, size_t offset) {
    const std::string path = dir + "/" + name;
    const std::string at = offset ? "@@" + std::to_string(offset) : "";
    const std::string i = "-i " + path + at;
    const std::string script = "(cd " + dir + " && export MTOOLS_SKIP_CHECK=1 TZ=UTC && " + make +
                               " && "
                               "mlabel " +
                               i + " ::FUZZ && mmd " + i +
                               " ::/SUB ::/SUB/DEEP && echo x > F.TXT && "
                               "mcopy " +
                               i + " F.TXT ::/SUB/FILE.TXT && mcopy " + i +
                               " F.TXT '::/SUB/Long Name.text' && "
                               "mcopy " +
                               i + " F.TXT ::/SUB/DEEP/GONE.TXT && mdel " + i +
                               " ::/SUB/DEEP/GONE.TXT && "
                               "mcopy " +
                               i + " F.TXT ::/ROOT.TXT) >/dev/null 2>&1";
    if (system(script.c_str()) != 0) abort();
    return path;
}

void AddBase(const std::string& path, size_t region) {
    Base base;
    base.path = path;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) abort();
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) base.bytes.insert(base.bytes.end(), chunk, chunk + n);
    fclose(f);
    base.region = region < base.bytes.size() ? region : base.bytes.size();
    Bases.push_back(base);
}

void WriteAt(const std::string& path, size_t offset, const uint8_t* bytes, size_t length) {
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0 || pwrite(fd, bytes, length, static_cast<off_t>(offset)) != static_cast<ssize_t>(length))
        abort();
    close(fd);
}

// Lists a directory and, to a small depth, its subdirectories; stamps the first file with its own
// stamp (so the image does not change) and reads a sector in every form.
void Explore(const std::string& dir, int depth, bool& stamped) {
    FindRecord record;
    DosFindFirst((dir + "*.*").c_str(), AttrAllEntries, record);
    for (int steps = 0; LastError == 0 && steps < 64; ++steps) {
        const std::string name(record.nameChars(), record.nameLength());
        if ((record.attr() & AttrDirectory) && depth < 3 && name != "." && name != "..") {
            Explore(dir + name + "\\", depth + 1, stamped);
        } else if (!(record.attr() & (AttrDirectory | AttrVolumeLabel)) && !stamped) {
            uint16_t handle;
            if (DosOpenFile((dir + name).c_str(), OpenReadCompatible, handle)) {
                DosSetFileTime(handle, static_cast<uint16_t>(record.stamp()),
                               static_cast<uint16_t>(record.stamp() >> 16));
                DosCloseFile(handle);
            }
            stamped = true;
        }
        DosFindNext(record);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/kronset-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    const std::string dir = pattern;
    BaseDir = dir;
    atexit(RemoveBases);
    AddBase(MakeImage(dir, "f12.img", "mkfs.fat -C -F 12 f12.img 160", 0), 1 << 20);
    AddBase(MakeImage(dir, "f16.img", "mkfs.fat -C -F 16 -s 1 f16.img 4200", 0), 96 << 10);
    AddBase(MakeImage(dir, "f32.img", "mkfs.fat -C -F 32 -s 1 f32.img 34000", 0), 640 << 10);
    AddBase(MakeImage(dir, "mbr.img",
                      "truncate -s 1M mbr.img && echo 'start=64, size=320, type=1' | "
                      "sfdisk --no-reread --no-tell-kernel mbr.img && "
                      "mkfs.fat -F 12 --offset=64 mbr.img 160",
                      32768),
            1 << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Base& base = Bases[data[0] % Bases.size()];
    std::vector<size_t> touched;
    for (size_t i = 1; i + 4 <= size; i += 4) {
        const size_t offset = (data[i] | (data[i + 1] << 8) | (size_t(data[i + 2]) << 16)) % base.region;
        WriteAt(base.path, offset, data + i + 3, 1);
        touched.push_back(offset);
    }

    static HostOptions options;
    options.drives[0] = {'C', base.path.c_str()};
    options.driveCount = 1;
    if (ConfigureDrives(options)) {
        bool stamped = false;
        Explore("", 0, stamped);
        uint8_t block[DpbSize];
        uint8_t ext[ExtDpbBufferSize];
        DosGetDpb(3, block);
        DosGetExtDpb(3, ext, sizeof ext);
        static uint8_t sector[512];
        uint16_t ax;
        if (DosAbsRead(2, 1, 0, sector, ax)) DosAbsWrite(2, 1, 0, sector, ax);
    }
    ResetDrives();

    for (const size_t offset : touched) WriteAt(base.path, offset, &base.bytes[offset], 1);
    return 0;
}
