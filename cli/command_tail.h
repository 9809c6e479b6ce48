// Splitting the command tail: an argument is a maximal run of characters above 20h. There is no
// quoting: a quote is an ordinary character. A tail whose arguments were split before (the Linux
// front end's) keeps blanks inside them: there only characters below 20h separate.
#pragma once
#include <stdint.h>

struct CommandTail {
    const char* text;
    uint16_t length;
    bool keepsBlanks;  // see DosTailKeepsBlanks
};

uint16_t CountArguments(const CommandTail& tail);
// Argument n, counted from 1; the empty text (length 0) when there is no such argument.
void FindArgument(const CommandTail& tail, uint16_t n, const char*& start, uint16_t& length);
