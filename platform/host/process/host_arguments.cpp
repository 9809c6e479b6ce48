#include "host_arguments.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cp437.h"
#include "host_report.h"
#include "platform/dos_services.h"
#include "platform/dos_text.h"
#include "typed_names.h"

// KRONSET_COMMIT, written by the build (cmake/build_info.cmake).
#include <kronset_build_info.h>

namespace {

// The tail holds at most this much of one argument, as DOS's command line does: a longer form is
// a path of 8.3 names alone, which DOS refuses anyway, or no name at all.
constexpr size_t ArgumentMax = 127;
// In an argument longer than a search pattern may be, names of more characters than an 8.3 name
// holds travel as tokens.
constexpr size_t RunMax = 12;
// The run driver keeps this much of an argument (an option with its value).
constexpr size_t DriverArgumentMax = 80;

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

// How many arguments after `arg`, one of the program's own, the program takes whole whatever
// they begin with: the target after a lone switch character, or the value of an option letter
// written alone ("/f NAME"). The letters ?, H, I and U take none.
int ArgumentsTakenWhole(const char* arg) {
    if (arg[0] != '/' && arg[0] != '-') return 0;
    const char letter = DosUpper(arg[1]);
    if (letter == 0) return 1;
    if (letter == '?' || letter == 'H' || letter == 'I' || letter == 'U') return 0;
    return arg[2] == 0 ? 1 : 0;
}

void PrintHostUsage(FILE* to) {
    fputs("usage: kronset [HOST OPTIONS] [--] [PROGRAM ARGUMENTS]\n"
          "host options:\n"
          "  --drive X:=PATH  serve drive X from a FAT image, partitioned disk (PATH#N:\n"
          "                   partition N, from 1), image at a byte offset (PATH@@OFFSET,\n"
          "                   K/M/G), block device or folder (repeatable)\n"
          "  --image PATH     the same as --drive C:=PATH, for an image or a device\n"
          "                   (a folder is served with --drive X:=DIR)\n"
          "  --cd X:\\DIR      current drive and directory\n"
          "  --utf8, --cp437  output as UTF-8 with LF (default), or as the DOS bytes\n"
          "                   (code page 437, CR LF, 8.3 names)\n"
          "  --short-names    lines name entries by their 8.3 names, not their long names\n"
          "  --recursive      every target also in every subdirectory below its directory\n"
          "  --all-stamps     creation time and date and last-access date get the stamp too\n"
          "  -q, --quiet      show only the lines that report errors\n"
          "  --clamp          only stamps later than the run's stamp are set to it\n"
          "                   (with SOURCE_DATE_EPOCH: the reproducible-builds clamp)\n"
          "  --date WHEN      start from WHEN: 2024-12-24, 2024-12-24T10:20[:30][Z|+hh:mm],\n"
          "                   '2024-12-24 10:20' or @SECONDS (local time by TZ, as touch -d)\n"
          "  --reference FILE start from FILE's modification time (as touch -r)\n"
          "  -n, --dry-run    the run as it would be (same lines, same exit status),\n"
          "                   every check made, nothing written\n"
          "  --list           show each match's stamps as stored instead of stamping\n"
          "                   (with --recursive every entry below too); nothing written\n"
          "  --check          as --dry-run, but show only the entries that would change,\n"
          "                   with the stamps they have and would get; exit 1 if any\n"
          "  --json           --list and --check as JSON Lines\n"
          "  --wait SECONDS   wait at most this long for another process's lock on an\n"
          "                   image (then it is used read-only); default: as long as it takes\n"
          "  --help, --version\n"
          "host options may also follow the program's arguments; after -- none is taken\n"
          "without --drive or --image, drive C: is the current folder\n"
          "on a folder, files and directories get their modification time\n"
          "error lines go to standard error, in words with the DOS error number\n"
          "(with --cp437 all lines to standard output, as DOS shows them);\n"
          "messages follow LANGUAGE, LC_ALL, LC_MESSAGES and LANG: English in the C locale\n"
          "and without one, German where they ask for de (and with --cp437)\n"
          "program arguments: kronset /? and kronset /h\n"
          "exit status: 0 every target stamped, 1 some line reported an error,\n"
          "             255 the run ended early (command line, host options, break)\n",
          to);
}

}  // namespace

void PrintHostHelp() { PrintHostUsage(stdout); }

void PrintVersion() {
    // The commit the build was made from; a build from a tarball has none.
    const char* commit = KRONSET_COMMIT;
    fputs("kronset " KRONSET_VERSION "\n", stdout);
    if (*commit != 0) printf("built from commit %s\n", commit);
    fputs("Copyright (c) 2026 the kronset authors\n"
          "License: MIT <https://opensource.org/licenses/MIT>\n"
          "This is free software: you are free to change and redistribute it.\n"
          "There is NO WARRANTY, to the extent permitted by law.\n",
          stdout);
}

bool ParseHostOptions(int argc, char** argv, HostOptions& options) {
    // The program's arguments, in their order; they end up at the end of argv.
    std::vector<char*> program;
    bool hostOptionsEnded = false;
    int takenWhole = 0;
    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        // -q and -n are the short host options ("-Q" and "-N" are no option letters of the program).
        if (!hostOptionsEnded && takenWhole == 0 && (strcmp(arg, "-q") == 0 || strcmp(arg, "-n") == 0)) {
            (arg[1] == 'q' ? options.quiet : options.dryRun) = true;
            continue;
        }
        if (hostOptionsEnded || takenWhole > 0 || arg[0] != '-' || arg[1] != '-') {
            if (takenWhole > 0) {
                --takenWhole;
            } else if (!hostOptionsEnded) {
                takenWhole = ArgumentsTakenWhole(arg);
            }
            program.push_back(arg);
            continue;
        }
        if (strcmp(arg, "--") == 0) {
            hostOptionsEnded = true;
        } else if (Matches(arg, "--drive") || Matches(arg, "--image")) {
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
        } else if (Matches(arg, "--date") || Matches(arg, "--reference")) {
            const bool date = arg[2] == 'd';
            const char* value = OptionValue(argc, argv, i, date ? "--date" : "--reference");
            if (value == nullptr) return Fail("missing value", arg);
            (date ? options.date : options.reference) = value;
            if (options.date != nullptr && options.reference != nullptr)
                return Fail("--date and --reference exclude each other", value);
        } else if (strcmp(arg, "--cp437") == 0) {
            options.encoding = HostOptions::Encoding::Cp437;
        } else if (strcmp(arg, "--utf8") == 0) {
            options.encoding = HostOptions::Encoding::Utf8;
        } else if (strcmp(arg, "--recursive") == 0) {
            options.recursive = true;
        } else if (strcmp(arg, "--all-stamps") == 0) {
            options.allStamps = true;
        } else if (strcmp(arg, "--quiet") == 0) {
            options.quiet = true;
        } else if (strcmp(arg, "--short-names") == 0) {
            options.shortNames = true;
        } else if (strcmp(arg, "--clamp") == 0) {
            options.clamp = true;
        } else if (Matches(arg, "--wait")) {
            const char* value = OptionValue(argc, argv, i, "--wait");
            if (value == nullptr) return Fail("missing value", arg);
            if (!ParseSeconds(value, options.waitMilliseconds))
                return Fail("--wait wants a number of seconds, such as 5 or 0.5", value);
        } else if (strcmp(arg, "--dry-run") == 0) {
            options.dryRun = true;
        } else if (strcmp(arg, "--list") == 0) {
            options.list = true;
        } else if (strcmp(arg, "--check") == 0) {
            options.check = true;
        } else if (strcmp(arg, "--json") == 0) {
            options.json = true;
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
    if (options.list && options.check) return Fail("--list and --check exclude each other", "--check");
    if (options.json && !options.list && !options.check)
        return Fail("--json goes with --list or --check", "--json");
    options.firstProgramArgument = argc - static_cast<int>(program.size());
    for (size_t k = 0; k < program.size(); ++k)
        argv[options.firstProgramArgument + static_cast<int>(k)] = program[k];
    return true;
}

namespace {

// Where a token ends: the characters by which the program splits and judges an argument.
bool IsTailBreak(uint32_t c) { return c == '\\' || c == '/' || c == ':' || c == '*' || c == '?'; }

// A control character would split the argument in the tail (every byte below 20h separates).
bool IsControl(uint32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// A run of typed characters between breaks, and how the tail carries it.
struct TypedRun {
    size_t begin, end;
    bool token;         // it travels as a token
    bool needed;        // the tail cannot carry it as it is
    std::string bytes;  // else its code page 437 bytes
};

// The runs of chars[from..) with the breaks between them.
void SplitRuns(const std::vector<uint32_t>& chars, size_t from, std::vector<TypedRun>& runs) {
    for (size_t i = from; i < chars.size();) {
        if (IsTailBreak(chars[i])) {
            ++i;
            continue;
        }
        TypedRun run{i, i, false, false, std::string()};
        for (; run.end < chars.size() && !IsTailBreak(chars[run.end]); ++run.end) {
            uint8_t byte;
            const uint32_t c = chars[run.end];
            if (c == '<' || IsControl(c) || !UnicodeToCp437(c, byte)) run.token = run.needed = true;
            else run.bytes += static_cast<char>(byte);
        }
        i = run.end;
        runs.push_back(run);
    }
}

// Whether a run could be a DOS name as typed: at most 8 characters, then at most one "." and 3
// more, none of the characters an 8.3 name cannot hold (a blank among them, as DOS's command
// line cannot carry one). Any other run is a long name, however short ("My Dir", "a.json").
bool CouldBeShortName(const std::vector<uint32_t>& chars, const TypedRun& run) {
    const size_t length = run.end - run.begin;
    if (length <= 2 && chars[run.begin] == '.' && chars[run.end - 1] == '.') return true;  // "." and ".."
    size_t dot = run.end;
    for (size_t k = run.begin; k < run.end; ++k) {
        const uint32_t c = chars[k];
        if (c == '.') {
            if (dot != run.end) return false;
            dot = k;
        } else if (c == ' ' || c == '+' || c == ',' || c == ';' || c == '=' || c == '[' || c == ']' || c == '"' ||
                   c == '<' || c == '>' || c == '|' || IsControl(c)) {
            return false;
        }
    }
    return dot - run.begin <= 8 && (dot == run.end || run.end - dot - 1 <= 3);
}

// The tail's length of the characters from `from` on: breaks, bytes, and a token's few digits.
size_t FormLength(const std::vector<uint32_t>& chars, size_t from, const std::vector<TypedRun>& runs) {
    size_t length = chars.size() - from;
    for (const TypedRun& run : runs)
        if (run.token) length = length - (run.end - run.begin) + 8;  // "<NNNNNN>" at most, as a bound
    return length;
}

// Appends the form of chars[from..to) (whole runs) to `out`: each run's bytes or its token.
void AppendForm(const std::vector<uint32_t>& chars, size_t from, size_t to, const std::vector<TypedRun>& runs,
                std::string& out) {
    size_t i = from;
    for (const TypedRun& run : runs) {
        if (run.begin < from || run.end > to) continue;
        for (; i < run.begin; ++i) out += static_cast<char>(chars[i]);
        if (run.token) {
            std::string utf8;
            char encoded[4];
            for (size_t k = run.begin; k < run.end; ++k) utf8.append(encoded, EncodeUtf8(chars[k], encoded));
            out += TypedNameToken(utf8);
        } else {
            out += run.bytes;
        }
        i = run.end;
    }
    for (; i < to; ++i) out += static_cast<char>(chars[i]);
}

}  // namespace

bool TypedArgumentForm(const char* arg, std::string& out, bool walked) {
    std::vector<uint32_t> chars;
    const size_t argLength = strlen(arg);
    for (size_t at = 0; at < argLength;) {
        uint32_t c;
        const size_t n = DecodeUtf8(arg + at, argLength - at, c);
        if (n == 0) return false;
        chars.push_back(c);
        at += n;
    }
    size_t i = 0;
    if (!chars.empty() && (chars[0] == '/' || chars[0] == '-')) {
        i = 1;
        if (chars.size() > 1 && chars[1] < 0x80 && !IsControl(chars[1]))
            i = (chars.size() > 2 && (chars[2] == ':' || chars[2] == '=')) ? 3 : 2;
        for (size_t k = 0; k < i; ++k) out += static_cast<char>(chars[k]);
    }
    std::vector<TypedRun> runs;
    SplitRuns(chars, i, runs);
    // A path that holds a long name is typed whole, however long: its long runs travel as tokens,
    // the longest first, until the argument fits the program's limits (a search pattern after the
    // option's letter, the driver's copy with it). A path of 8.3 names alone keeps DOS's limit.
    const size_t fits = std::min<size_t>(SearchPatternMax, DriverArgumentMax - i);
    if (walked) {
        // A recursive run puts the 8.3 names of the directories below after the typed directory
        // part: its long directory names travel as tokens, so that the paths stay short.
        for (TypedRun& run : runs) {
            const bool directory =
                run.end < chars.size() && (chars[run.end] == '\\' || chars[run.end] == '/');
            if (directory && run.end - run.begin > RunMax) run.token = true;
        }
    }
    if (chars.size() - i > fits) {
        bool longName = false;
        for (TypedRun& run : runs) {
            if (run.end - run.begin > RunMax) run.token = longName = true;
            longName = longName || run.token || !CouldBeShortName(chars, run);
        }
        while (longName && FormLength(chars, i, runs) > fits) {
            TypedRun* longest = nullptr;
            for (TypedRun& run : runs)
                if (!run.token && (longest == nullptr || run.end - run.begin > longest->end - longest->begin))
                    longest = &run;
            if (longest == nullptr || longest->end - longest->begin <= 3) break;  // no token is shorter
            longest->token = true;
        }
    }
    // Too deep still: the directories before the last component travel as one token, which the
    // path walks descend through one directory at a time.
    size_t deepBegin = 0, deepEnd = 0;
    if (chars.size() - i > fits && FormLength(chars, i, runs) > fits) {
        bool longName = false;
        for (const TypedRun& run : runs) longName = longName || run.token || !CouldBeShortName(chars, run);
        for (const TypedRun& run : runs) {
            const bool directory =
                run.end < chars.size() && (chars[run.end] == '\\' || chars[run.end] == '/');
            if (!directory || !longName) continue;
            if (deepEnd == 0) deepBegin = run.begin;
            deepEnd = run.end;
        }
    }
    if (deepEnd == 0) {
        AppendForm(chars, i, chars.size(), runs, out);
        return true;
    }
    // The last component's short runs go as typed again: a pattern's "." must stay in the tail,
    // where the search splits name from extension.
    for (TypedRun& run : runs)
        if (run.begin > deepEnd) run.token = run.needed || run.end - run.begin > RunMax;
    std::string typed, walk;
    char encoded[4];
    for (size_t k = deepBegin; k < deepEnd; ++k) typed.append(encoded, EncodeUtf8(chars[k], encoded));
    AppendForm(chars, deepBegin, deepEnd, runs, walk);
    walk += '\\';  // every component of the walk is a directory
    AppendForm(chars, i, deepBegin, runs, out);
    out += TypedPathToken(typed, walk);
    AppendForm(chars, deepEnd, chars.size(), runs, out);
    return true;
}

bool BuildCommandTail(int argc, char** argv, int first, bool walked, std::vector<char>& tail) {
    tail.clear();
    for (int i = first; i < argc; ++i) {
        const char* arg = argv[i];
        if (*arg == 0) continue;  // an empty argument is none (so a part of the tail holds one)
        std::string form;
        if (!TypedArgumentForm(arg, form, walked)) return Fail("argument is not valid UTF-8", arg);
        if (form.size() > ArgumentMax) form.resize(ArgumentMax);  // an argument is cut to 127 characters
        if (!tail.empty()) tail.push_back(0);  // the shell has split the arguments: blanks stay inside them
        tail.insert(tail.end(), form.begin(), form.end());
    }
    return true;
}
