/*
 * Copies text into a JSON string in one pass, keeping whole UTF-8 sequences and replacing faulty
 * bytes singly.
 */
#include "json_text.h"

#include <stdint.h>
#include <stdio.h>

#include "platform/host/process/cp437.h"

void AppendJsonString(std::string& out, const char* text, size_t length) {
    out += '"';
    for (size_t at = 0; at < length;) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++at;
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++at;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++at;
        } else {
            uint32_t code;
            const size_t n = DecodeUtf8(text + at, length - at, code);
            // Surrogates are refused even if they decode. Only one byte is skipped, so a good
            // character right after it survives.
            if (n == 0 || (code >= 0xD800 && code <= 0xDFFF)) {
                out += "\xEF\xBF\xBD";
                ++at;
            } else {
                out.append(text + at, n);
                at += n;
            }
        }
    }
    out += '"';
}
