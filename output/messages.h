// The program's lines by what they say (platform/dos_messages.h), each with its German text.
#pragma once
#include <stdint.h>

#include "platform/dos_messages.h"

// Shows one line: the German text of `message` (not a help page) with its arguments.
void ShowMessage(Message message, const MessageArgument* arguments);

// A NUL-terminated text, a counted one, a number: as message arguments.
inline MessageArgument TextArgument(const char* text) { return {text, UntilNul}; }
inline MessageArgument TextArgument(const char* chars, uint16_t count) { return {chars, count}; }
inline MessageArgument NumberArgument(uint16_t value) { return {nullptr, value}; }
