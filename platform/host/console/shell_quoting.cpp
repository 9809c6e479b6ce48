/*
 * Renders a file name so that a shell reads back the same bytes. ShownName leaves a name alone
 * unless it holds a control character, and then hands it to QuotedName, which chooses double
 * quotes or a chain of '...' and $'...' parts.
 */
#include "shell_quoting.h"

#include <string.h>

namespace {

// Bytes from 0x80 up do not count, so UTF-8 sequences pass through whole.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A control character as the shell's $'...' writes it.
void AppendEscape(unsigned char c, std::string& out) {
    static const char Letters[] = "\a\b\t\n\v\f\r";
    static const char Names[] = "abtnvfr";
    // Letters and Names run in parallel: LF is at index 3 of both, which gives n.
    const char* letter = c != 0 ? static_cast<const char*>(memchr(Letters, c, sizeof Letters - 1)) : nullptr;
    out += '\\';
    if (letter != nullptr) {
        out += Names[letter - Letters];
        return;
    }
    // Three octal digits, leading zeros kept: ESC (0x1B) becomes \033.
    out += static_cast<char>('0' + (c >> 6));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
}

}  // namespace

bool HoldsControlCharacters(const char* utf8, size_t length) {
    for (size_t k = 0; k < length; ++k)
        if (IsControl(static_cast<unsigned char>(utf8[k]))) return true;
    return false;
}

std::string QuotedName(const std::string& utf8) {
    const bool controls = HoldsControlCharacters(utf8.data(), utf8.size());
    if (!controls && utf8.find('\'') != std::string::npos &&
        utf8.find_first_of("\"$`\\!") == std::string::npos)
        return '"' + utf8 + '"';
    std::string out;
    bool quoted = false;  // inside '...'
    for (size_t k = 0; k < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[k]);
        if (IsControl(c)) {
            if (quoted) out += '\'';
            quoted = false;
            out += "$'";
            // This loop moves k past the whole run, so the continue below must skip the ++k.
            for (; k < utf8.size() && IsControl(static_cast<unsigned char>(utf8[k])); ++k)
                AppendEscape(static_cast<unsigned char>(utf8[k]), out);
            out += '\'';
            continue;
        }
        if (!quoted) out += '\'';
        quoted = true;
        // Closes the quotes, adds an escaped ' and opens them again, so `quoted` stays true.
        if (c == '\'') out += "'\\''";
        else out += static_cast<char>(c);
        ++k;
    }
    if (quoted) out += '\'';
    return out.empty() ? "''" : out;
}

std::string ShownName(const std::string& utf8) {
    return HoldsControlCharacters(utf8.data(), utf8.size()) ? QuotedName(utf8) : utf8;
}
