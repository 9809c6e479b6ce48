#include "text_output.h"

#include "platform/dos_services.h"

void PutText(const char* text) {
    uint16_t n = 0;
    while (text[n] != 0) ++n;
    DosWriteOutput(text, n);
}

void PutChars(const char* chars, uint16_t count) { DosWriteOutput(chars, count); }

void PutDecimal(uint16_t value) {
    char digits[5];
    uint16_t n = 0;
    do {
        digits[4 - n] = static_cast<char>('0' + value % 10);
        value = static_cast<uint16_t>(value / 10);
        ++n;
    } while (value != 0);
    DosWriteOutput(digits + 5 - n, n);
}

void EndLine() { DosWriteOutput("\r\n", 2); }
