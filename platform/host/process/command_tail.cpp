#include "command_tail.h"

#include <stdint.h>

#include "platform/dos_services.h"
#include "run_outcome.h"

namespace {

const char* TailText = "";
size_t TailLength = 0;
size_t TailTaken = 0;  // the bytes of the tail handed out as parts
bool TailKeepsBlanks = false;

// The longest part of the command tail that the program gets at once; a longer tail comes in parts.
// The program finds each argument of a part by counting from the part's start: parts of 2 KB keep
// that cheap for 100,000 names from xargs (at 32 KB it was most of such a run's processor time),
// and each holds whole arguments (at most 127 characters each).
constexpr size_t TailPartMax = 2047;

// A part of the tail from TailTaken on, ended after a whole argument, at most TailPartMax bytes.
const char* TakeTailPart(uint16_t& length) {
    size_t end = TailLength;
    if (end - TailTaken > TailPartMax) {
        end = TailTaken + TailPartMax;
        const uint8_t separatorBelow = TailKeepsBlanks ? 0x20 : 0x21;
        size_t cut = end;
        while (cut > TailTaken && static_cast<uint8_t>(TailText[cut]) >= separatorBelow) --cut;
        if (cut > TailTaken) end = cut;
    }
    const char* part = TailText + TailTaken;
    length = static_cast<uint16_t>(end - TailTaken);
    TailTaken = end;
    return part;
}

}  // namespace

void HostSetCommandTail(const char* text, size_t length, bool keepsBlanks) {
    TailText = text;
    TailLength = length;
    TailTaken = 0;
    TailKeepsBlanks = keepsBlanks;
    ResetRunOutcome();  // a new tail is a new run
}

const char* DosCommandTail(uint16_t& length) {
    TailTaken = 0;
    return TakeTailPart(length);
}

const char* DosMoreCommandTail(uint16_t& length) {
    if (TailTaken >= TailLength) return nullptr;
    return TakeTailPart(length);
}

bool DosTailKeepsBlanks() { return TailKeepsBlanks; }
