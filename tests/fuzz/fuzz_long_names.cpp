// The long-name reader on any slots before any short entry, and the name matching on what it
// reads. Input: a pattern length byte, the pattern (UTF-8, may be malformed), then 32-byte slots,
// the last one the short entry, the others the slots before it in disk order. A name the reader
// accepts is whole and holds no character a long name may not; it matches itself; UTF-8 round trips;
// the reader's UTF-8 form is the same name.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "platform/host/rules/long_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t patternLength = data[0] < size - 1 ? data[0] : size - 1;
    const std::string patternUtf8(reinterpret_cast<const char*>(data + 1), patternLength);
    data += 1 + patternLength;
    size -= 1 + patternLength;
    const size_t slots = size / 32;
    if (slots == 0) return 0;
    const uint8_t* entry = data + (slots - 1) * 32;
    auto before = [&](unsigned k) -> const uint8_t* { return k < slots ? entry - k * 32 : nullptr; };
    std::u32string name;
    LongNameUtf8 utf8;
    const bool read = ReadLongName(entry, before, name);
    // The UTF-8 reader (what lines show) takes the same names and gives the same characters.
    if (ReadLongName(entry, before, utf8) != read ||
        (read && std::string(utf8.text, utf8.length) != ToUtf8(name)))
        abort();
    if (read) {
        if (name.empty() || name.size() > LongNameMax) abort();
        for (char32_t c : name)
            if (c < 0x20 || c == '/' || c == '\\' || c == '*' || c == '?' || c > 0x10FFFF) abort();
        if (!LongNameFits(name, name)) abort();
        std::u32string back;
        if (!FromUtf8(ToUtf8(name), back) || back != name) abort();
    } else if (!name.empty()) {
        abort();  // a refused name is never handed out
    }
    std::u32string pattern;
    if (FromUtf8(patternUtf8, pattern)) {
        NamePattern compiled;
        MakeNamePattern(patternUtf8.data(), patternUtf8.size(), pattern, compiled);
        FitsByLongName(compiled, name);
        ShortNameFits(compiled, entry);
    }
    return 0;
}
