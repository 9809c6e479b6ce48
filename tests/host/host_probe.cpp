// A thin command-line window on the Linux backend's drive services, for the python tests that
// compare what the services report with what an image holds. One JSON object per output line.
//
//   host_probe [--drive X:=PATH]... [--image PATH] [--cd X:\DIR] COMMAND ARGS...
//     find PATTERN [MASK]           every match of a search, then its end: {"error": N}
//     interleave PATTERN PATTERN    two searches stepped in turn
//     dpb DRIVE | extdpb DRIVE      a parameter block (DRIVE: 0 = current, 1 = A)
//     read FORM DRIVE SECTOR        FORM classic | packet | ext; DRIVE as the service takes it
//     write FORM DRIVE SECTOR HEX   writes one sector: HEX is its 512 bytes
//     stamp PATH TIME DATE          open, set time, close
//     lock DRIVE SECONDS            holds the volume lock for a while
//   host_probe [HOST OPTIONS] LETTER ARGS... [LETTER ARGS...]...
//     the probes' command language (tests/support/probe_language.h), as DOSPROBE.COM speaks it:
//     text lines in code page 437, not JSON
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "platform/dos_services.h"
#include "platform/host/console/line_writer.h"
#include "platform/host/drives/drive_setup.h"
#include "tests/support/probe_language.h"

namespace {

std::string Hex(const uint8_t* bytes, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

void PrintRecord(const FindRecord& r) {
    printf("{\"error\": 0, \"record\": \"%s\", \"drive\": %u, \"index\": %u, \"cluster\": %u, "
           "\"attr\": %u, \"stamp\": %u, \"size\": %u, \"name\": \"%s\"}\n",
           Hex(r.bytes, FindRecord::Size).c_str(), r.searchDrive(), r.entryIndex(), r.dirCluster32(),
           r.attr(), r.stamp(), r.size(),
           Hex(reinterpret_cast<const uint8_t*>(r.nameChars()), r.nameLength()).c_str());
}

int Find(const char* pattern, uint8_t mask) {
    FindRecord record;
    memset(&record, 0xAA, sizeof record);
    DosFindFirst(pattern, mask, record);
    while (LastError == 0) {
        PrintRecord(record);
        DosFindNext(record);
    }
    printf("{\"error\": %u}\n", LastError);
    return 0;
}

int Interleave(const char* first, const char* second) {
    FindRecord a, b;
    DosFindFirst(first, AttrAllEntries, a);
    uint16_t errorA = LastError;
    DosFindFirst(second, AttrAllEntries, b);
    uint16_t errorB = LastError;
    while (errorA == 0 || errorB == 0) {
        if (errorA == 0) {
            printf("{\"search\": 1, \"name\": \"%s\", \"index\": %u}\n",
                   Hex(reinterpret_cast<const uint8_t*>(a.nameChars()), a.nameLength()).c_str(),
                   a.entryIndex());
            DosFindNext(a);
            errorA = LastError;
        }
        if (errorB == 0) {
            printf("{\"search\": 2, \"name\": \"%s\", \"index\": %u}\n",
                   Hex(reinterpret_cast<const uint8_t*>(b.nameChars()), b.nameLength()).c_str(),
                   b.entryIndex());
            DosFindNext(b);
            errorB = LastError;
        }
    }
    return 0;
}

bool ParseHex(const char* text, uint8_t* out, size_t length) {
    if (strlen(text) != length * 2) return false;
    for (size_t i = 0; i < length; ++i) {
        char pair[3] = {text[2 * i], text[2 * i + 1], 0};
        out[i] = static_cast<uint8_t>(strtoul(pair, nullptr, 16));
    }
    return true;
}

int Transfer(bool write, const char* form, uint8_t drive, uint32_t sector, const char* hex) {
    static uint8_t buffer[512];
    if (write && !ParseHex(hex, buffer, sizeof buffer)) return 2;
    uint8_t packet[10];
    StoreDword(packet, sector);
    StoreWord(packet + 4, 1);
    StoreDword(packet + 6, DosFarAddress(buffer));
    uint16_t ax = 0;
    bool ok;
    if (strcmp(form, "classic") == 0) {
        ok = write ? DosAbsWrite(drive, 1, static_cast<uint16_t>(sector), buffer, ax)
                   : DosAbsRead(drive, 1, static_cast<uint16_t>(sector), buffer, ax);
    } else if (strcmp(form, "packet") == 0) {
        ok = write ? DosAbsWrite(drive, AbsPacketForm, 0, packet, ax)
                   : DosAbsRead(drive, AbsPacketForm, 0, packet, ax);
    } else {
        ok = DosExtAbsReadWrite(drive, write ? 0x4001 : 0x0000, packet, ax);
    }
    printf("{\"ok\": %s, \"ax\": %u, \"data\": \"%s\"}\n", ok ? "true" : "false", ok ? 0 : ax,
           ok && !write ? Hex(buffer, sizeof buffer).c_str() : "");
    return 0;
}

// The words from argv[first] on, joined by blanks into the tail the language is read from.
int SpeakProbeLanguage(int argc, char** argv, int first) {
    HostSetEncoding(HostOptions::Encoding::Cp437);  // the language's lines are code page 437, CR LF
    static std::string tail;
    for (int k = first; k < argc; ++k) tail += std::string(k > first ? " " : "") + argv[k];
    ProbeInput input = {};
    input.tail.text = tail.c_str();
    input.tail.length = static_cast<uint16_t>(tail.size());
    input.count = CountArguments(input.tail);
    while (input.index < input.count) {
        const char command = NextProbeWord(input)[0];
        if (!RunProbeCommand(command, input)) { DosWriteOutput("?\r\n", 3); }
    }
    DosExit(0);
}

}  // namespace

int main(int argc, char** argv) {
    static HostOptions options;
    int i = 1;
    for (; i + 1 < argc && strncmp(argv[i], "--", 2) == 0; i += 2) {
        if (strcmp(argv[i], "--drive") == 0 && strlen(argv[i + 1]) > 3 && argv[i + 1][1] == ':' &&
            argv[i + 1][2] == '=') {
            options.drives[options.driveCount++] = {argv[i + 1][0], argv[i + 1] + 3};
        } else if (strcmp(argv[i], "--image") == 0) {
            options.drives[options.driveCount++] = {'C', argv[i + 1]};
        } else if (strcmp(argv[i], "--cd") == 0) {
            options.currentDir = argv[i + 1];
        } else {
            fprintf(stderr, "host_probe: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (!ConfigureDrives(options)) return 255;
    if (i >= argc) return 2;
    const std::string command = argv[i];
    if (command.size() == 1) return SpeakProbeLanguage(argc, argv, i);
    char** a = argv + i + 1;
    const int n = argc - i - 1;
    if (command == "find" && n >= 1)
        return Find(a[0], n >= 2 ? static_cast<uint8_t>(strtoul(a[1], nullptr, 0)) : AttrAllEntries);
    if (command == "interleave" && n == 2) return Interleave(a[0], a[1]);
    if (command == "dpb" && n == 1) {
        uint8_t block[DpbSize];
        const uint8_t al = DosGetDpb(static_cast<uint8_t>(atoi(a[0])), block);
        printf("{\"al\": %u, \"block\": \"%s\"}\n", al, al == 0 ? Hex(block, DpbSize).c_str() : "");
        return 0;
    }
    if (command == "extdpb" && n == 1) {
        uint8_t buffer[ExtDpbBufferSize];
        StoreWord(buffer, 61);
        const bool ok = DosGetExtDpb(static_cast<uint8_t>(atoi(a[0])), buffer, sizeof buffer);
        printf("{\"ok\": %s, \"buffer\": \"%s\"}\n", ok ? "true" : "false",
               ok ? Hex(buffer, sizeof buffer).c_str() : "");
        return 0;
    }
    if ((command == "read" && n == 3) || (command == "write" && n == 4)) {
        return Transfer(command == "write", a[0], static_cast<uint8_t>(atoi(a[1])),
                        static_cast<uint32_t>(strtoul(a[2], nullptr, 0)), n == 4 ? a[3] : nullptr);
    }
    if (command == "stamp" && n == 3) {
        uint16_t handle = 0;
        const bool opened = DosOpenFile(a[0], OpenReadCompatible, handle);
        bool set = false, closed = false;
        if (opened) {
            set = DosSetFileTime(handle, static_cast<uint16_t>(strtoul(a[1], nullptr, 0)),
                                 static_cast<uint16_t>(strtoul(a[2], nullptr, 0)));
            closed = DosCloseFile(handle);
        }
        printf("{\"open\": %s, \"set\": %s, \"close\": %s, \"error\": %u}\n", opened ? "true" : "false",
               set ? "true" : "false", closed ? "true" : "false", LastError);
        return 0;
    }
    if (command == "lock" && n == 2) {
        DosLockVolume(static_cast<uint8_t>(atoi(a[0])), 1, 1);
        printf("{\"locked\": true}\n");
        fflush(stdout);
        usleep(static_cast<useconds_t>(atof(a[1]) * 1e6));
        DosUnlockVolume(static_cast<uint8_t>(atoi(a[0])));
        printf("{\"unlocked\": true}\n");
        return 0;
    }
    fprintf(stderr, "host_probe: bad command\n");
    return 2;
}
