#include "command_tail.h"

namespace {

bool IsSeparator(const CommandTail& tail, char c) {
    return static_cast<uint8_t>(c) < (tail.keepsBlanks ? 0x20 : 0x21);
}

}  // namespace

uint16_t CountArguments(const CommandTail& tail) {
    uint16_t count = 0;
    bool inside = false;
    for (uint16_t i = 0; i < tail.length; ++i) {
        const bool separator = IsSeparator(tail, tail.text[i]);
        if (!separator && !inside) ++count;
        inside = !separator;
    }
    return count;
}

void FindArgument(const CommandTail& tail, uint16_t n, const char*& start, uint16_t& length) {
    start = tail.text;
    length = 0;
    uint16_t seen = 0;
    uint16_t i = 0;
    while (i < tail.length) {
        if (IsSeparator(tail, tail.text[i])) {
            ++i;
            continue;
        }
        uint16_t end = i;
        while (end < tail.length && !IsSeparator(tail, tail.text[end])) ++end;
        if (++seen == n) {
            start = tail.text + i;
            length = static_cast<uint16_t>(end - i);
            return;
        }
        i = end;
    }
}
