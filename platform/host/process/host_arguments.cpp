#include "host_arguments.h"

#include <stdio.h>
#include <string.h>

#include "cp437.h"
#include "host_report.h"
#include "platform/dos_text.h"

namespace {

constexpr size_t ArgumentMax = 127;

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool Fail(const char* what, const char* detail) {
    HostReport("%s: %s", what, detail);
    return false;
}

bool AddDrive(HostOptions& options, char letter, const char* path, const char* spec, bool imageOnly) {
    if (*path == 0) return Fail("--drive needs a path after X:=", spec);
    letter = DosUpper(letter);
    for (size_t i = 0; i < options.driveCount; ++i)
        if (options.drives[i].letter == letter) return Fail("drive mapped twice", spec);
    options.drives[options.driveCount].letter = letter;
    options.drives[options.driveCount].path = path;
    options.drives[options.driveCount].imageOnly = imageOnly;
    ++options.driveCount;
    return true;
}

// "--name VALUE" or "--name=VALUE"; returns the value or nullptr.
const char* OptionValue(int argc, char** argv, int& i, const char* name) {
    const size_t n = strlen(name);
    if (argv[i][n] == '=') return argv[i] + n + 1;
    if (i + 1 >= argc) return nullptr;
    return argv[++i];
}

// "SECONDS" of --wait: a decimal number of seconds, with at most three places after a point.
bool ParseSeconds(const char* text, int64_t& milliseconds) {
    int64_t whole = 0;
    int digits = 0;
    for (; *text >= '0' && *text <= '9'; ++text, ++digits) {
        if (digits == 9) return false;
        whole = whole * 10 + (*text - '0');
    }
    int64_t fraction = 0;
    int places = 0;
    if (*text == '.') {
        for (++text; *text >= '0' && *text <= '9'; ++text, ++places) {
            if (places == 3) return false;
            fraction = fraction * 10 + (*text - '0');
        }
    }
    if (*text != 0 || digits + places == 0) return false;
    for (; places < 3; ++places) fraction *= 10;
    milliseconds = whole * 1000 + fraction;
    return true;
}

bool Matches(const char* arg, const char* name) {
    const size_t n = strlen(name);
    return strncmp(arg, name, n) == 0 && (arg[n] == 0 || arg[n] == '=');
}

void PrintHostUsage(FILE* to) {
    fputs("usage: kronset [HOST OPTIONS] [--] [PROGRAM ARGUMENTS]\n"
          "host options:\n"
          "  --drive X:=PATH  serve drive X from a FAT image, partitioned disk (PATH#N:\n"
          "                   partition N), image at a byte offset (PATH@@OFFSET, K/M/G),\n"
          "                   block device or folder (repeatable)\n"
          "  --image PATH     the same as --drive C:=PATH, for an image or a device\n"
          "                   (a folder is served with --drive X:=DIR)\n"
          "  --cd X:\\DIR      current drive and directory\n"
          "  --utf8, --cp437  output as UTF-8 with LF (default), or as the DOS bytes\n"
          "                   (code page 437, CR LF)\n"
          "  --recursive      every target also in every subdirectory below its directory\n"
          "  --all-stamps     creation time and date and last-access date get the stamp too\n"
          "  --wait SECONDS   wait at most this long for another process's lock on an\n"
          "                   image (then it is used read-only); default: as long as it takes\n"
          "  --help, --version\n"
          "without --drive or --image, drive C: is the current folder\n"
          "program arguments: kronset /? and kronset /h\n"
          "exit status: 0 every target stamped, 1 some line reported an error,\n"
          "             255 the run ended early (command line, host options, break)\n",
          to);
}

}  // namespace

void PrintHostHelp() { PrintHostUsage(stdout); }

void PrintVersion() { fputs("kronset " KRONSET_VERSION "\n", stdout); }

bool ParseHostOptions(int argc, char** argv, HostOptions& options) {
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' || arg[1] != '-') break;
        if (strcmp(arg, "--") == 0) {
            ++i;
            break;
        }
        if (Matches(arg, "--drive") || Matches(arg, "--image")) {
            const bool image = arg[2] == 'i';
            const char* value = OptionValue(argc, argv, i, image ? "--image" : "--drive");
            if (value == nullptr) return Fail("missing value", arg);
            if (options.driveCount == HostOptions::MaxDrives) return Fail("too many drives", value);
            if (image) {
                if (!AddDrive(options, 'C', value, value, true)) return false;
            } else {
                if (!IsDriveLetter(value[0]) || value[1] != ':' || value[2] != '=')
                    return Fail("--drive wants X:=PATH", value);
                if (!AddDrive(options, value[0], value + 3, value, false)) return false;
            }
        } else if (Matches(arg, "--cd")) {
            const char* value = OptionValue(argc, argv, i, "--cd");
            if (value == nullptr) return Fail("missing value", arg);
            if (!IsDriveLetter(value[0]) || value[1] != ':') return Fail("--cd wants X:\\DIR", value);
            options.currentDir = value;
        } else if (strcmp(arg, "--cp437") == 0) {
            options.encoding = HostOptions::Encoding::Cp437;
        } else if (strcmp(arg, "--utf8") == 0) {
            options.encoding = HostOptions::Encoding::Utf8;
        } else if (strcmp(arg, "--recursive") == 0) {
            options.recursive = true;
        } else if (strcmp(arg, "--all-stamps") == 0) {
            options.allStamps = true;
        } else if (Matches(arg, "--wait")) {
            const char* value = OptionValue(argc, argv, i, "--wait");
            if (value == nullptr) return Fail("missing value", arg);
            if (!ParseSeconds(value, options.waitMilliseconds))
                return Fail("--wait wants a number of seconds, such as 5 or 0.5", value);
        } else if (strcmp(arg, "--help") == 0) {
            options.showHelp = true;
        } else if (strcmp(arg, "--version") == 0) {
            options.showVersion = true;
        } else {
            Fail("unknown host option", arg);
            PrintHostUsage(stderr);
            return false;
        }
    }
    options.firstProgramArgument = i;
    return true;
}

bool BuildCommandTail(int argc, char** argv, int first, char* tail, uint16_t& length) {
    size_t used = 0;
    for (int i = first; i < argc; ++i) {
        if (i > first) {
            if (used == HostTailMax) return Fail("command line too long", argv[i]);
            tail[used++] = 0;  // the shell has split the arguments: blanks stay inside them
        }
        const char* arg = argv[i];
        const size_t argLength = strlen(arg);
        size_t taken = 0;
        for (size_t at = 0; at < argLength;) {
            uint32_t codePoint;
            const size_t n = DecodeUtf8(arg + at, argLength - at, codePoint);
            uint8_t byte;
            if (n == 0) return Fail("argument is not valid UTF-8", arg);
            if (!UnicodeToCp437(codePoint, byte)) return Fail("character not in code page 437", arg);
            at += n;
            if (taken == ArgumentMax) continue;  // an argument is cut to 127 characters
            if (used == HostTailMax) return Fail("command line too long", arg);
            tail[used++] = static_cast<char>(byte);
            ++taken;
        }
    }
    length = static_cast<uint16_t>(used);
    return true;
}
