/*
 * Turns the results of a check run into rows that show each stamp before and after.
 * InstallCheckRows hooks in two callbacks. ReportInside is offered a change and reports it at once
 * if it belongs to a "." or ".." of the directory last shown; TakeLine receives an entry's
 * finished line, collects the changes waiting for it and reports them under that line's path. Both
 * end in CheckRow, which compares the two states and prints only what differs. The callbacks share
 * DirectoryPath and DirectoryOpen, so a directory's line has to be taken before the changes to its
 * dots arrive.
 */
#include "inspect_rows.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>

#include "entry_stamps.h"
#include "json_text.h"
#include "list_rows.h"
#include "platform/byte_order.h"
#include "platform/dos_services.h"
#include "platform/host/console/line_writer.h"
#include "platform/host/language/messages.h"
#include "platform/host/preview/preview.h"
#include "platform/host/process/cp437.h"
#include "platform/host/process/typed_names.h"

namespace {

bool Json = false;
// The path of the last directory whose line was taken: its "." and ".." (and in UNIX mode its
// children's "..") are written after it.
std::string DirectoryPath;
// False until a directory's line has been taken, and again after a file's line, so that
// ReportInside then claims nothing.
bool DirectoryOpen = false;

// A line's name argument as the line shows it: code page 437, its tokens the names they stand for.
std::string PathText(const MessageArgument& argument) {
    std::string text;
    uint16_t length = argument.length;
    // The length can be a marker instead of a count; only then must the text end in a NUL.
    if (length == UntilNul) length = static_cast<uint16_t>(strlen(argument.text));
    char encoded[4];
    for (uint16_t at = 0; at < length;) {
        const std::string* utf8 = nullptr;
        const size_t token = argument.text[at] == '<' ? TypedToken(argument.text + at, length - at, utf8) : 0;
        if (token != 0) {
            text += *utf8;
            at = static_cast<uint16_t>(at + token);
            continue;
        }
        // One byte can become several: 0x81 is U+00FC and goes out as the two bytes C3 BC.
        text.append(encoded, EncodeUtf8(Cp437ToUnicode(static_cast<uint8_t>(argument.text[at++])), encoded));
    }
    return text;
}

void Out(const std::string& text) {
    HostWriteName(text.data(), text.size());
    DosWriteOutput("\r\n", 2);
}

using Form = StampForm;

std::string StampText(const StoredStamp& s, Form form) {
    std::string text;
    AppendStamp(text, s, form, Json);
    return text;
}

std::string Quoted(const std::string& text) {
    std::string out;
    AppendJsonString(out, text.data(), text.size());
    return out;
}

// The stamps of a host entry: its modification time as last write, its access time.
StoredStamp HostTime(const struct timespec& time, bool dateOnly) {
    StoredStamp s;
    struct tm local;
    // A time that cannot be converted stays not present and is shown like a stamp never set.
    if (localtime_r(&time.tv_sec, &local) == nullptr) return s;
    s.present = true;
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    s.year = local.tm_year + 1900;
    s.month = local.tm_mon + 1;
    s.day = local.tm_mday;
    if (!dateOnly) {
        s.hour = local.tm_hour;
        s.minute = local.tm_min;
        s.second = local.tm_sec;
    }
    return s;
}

// Both values come ready from StampText, in JSON already quoted or null. There every field starts
// with a comma, because CheckRow puts the path before it; in text "; " stands only between fields.
void AddField(std::string& row, const char* field, const std::string& has, const std::string& gets) {
    if (Json) {
        row += std::string(",\"") + field + "\":{\"has\":" + has + ",\"gets\":" + gets + "}";
        return;
    }
    row += std::string(row.empty() ? "" : "; ") + field + " " + has + " -> " + gets;
}

void CheckRow(const std::string& path, const EntryChange& change) {
    std::string fields;
    if (change.onImage) {
        const uint8_t* b = change.before;
        const uint8_t* a = change.after;
        // Time word (0x16) and date word (0x18) are compared as one run of four bytes;
        // StampFromWords wants the date first.
        if (memcmp(b + 0x16, a + 0x16, 4) != 0)
            AddField(fields, "write",
                     StampText(StampFromWords(LoadWord(b + 0x18), LoadWord(b + 0x16)), Form::Second),
                     StampText(StampFromWords(LoadWord(a + 0x18), LoadWord(a + 0x16)), Form::Second));
        // Five bytes make up the creation stamp: the 10 ms byte at 0x0D, the time at 0x0E and the
        // date at 0x10.
        if (memcmp(b + 0x0D, a + 0x0D, 5) != 0)
            AddField(
                fields, "creation",
                StampText(StampFromWords(LoadWord(b + 0x10), LoadWord(b + 0x0E), b[0x0D]), Form::Hundredth),
                StampText(StampFromWords(LoadWord(a + 0x10), LoadWord(a + 0x0E), a[0x0D]), Form::Hundredth));
        // FAT keeps only a date for the access, so the time word is passed as 0 and the form
        // leaves it out.
        if (memcmp(b + 0x12, a + 0x12, 2) != 0)
            AddField(fields, "access", StampText(StampFromWords(LoadWord(b + 0x12), 0), Form::Date),
                     StampText(StampFromWords(LoadWord(a + 0x12), 0), Form::Date));
    } else {
        const struct timespec* b = change.timesBefore;
        const struct timespec* a = change.timesAfter;
        // Index 1 is the modification time and index 0 the access time. They are compared to the
        // nanosecond, finer than the row shows them.
        if (b[1].tv_sec != a[1].tv_sec || b[1].tv_nsec != a[1].tv_nsec)
            AddField(fields, "write", StampText(HostTime(b[1], false), Form::Second),
                     StampText(HostTime(a[1], false), Form::Second));
        if (b[0].tv_sec != a[0].tv_sec || b[0].tv_nsec != a[0].tv_nsec)
            AddField(fields, "access", StampText(HostTime(b[0], true), Form::Date),
                     StampText(HostTime(a[0], true), Form::Date));
    }
    // An entry whose stamps stay equal gives no row and does not affect the exit status.
    if (fields.empty()) return;
    DosNoteFailedTarget();  // an entry that would change fails the check
    if (Json) Out("{\"path\":" + Quoted(path) + fields + "}");
    else Out(path + ": " + fields);
}

// Compares all 11 bytes of the blank-padded name, so "." does not match ".." or a longer name.
bool IsDots(const uint8_t* entry, bool twoDots) {
    return memcmp(entry, twoDots ? "..         " : ".          ", 11) == 0;
}

// A "." or ".." is written after its directory's line: reported at once, by that directory.
bool ReportInside(const EntryChange& change) {
    // Only a change on an image has a 32-byte entry whose name can be looked at.
    if (!change.onImage || !DirectoryOpen) return false;
    const bool dot = IsDots(change.after, false);
    const bool dotDot = IsDots(change.after, true);
    if (!dot && !dotDot) return false;
    std::string path = DirectoryPath;
    // The ".." may be that of a child directory: with DirectoryPath C:\A and child B the row is
    // named C:\A\B\.. and not C:\A\.. as for the directory's own.
    if (dotDot && change.hasChild) {
        char name[FoundNameMax];
        const uint16_t length = DosFoundName(change.child, name);
        path += "\\" + PathText(MessageArgument{name, length});
    }
    CheckRow(path + (dot ? "\\." : "\\.."), change);
    return true;
}

bool TakeLine(Message message, const MessageArgument* arguments) {
    const bool okay = message == Message::FileOkay || message == Message::DirectoryOkay;
    // Other messages, errors among them, are not taken.
    if (!okay) return false;
    const std::string path = PathText(arguments[0]);
    // The entry's own change came before its line.
    const EntryChange* changes = nullptr;
    const size_t count = TakeEntryChanges(changes);
    for (size_t k = 0; k < count; ++k) CheckRow(path, changes[k]);
    // Set only after the entry's own changes are reported. A file's line stores its path too, but
    // with DirectoryOpen false ReportInside does not use it.
    DirectoryOpen = message == Message::DirectoryOkay;
    DirectoryPath = path;
    ForgetFoundDirectory();
    return true;
}

}  // namespace

void InstallCheckRows(bool json) {
    // Set before the callbacks are installed, since their rows depend on it.
    Json = json;
    HostSetLineTaker(TakeLine);
    SetChangeListener(ReportInside);
}
