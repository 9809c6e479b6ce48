// The least a run over a host folder must do, as the limit row of the folder benchmarks: read the
// folder's entries a batch at a time (getdents64), and for each name that fits the pattern ask for
// its attributes (fstatat, as a DOS search reports them) and set its modification time
// (utimensat by name). Nothing else: no sorting, no 8.3 names, no lines.
//
//     kronset_folder_floor FOLDER SUFFIX SECONDS     e.g. kronset_folder_floor . .TXT 946728000
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct LinuxDirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

bool EndsWith(const char* name, const char* suffix) {
    const size_t n = strlen(name), s = strlen(suffix);
    return n >= s && strcasecmp(name + n - s, suffix) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s FOLDER SUFFIX SECONDS\n", argv[0]);
        return 2;
    }
    const int dir = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return perror(argv[1]), 1;
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[0].tv_sec = 0;
    times[1].tv_sec = static_cast<time_t>(strtoll(argv[3], nullptr, 10));
    times[1].tv_nsec = 0;
    static char buffer[64 * 1024];
    long stamped = 0;
    for (;;) {
        const long n = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (n < 0) return perror("getdents64"), 1;
        if (n == 0) break;
        for (long at = 0; at < n;) {
            const LinuxDirent64* d = reinterpret_cast<const LinuxDirent64*>(buffer + at);
            at += d->d_reclen;
            if (d->d_name[0] == '.' || !EndsWith(d->d_name, argv[2])) continue;
            struct stat st;
            if (fstatat(dir, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
            if (utimensat(dir, d->d_name, times, AT_SYMLINK_NOFOLLOW) != 0) return perror(d->d_name), 1;
            ++stamped;
        }
    }
    printf("%ld\n", stamped);
    return 0;
}
