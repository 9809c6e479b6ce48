// Text for JSON Lines: strings quoted and escaped, and always valid UTF-8.
#pragma once
#include <stddef.h>

#include <string>

// Appends `text` as a JSON string: quotes, backslashes and control characters escaped, every
// byte that is no part of valid UTF-8 as U+FFFD.
void AppendJsonString(std::string& out, const char* text, size_t length);
