/*
 * Formats stamps and list rows in memory. The small helpers write ASCII at a pointer and return
 * the new end, so calls chain through one stack buffer that is then appended to the caller's
 * string; none of them checks for room, so the buffer must suit what is written. Names and paths
 * have no fixed length and go straight into the string. Stamp does the formatting for both the
 * table and JSON, and AppendListHeading and AppendListRow use the same column widths, which keeps
 * titles above their values.
 */
#include "list_rows.h"

#include <stdio.h>
#include <string.h>

#include "json_text.h"

namespace {

// Columns of the table: the stamps with their mark, then the size, "." and "..", the 8.3 name.
constexpr size_t WriteColumn = 21, CreationColumn = 24, AccessColumn = 12, SizeColumn = 10, NameColumn = 14;

// Collects the digits lowest first, then copies them out in reverse. `width` is a minimum filled
// with zeros: 7 with width 2 gives "07", while 123 keeps its three digits. Zero still gives one
// digit.
char* Digits(char* p, unsigned value, int width) {
    char text[12];
    int n = 0;
    do {
        text[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 || n < width);
    while (n > 0) *p++ = text[--n];
    return p;
}

char* Two(char* p, int value) {
    const unsigned v = static_cast<unsigned>(value);
    // Larger values would give characters that are no digits below; a negative one has become a
    // huge unsigned number and comes here too.
    if (v > 99) return Digits(p, v, 2);
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
    return p + 2;
}

// The stamp at `p` (room for 32 bytes); returns its end.
char* Stamp(char* p, const StoredStamp& s, StampForm form, bool json) {
    if (!s.present) {
        if (json) {
            memcpy(p, "null", 4);
            return p + 4;
        }
        *p = '-';
        return p + 1;
    }
    if (json) *p++ = '"';
    const unsigned year = static_cast<unsigned>(s.year);
    // The usual year is written as two pairs, 2024 as 20 and 24. Others take the slower way with
    // at least four digits: 980 becomes "0980".
    if (year >= 1000 && year <= 9999) {
        p = Two(p, static_cast<int>(year / 100));
        p = Two(p, static_cast<int>(year % 100));
    } else {
        p = Digits(p, year, 4);
    }
    *p++ = '-';
    p = Two(p, s.month);
    *p++ = '-';
    p = Two(p, s.day);
    if (form != StampForm::Date) {
        *p++ = json ? 'T' : ' ';
        p = Two(p, s.hour);
        *p++ = ':';
        p = Two(p, s.minute);
        *p++ = ':';
        p = Two(p, s.second);
    }
    if (form == StampForm::Hundredth) {
        *p++ = '.';
        p = Two(p, s.hundredths);
    }
    // JSON has no mark for impossible stamps, so it returns before the check.
    if (json) {
        *p++ = '"';
        return p;
    }
    // A date form is judged by its date alone, as its time is not shown. The columns leave room
    // for the mark and one blank: 19 + 2 = 21 for a write stamp, 22 + 2 = 24 for a creation, 10 +
    // 2 = 12 for an access date.
    const bool real = form == StampForm::Date ? IsRealDate(s) : IsRealTime(s);
    if (!real) *p++ = '!';
    return p;
}

size_t Width(const std::string& text, size_t from) {
    size_t width = 0;
    // Counts every byte but UTF-8 continuation bytes (10xxxxxx), so a two-byte letter such as C3
    // BC counts as one character.
    for (size_t k = from; k < text.size(); ++k) width += (static_cast<unsigned char>(text[k]) & 0xC0) != 0x80;
    return width;
}

// Pads what was appended since `from` with blanks to `width` characters.
void PadFrom(std::string& out, size_t from, size_t width) {
    const size_t has = Width(out, from);
    // Text that already fills the column is left whole and gets no blank.
    if (has < width) out.append(width - has, ' ');
}

// A column of ASCII at `p`, padded with blanks to `width`.
char* Column(char* start, char* end, size_t width) {
    while (static_cast<size_t>(end - start) < width) *end++ = ' ';
    return end;
}

}  // namespace

void AppendStamp(std::string& out, const StoredStamp& stamp, StampForm form, bool json) {
    char text[40];
    out.append(text, static_cast<size_t>(Stamp(text, stamp, form, json) - text));
}

void AppendListHeading(std::string& out) {
    const auto column = [&out](const char* title, size_t width) {
        const size_t from = out.size();
        out += title;
        PadFrom(out, from, width);
    };
    column("WRITE", WriteColumn);
    column("CREATION", CreationColumn);
    column("ACCESS", AccessColumn);
    // SIZE is aligned to the right like the numbers below it: six blanks and four letters make
    // ten. The two blanks after it match those in each row.
    out.append(SizeColumn - 4, ' ');
    out += "SIZE  ";
    column(".", WriteColumn);
    column("..", WriteColumn);
    column("SHORT NAME", NameColumn);
    out += "PATH\n";
}

void AppendListRow(std::string& out, const std::string& path, const FoundEntry& e, bool json) {
    const bool directory = e.type == FoundEntry::Type::Directory;
    // Holds only the parts of bounded length. The longest, a directory in JSON, takes 192
    // characters with four-digit years and two-digit fields; a new field must be added to that
    // sum.
    char line[256];
    char* p = line;
    if (json) {
        // Indexed by FoundEntry::Type, so the order must follow that enum.
        static const char* const types[] = {"file", "directory", "label"};
        out += "{\"path\":";
        AppendJsonString(out, path.data(), path.size());
        out += ",\"name\":";
        AppendJsonString(out, e.name.data(), e.name.size());
        out += ",\"short_name\":";
        AppendJsonString(out, e.shortName.data(), e.shortName.size());
        p += sprintf(p, ",\"type\":\"%s\",\"size\":", types[static_cast<int>(e.type)]);
        // Only files have a size; the key stays for the others, with null.
        if (e.type == FoundEntry::Type::File) p = Digits(p, e.size, 1);
        else p = static_cast<char*>(memcpy(p, "null", 4)) + 4;
        memcpy(p, ",\"write\":", 9);
        p = Stamp(p + 9, e.write, StampForm::Second, true);
        memcpy(p, ",\"creation\":", 12);
        p = Stamp(p + 12, e.creation, StampForm::Hundredth, true);
        memcpy(p, ",\"access\":", 10);
        p = Stamp(p + 10, e.access, StampForm::Date, true);
        // These two keys appear for directories only, while the table fills both columns with "-"
        // for other types.
        if (directory) {
            memcpy(p, ",\"dot_write\":", 13);
            p = Stamp(p + 13, e.dotWrite, StampForm::Second, true);
            memcpy(p, ",\"dotdot_write\":", 16);
            p = Stamp(p + 16, e.dotDotWrite, StampForm::Second, true);
        }
        *p++ = '}';
        *p++ = '\n';
        // The path and names are already in `out`; this completes the same object.
        out.append(line, static_cast<size_t>(p - line));
        return;
    }
    p = Column(p, Stamp(p, e.write, StampForm::Second, false), WriteColumn);
    // Keeps the column's start, from which Column measures the padding.
    char* at = p;
    p = Column(at, Stamp(at, e.creation, StampForm::Hundredth, false), CreationColumn);
    at = p;
    p = Column(at, Stamp(at, e.access, StampForm::Date, false), AccessColumn);
    char size[16];
    char* sizeEnd = size;
    if (e.type == FoundEntry::Type::File) sizeEnd = Digits(size, e.size, 1);
    else
        sizeEnd = static_cast<char*>(memcpy(size, directory ? "<DIR>" : "<LABEL>", directory ? 5 : 7)) +
                  (directory ? 5 : 7);
    const size_t sizeLength = static_cast<size_t>(sizeEnd - size);
    // Pads on the left: 12345 gets five blanks, and the largest 32-bit size, 4294967295, fills all
    // ten places.
    for (size_t k = sizeLength; k < SizeColumn; ++k) *p++ = ' ';
    memcpy(p, size, sizeLength);
    p += sizeLength;
    *p++ = ' ';
    *p++ = ' ';
    at = p;
    p = Column(at, directory ? Stamp(at, e.dotWrite, StampForm::Second, false) : (*at = '-', at + 1),
               WriteColumn);
    at = p;
    p = Column(at, directory ? Stamp(at, e.dotDotWrite, StampForm::Second, false) : (*at = '-', at + 1),
               WriteColumn);
    out.append(line, static_cast<size_t>(p - line));
    // The short name may hold letters of several bytes, so it is padded by characters in `out` and
    // not by Column, which counts bytes. The path comes last and needs no padding.
    const size_t name = out.size();
    out += e.shortName;
    PadFrom(out, name, NameColumn);
    out += path;
    out += '\n';
}
