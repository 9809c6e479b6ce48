#include "long_names.h"

#include <string.h>

#include <map>
#include <utility>
#include <vector>

#include "platform/dos_records.h"

namespace {

// Where the 13 UTF-16 units of a slot lie: 5 at 01h, 6 at 0Eh, 2 at 1Ch.
constexpr uint8_t UnitOffsets[LongNameSlotUnits] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
constexpr size_t SlotChecksumOffset = 13;
constexpr uint8_t OrdinalMask = 0x1F;

bool IsLongNameSlot(const uint8_t* slot) {
    return slot[0] != DirEntry::EndMark && slot[0] != DirEntry::DeletedMark &&
           (slot[DirEntry::AttrOffset] & AttrAllEntries) == AttrLongName;
}

// Characters no long name may hold: they separate paths, are wildcards or are refused by every
// system that writes long names (control characters and " * / : < > ? \ |).
bool IsForbidden(char32_t c) {
    constexpr uint64_t Below64 = 0xFFFFFFFFull | 1ull << '"' | 1ull << '*' | 1ull << '/' | 1ull << ':' |
                                 1ull << '<' | 1ull << '>' | 1ull << '?';
    constexpr uint64_t From64 = 1ull << ('\\' - 64) | 1ull << ('|' - 64);
    if (c < 64) return (Below64 >> c) & 1;
    return c < 128 && ((From64 >> (c - 64)) & 1);
}

bool Fits(const char32_t* p, size_t pn, const char32_t* n, size_t nn) {
    size_t pi = 0, ni = 0;
    size_t starP = static_cast<size_t>(-1), starN = 0;
    while (ni < nn) {
        if (pi < pn && (p[pi] == '?' || p[pi] == n[ni])) {
            ++pi, ++ni;
        } else if (pi < pn && p[pi] == '*') {
            starP = pi++;
            starN = ni;
        } else if (starP != static_cast<size_t>(-1)) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < pn && p[pi] == '*') ++pi;
    return pi == pn;
}

// A code point as UTF-8 at `out` (room for 4 bytes); the number of bytes.
size_t Utf8Of(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

std::u32string Folded(const std::u32string& text) {
    std::u32string out(text);
    for (char32_t& c : out) c = FoldCase(c);
    return out;
}

}  // namespace

uint8_t ShortNameChecksum(const uint8_t* name11) {
    uint8_t sum = 0;
    for (size_t i = 0; i < ShortNameSize; ++i)
        sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
    return sum;
}

LongNameReader::LongNameReader(const uint8_t* entry) {
    const uint8_t attr = entry[DirEntry::AttrOffset];
    possible_ = entry[0] != DirEntry::EndMark && entry[0] != DirEntry::DeletedMark && entry[0] != '.' &&
                (attr & AttrAllEntries) != AttrLongName && !(attr & AttrVolumeLabel);
    checksum_ = ShortNameChecksum(entry);
}

bool LongNameReader::Take(const uint8_t* slot) {
    if (failed_ || complete_) return false;
    const uint8_t ordinal = slot[0] & OrdinalMask;
    if (!IsLongNameSlot(slot) || (slot[0] & ~(OrdinalMask | LongNameFirstSlotFlag)) != 0 ||
        ordinal != slots_ + 1 || slot[SlotChecksumOffset] != checksum_) {
        failed_ = true;
        return false;
    }
    for (size_t i = 0; i < LongNameSlotUnits; ++i) {
        const uint8_t* at = slot + UnitOffsets[i];
        units_[slots_ * LongNameSlotUnits + i] = static_cast<char16_t>(at[0] | (at[1] << 8));
    }
    ++slots_;
    complete_ = (slot[0] & LongNameFirstSlotFlag) != 0;
    return !complete_;
}

template <typename Put>
bool LongNameReader::Characters(Put&& put) const {
    if (!possible_ || failed_ || !complete_) return false;
    const size_t total = slots_ * LongNameSlotUnits;
    size_t i = 0;
    while (i < total && units_[i] != 0) {
        char32_t c = units_[i++];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i == total || units_[i] < 0xDC00 || units_[i] > 0xDFFF) return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (units_[i++] - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        if (i > LongNameMax || IsForbidden(c) || c == 0xFFFF) return false;
        put(c);
    }
    // The terminator and the padding after it lie in the last slot: a name that ends in an
    // earlier one, or a slot of padding without a terminator, is damage.
    const size_t length = i;
    if (length == 0 || length <= total - LongNameSlotUnits) return false;
    return !(units_[0] == '.' && (length == 1 || (length == 2 && units_[1] == '.')));
}

bool LongNameReader::Name(std::u32string& name) const {
    name.clear();
    std::u32string read;
    if (!Characters([&](char32_t c) { read.push_back(c); })) return false;
    name = read;
    return true;
}

bool LongNameReader::Name(LongNameUtf8& name) const {
    size_t length = 0;
    const bool sound = Characters([&](char32_t c) { length += Utf8Of(c, name.text + length); });
    name.length = sound ? length : 0;
    return sound;
}

char32_t FoldCase(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        return c & ~char32_t(1);
    }
    if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? 0x3A3 : c - 0x20;
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) return c & ~char32_t(1);
    if (c >= 0x561 && c <= 0x586) return c - 0x30;
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
    return c;
}

bool LongNameFits(const std::u32string& pattern, const std::u32string& name) {
    const std::u32string p = Folded(pattern);
    const std::u32string n = Folded(name);
    if (Fits(p.data(), p.size(), n.data(), n.size())) return true;
    const size_t pn = p.size();
    return pn >= 2 && p[pn - 2] == '.' && p[pn - 1] == '*' && Fits(p.data(), pn - 2, n.data(), n.size());
}

void MakeNamePattern(const char* component, size_t length, std::u32string typed, NamePattern& out) {
    MakeTemplate(component, length, out.tmpl);
    out.wildcard = false;
    for (char32_t c : typed)
        if (c == '*' || c == '?') out.wildcard = true;
    const bool dots = typed == U"." || typed == U"..";
    if (dots) out.text.clear();
    else out.text = std::move(typed);
}

bool ShortNameFits(const NamePattern& pattern, const uint8_t* entry) {
    uint8_t name[ShortNameSize];
    EntryName(entry, name);
    return MatchesTemplate(pattern.tmpl, name);
}

bool FitsByLongName(const NamePattern& pattern, const std::u32string& longName) {
    return !pattern.text.empty() && !longName.empty() && LongNameFits(pattern.text, longName);
}

std::string ToUtf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        char encoded[4];
        out.append(encoded, Utf8Of(c, encoded));
    }
    return out;
}

bool FromUtf8(const std::string& text, std::u32string& out) {
    out.clear();
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const uint8_t b = s[i];
        size_t need;
        char32_t c, min;
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            need = 2, min = 0x80, c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            need = 3, min = 0x800, c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            need = 4, min = 0x10000, c = b & 0x07;
        } else {
            return false;
        }
        if (i + need > n) return false;
        for (size_t k = 1; k < need; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        out.push_back(c);
        i += need;
    }
    return true;
}

namespace {

std::vector<NamePattern> KeptPatterns;
std::map<std::string, uint16_t> KeptIds;
// The pattern kept last: each find-next of a search keeps the same one again.
uint16_t LastKept = 0;

}  // namespace

uint16_t KeepPattern(const NamePattern& pattern) {
    if (LastKept != 0) {
        const NamePattern& last = KeptPatterns[LastKept - 1];
        if (memcmp(last.tmpl, pattern.tmpl, ShortNameSize) == 0 && last.wildcard == pattern.wildcard &&
            last.text == pattern.text)
            return LastKept;
    }
    std::string key(reinterpret_cast<const char*>(pattern.tmpl), ShortNameSize);
    key += pattern.wildcard ? '*' : '-';
    key += ToUtf8(pattern.text);
    const auto known = KeptIds.find(key);
    if (known != KeptIds.end()) return LastKept = known->second;
    if (KeptPatterns.size() >= 0xFFFF) return 0;  // beyond any command line
    KeptPatterns.push_back(pattern);
    const uint16_t id = static_cast<uint16_t>(KeptPatterns.size());
    KeptIds.emplace(key, id);
    return LastKept = id;
}

bool KeptPattern(uint16_t id, NamePattern& pattern) {
    if (id == 0 || id > KeptPatterns.size()) return false;
    pattern = KeptPatterns[id - 1];
    return true;
}
