// The Linux front end's own options, taken from anywhere on the command line before any work.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct DriveMapping {
    char letter;             // 'A'..'Z'
    const char* path;        // image file, partitioned disk (PATH#N), block device or folder
    bool imageOnly = false;  // from --image: an image or a device, never a folder
};

struct HostOptions {
    static constexpr size_t MaxDrives = 26;
    DriveMapping drives[MaxDrives];
    size_t driveCount = 0;
    const char* currentDir = nullptr;                               // "X:\DIR" from --cd, or nullptr
    enum class Encoding { Cp437, Utf8 } encoding = Encoding::Utf8;  // --cp437, --utf8
    bool recursive = false;           // --recursive: targets apply in every subdirectory too
    bool allStamps = false;           // --all-stamps: creation and access stamps as well
    bool quiet = false;               // -q, --quiet: only the lines that report errors
    bool shortNames = false;          // --short-names: lines show 8.3 names, not long names
    bool clamp = false;               // --clamp: only stamps later than the run's are set to it
    const char* date = nullptr;       // --date WHEN: the time the run starts from, or nullptr
    const char* reference = nullptr;  // --reference FILE: that file's modification time
    int64_t waitMilliseconds = -1;    // --wait SECONDS: the longest wait for another's lock; -1: no bound
    bool dryRun = false;              // -n, --dry-run: the run as it would be, nothing written
    bool list = false;                // --list: each match's stamps as stored, nothing written
    bool check = false;               // --check: the entries the run would change; exit 1 if any
    bool json = false;                // --json: --list and --check as JSON Lines
    bool showHelp = false;            // --help: the summary of the host options, then exit 0
    bool showVersion = false;         // --version: the version, then exit 0
    int firstProgramArgument = 1;     // argv index of the first argument of the program itself; the
                                      // program's arguments stand from there to the end of argv
};
