// Names typed on the Linux command line that the program's command tail cannot carry as they are:
// characters outside code page 437, and the long components of an argument that is too long for
// DOS's limits. Each run of such a component between separators ("\", "/", ":") and wildcards
// ("*", "?") travels through the tail as a token "<N>" (no name holds "<"); the services that
// resolve names and the console turn a token back into what was typed. Separators and wildcards
// stay in the tail, so that the program splits and judges the argument as typed.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

// Registers a run of typed characters (UTF-8) and returns its token.
std::string TypedNameToken(const std::string& utf8);
// Registers the leading directories of a path too deep for the tail (UTF-8, as typed, separators
// included) and returns the one token that stands for them all; `walk` is how the tail would
// carry them (components, each as a name or its own token, separated), which the path walks
// descend through.
std::string TypedPathToken(const std::string& utf8, const std::string& walk);
// The directories a whole path token at `bytes` (exactly `length` bytes) stands for, as the
// tail would carry them; nullptr for anything else.
const std::string* TypedPathWalk(const char* bytes, size_t length);
// Registers a found name (UTF-8) that a line is about to show and writes its token to `token`
// (at most FoundNameMax characters); returns the token's length. Its slot is reused after many
// more: a line is shown, and its tokens turned into names, before the next is composed.
size_t FoundNameToken(const char* utf8, size_t length, char* token);
// The characters that `length` bytes of the tail stand for: code page 437, each whole token
// replaced by the characters it stands for.
std::u32string TypedText(const char* bytes, size_t length);
// The text a token at `bytes` stands for, as UTF-8, and the token's length; 0 when `bytes` does
// not begin with a registered token.
size_t TypedToken(const char* bytes, size_t length, const std::string*& utf8);
// Forgets the tokens (between in-process test runs).
void ForgetTypedNames();
