// Long names as Windows 9x keeps them beside the 8.3 names (VFAT): the slots before a short
// entry that hold its name in UTF-16, tied to it by a checksum of the 11-byte short name, and how
// a typed name or pattern is judged against a long name: case-insensitively, with "*" and "?".
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "dos_names.h"

constexpr size_t LongNameMax = 255;  // UTF-16 units
constexpr size_t LongNameSlotUnits = 13;
constexpr size_t LongNameMaxSlots = 20;
constexpr uint8_t LongNameFirstSlotFlag = 0x40;  // on the slot that holds the end of the name

// A long name as UTF-8, in room of its own: 255 UTF-16 units take at most 3 bytes each (a pair of
// surrogates, two units, takes 4).
constexpr size_t LongNameUtf8Max = LongNameMax * 3;
struct LongNameUtf8 {
    char text[LongNameUtf8Max];
    size_t length = 0;
};

// The checksum that every slot of a long name carries: over the 11 name bytes as stored.
uint8_t ShortNameChecksum(const uint8_t* name11);

// Gathers the slots of one long name, nearest to the short entry first (ordinal 1, 2, ...).
class LongNameReader {
public:
    explicit LongNameReader(const uint8_t* shortEntry);
    // False when the entry can carry no long name (".", "..", a label, a deleted entry).
    bool Possible() const { return possible_; }
    // Takes the next slot back from the entry. Returns true while more slots are wanted; when it
    // returns false, Name() tells whether a whole, sound name was read.
    bool Take(const uint8_t* slot);
    // The name, when the slots read so far make a sound one: ordinals 1..n in order, each with the
    // entry's checksum, the last one flagged, a terminator unless the name fills its slots, no
    // character that a long name may not hold. Otherwise false: the entry is known by its 8.3
    // name alone.
    bool Name(std::u32string& name) const;
    // The same name as UTF-8 (what a line shows).
    bool Name(LongNameUtf8& name) const;

private:
    // Hands each character of a sound name to put(c); false when there is none.
    template <typename Put>
    bool Characters(Put&& put) const;

    bool possible_ = false;
    bool failed_ = false;
    bool complete_ = false;
    uint8_t checksum_ = 0;
    unsigned slots_ = 0;
    char16_t units_[LongNameMaxSlots * LongNameSlotUnits];
};

// Reads the long name of `shortEntry` through `before(k)`, which gives the k-th slot before it
// (1 = the nearest) or nullptr where there is none; into a std::u32string or a LongNameUtf8.
template <typename Before, typename Name>
bool ReadLongName(const uint8_t* shortEntry, Before&& before, Name& name) {
    LongNameReader reader(shortEntry);
    if (!reader.Possible()) return false;
    for (unsigned k = 1; k <= LongNameMaxSlots; ++k) {
        const uint8_t* slot = before(k);
        if (slot == nullptr || !reader.Take(slot)) break;
    }
    return reader.Name(name);
}

// The character as the name comparisons see it: upper case, as far as a letter has one
// (Latin, Greek, Cyrillic, Armenian, full-width Latin).
char32_t FoldCase(char32_t c);

// Whether `name` fits `pattern` ("*" any run of characters, "?" one), case-insensitively; a
// pattern that ends in ".*" fits a name without an extension too, as "*.*" fits every name.
bool LongNameFits(const std::u32string& pattern, const std::u32string& name);

// What a search or a lookup compares an entry with: DOS's 8.3 template of the typed text and the
// text itself, which may name the entry by its long name.
struct NamePattern {
    uint8_t tmpl[ShortNameSize];
    std::u32string text;  // empty: the 8.3 name alone ("." and "..")
    bool wildcard = false;
};

// `component` as the program passed it (code page 437), and `typed`, the same as the characters
// that the user typed (see process/typed_names.h).
void MakeNamePattern(const char* component, size_t length, std::u32string typed, NamePattern& out);

// Search patterns kept for the run, so that a find-next judges names as its find-first did: the
// number a FindRecord carries (1..65535; 0 when no more could be kept).
uint16_t KeepPattern(const NamePattern& pattern);
bool KeptPattern(uint16_t id, NamePattern& pattern);

// Whether the 32-byte entry fits the pattern by its 8.3 name (DOS's rule), and whether a long
// name (empty: none) fits it.
bool ShortNameFits(const NamePattern& pattern, const uint8_t* entry);
bool FitsByLongName(const NamePattern& pattern, const std::u32string& longName);

// UTF-8 of code points, and back; false for malformed UTF-8.
std::string ToUtf8(const std::u32string& text);
bool FromUtf8(const std::string& text, std::u32string& out);
