// Names in lines as coreutils shows them: a name that holds a control character (LF, CR, TAB or
// any other) is quoted with each such character escaped, so that one line stays one line.
#pragma once
#include <stddef.h>

#include <string>

bool HoldsControlCharacters(const char* utf8, size_t length);
// The name always quoted, as coreutils' diagnostics quote a file name: 'NAME'; "NAME" where it
// holds a ' and nothing that double quotes would change; else each ' as '\'' and each run of
// control characters as $'\n\t' between the quoted parts ('x'$'\n''y.txt').
std::string QuotedName(const std::string& utf8);
// The name as ls shows it on a line: as it is, unless it holds control characters (then quoted).
std::string ShownName(const std::string& utf8);
