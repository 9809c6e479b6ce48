// Splitting the command tail: every character up to 20h separates, everything above belongs to an
// argument, and there is no quoting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_tail.h"

namespace {

std::vector<std::string> Split(const std::string& text, bool keepsBlanks = false) {
    const CommandTail tail{text.data(), static_cast<uint16_t>(text.size()), keepsBlanks};
    const uint16_t count = CountArguments(tail);
    std::vector<std::string> arguments;
    for (uint16_t n = 1; n <= count + 1; ++n) {
        const char* start;
        uint16_t length;
        FindArgument(tail, n, start, length);
        if (n <= count) arguments.emplace_back(start, length);
        else EXPECT_EQ(length, 0) << "argument " << n << " of " << count;
    }
    return arguments;
}

using Args = std::vector<std::string>;

TEST(CommandTail, Splitting) {
    const struct {
        std::string tail;
        Args arguments;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {" \t \t ", {}},
        {std::string("\x01\x1f\x20\x00", 4), {}},
        {"a", {"a"}},
        {"  a  b  ", {"a", "b"}},
        {"a\tb\t\tc", {"a", "b", "c"}},
        {std::string("a\x01"
                     "b\r\nc\x00"
                     "d\x1f"
                     "e",
                     10),
         {"a", "b", "c", "d", "e"}},
        {"!\x7f~", {"!\x7f~"}},  // 21h and 7Fh belong to arguments
        {"\x81"
         "ber \xff\xe1",
         {"\x81"
          "ber",
          "\xff\xe1"}},  // so do 80h and up
        {"\"a b\"", {"\"a", "b\""}},
        {"'x y'", {"'x", "y'"}},
        {"/g=1.1. -", {"/g=1.1.", "-"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Split(c.tail), c.arguments) << '"' << c.tail << '"';
}

// The Linux front end's tail: arguments the shell split, joined by NUL; blanks stay inside them.
TEST(CommandTail, TailThatKeepsBlanks) {
    const struct {
        std::string tail;
        Args arguments;
    } cases[] = {
        {std::string("A B.TXT\0/g1.1.\0Long Dir/*.*", 27), {"A B.TXT", "/g1.1.", "Long Dir/*.*"}},
        {std::string(" a \0\0\0b", 7), {" a ", "b"}},
        {std::string("\0\0", 2), {}},
        {std::string("a\tb\x1f"
                     "c",
                     5),
         {"a", "b", "c"}},  // control characters still separate
        {"\"a b\"", {"\"a b\""}},
    };
    for (const auto& c : cases) EXPECT_EQ(Split(c.tail, true), c.arguments) << '"' << c.tail << '"';
}

TEST(CommandTail, LongestTail) {
    const std::string tail(127, 'x');
    EXPECT_EQ(Split(tail), Args{tail});
    EXPECT_EQ(Split(std::string(127, ' ')), Args{});
}

}  // namespace
