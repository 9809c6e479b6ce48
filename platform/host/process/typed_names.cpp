#include "typed_names.h"

#include <vector>

#include "cp437.h"

namespace {

std::vector<std::string> Runs;
// For each run, the directories it stands for as the tail would carry them; empty for a name.
std::vector<std::string> Walks;

// Found names' tokens number from FoundBase, apart from the typed names'.
constexpr size_t FoundBase = 100000000;
constexpr size_t FoundSlots = 256;
std::string Found[FoundSlots];
size_t NextFound = 0;

// The number of a token "<N>" at `bytes` and the token's length; 0 when none begins there.
size_t TokenNumber(const char* bytes, size_t length, size_t& index) {
    if (length < 3 || bytes[0] != '<') return 0;
    index = 0;
    size_t at = 1;
    while (at < length && bytes[at] >= '0' && bytes[at] <= '9' && at < 10)
        index = index * 10 + (bytes[at++] - '0');
    if (at == 1 || at >= length || bytes[at] != '>') return 0;
    return at + 1;
}

}  // namespace

std::string TypedNameToken(const std::string& utf8) { return TypedPathToken(utf8, std::string()); }

std::string TypedPathToken(const std::string& utf8, const std::string& walk) {
    Runs.push_back(utf8);
    Walks.push_back(walk);
    return "<" + std::to_string(Runs.size() - 1) + ">";
}

const std::string* TypedPathWalk(const char* bytes, size_t length) {
    size_t index = 0;
    if (TokenNumber(bytes, length, index) != length || index >= Walks.size() || Walks[index].empty())
        return nullptr;
    return &Walks[index];
}

size_t FoundNameToken(const char* utf8, size_t length, char* token) {
    const size_t slot = NextFound++ % FoundSlots;
    Found[slot].assign(utf8, length);  // the slot's room serves its next name
    char digits[20];
    size_t count = 0;
    for (size_t number = FoundBase + slot; number != 0 || count == 0; number /= 10)
        digits[count++] = static_cast<char>('0' + number % 10);
    size_t n = 0;
    token[n++] = '<';
    while (count > 0) token[n++] = digits[--count];
    token[n++] = '>';
    return n;
}

size_t TypedToken(const char* bytes, size_t length, const std::string*& utf8) {
    size_t index = 0;
    const size_t token = TokenNumber(bytes, length, index);
    if (token == 0) return 0;
    if (index >= FoundBase && index - FoundBase < FoundSlots) utf8 = &Found[index - FoundBase];
    else if (index < Runs.size()) utf8 = &Runs[index];
    else return 0;
    return token;
}

std::u32string TypedText(const char* bytes, size_t length) {
    std::u32string out;
    out.reserve(length);  // as many characters, unless a token stands for more
    for (size_t i = 0; i < length;) {
        const std::string* run = nullptr;
        const size_t token = bytes[i] == '<' ? TypedToken(bytes + i, length - i, run) : 0;
        if (token == 0) {
            out.push_back(Cp437ToUnicode(static_cast<uint8_t>(bytes[i++])));
            continue;
        }
        for (size_t at = 0; at < run->size();) {
            uint32_t c = 0;
            const size_t n = DecodeUtf8(run->data() + at, run->size() - at, c);
            if (n == 0) break;  // registered runs are valid UTF-8
            out.push_back(c);
            at += n;
        }
        i += token;
    }
    return out;
}

void ForgetTypedNames() {
    Runs.clear();
    Walks.clear();
}
