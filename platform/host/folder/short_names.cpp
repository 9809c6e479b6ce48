#include "short_names.h"

#include <map>
#include <set>

#include "platform/dos_text.h"
#include "platform/host/process/cp437.h"

namespace {

// A character of code page 437 that a short name may hold, as DOS writes one: letters, digits,
// the punctuation DOS allows and every character of the upper half (80h-FFh).
bool IsShortNameChar(uint8_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80) return true;
    switch (c) {
        case '!':
        case '#':
        case '$':
        case '%':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '-':
        case '@':
        case '^':
        case '_':
        case '`':
        case '{':
        case '}':
        case '~': return true;
        default: return false;
    }
}

// The host name's characters in code page 437, upper-cased as DOS upper-cases a name it is
// given (84h becomes 8Eh, 85h becomes "A", by the program's one table); a character the code
// page does not hold, or a byte that is no UTF-8, becomes NoCp437Form.
constexpr int NoCp437Form = -1;

std::vector<int> DosCharsOf(const std::string& hostName) {
    std::vector<int> chars;
    for (size_t at = 0; at < hostName.size();) {
        uint32_t codePoint = 0;
        const size_t length = DecodeUtf8(hostName.data() + at, hostName.size() - at, codePoint);
        uint8_t byte = 0;
        chars.push_back(length != 0 && UnicodeToCp437(codePoint, byte) ? DosUpper(byte) : NoCp437Form);
        at += length != 0 ? length : 1;
    }
    return chars;
}

// The characters of `part` that an 8.3 name can hold; others are dropped.
std::string Squeeze(const std::vector<int>& part) {
    std::string out;
    for (int c : part)
        if (c != NoCp437Form && IsShortNameChar(static_cast<uint8_t>(c))) out += static_cast<char>(c);
    return out;
}

// The parts an alias is made of: the squeezed stem and the extension after the last dot.
struct AliasParts {
    std::string base;
    std::string extension;
};

AliasParts SplitForAlias(const std::string& hostName) {
    const std::vector<int> chars = DosCharsOf(hostName);
    AliasParts parts;
    size_t stemEnd = chars.size();
    for (size_t i = chars.size(); i-- > 1;) {
        if (chars[i] == '.') {
            stemEnd = i;
            break;
        }
    }
    if (stemEnd < chars.size())
        parts.extension = Squeeze(std::vector<int>(chars.begin() + stemEnd + 1, chars.end())).substr(0, 3);
    parts.base = Squeeze(std::vector<int>(chars.begin(), chars.begin() + stemEnd));
    if (parts.base.empty()) parts.base = "_";
    return parts;
}

std::string Alias(const AliasParts& parts, unsigned number) {
    const std::string tail = "~" + std::to_string(number);
    const std::string base = parts.base.substr(0, 8 - tail.size()) + tail;
    return parts.extension.empty() ? base : base + "." + parts.extension;
}

}  // namespace

std::string ValidShortName(const std::string& hostName) {
    const std::vector<int> chars = DosCharsOf(hostName);
    size_t dot = chars.size();
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] == '.') {
            dot = i;
            break;
        }
    }
    const size_t baseLength = dot;
    const size_t extensionLength = dot == chars.size() ? 0 : chars.size() - dot - 1;
    if (baseLength == 0 || baseLength > 8 || extensionLength > 3) return "";
    if (dot != chars.size() && extensionLength == 0) return "";
    std::string name;
    for (size_t i = 0; i < chars.size(); ++i) {
        const int c = chars[i];
        if (i != dot && (c == NoCp437Form || !IsShortNameChar(static_cast<uint8_t>(c)))) return "";
        name += static_cast<char>(c);
    }
    return name;
}

std::vector<std::string> AssignShortNames(const std::vector<std::string>& hostNames) {
    std::vector<std::string> names(hostNames.size());
    std::set<std::string> used;
    for (size_t i = 0; i < hostNames.size(); ++i) {
        const std::string own = ValidShortName(hostNames[i]);
        if (!own.empty() && used.insert(own).second) names[i] = own;
    }
    // Names whose aliases share a prefix continue counting where the last one stopped, so a
    // folder of many similar long names takes linear time.
    std::map<std::string, unsigned> nextNumber;
    for (size_t i = 0; i < hostNames.size(); ++i) {
        if (!names[i].empty()) continue;
        const AliasParts parts = SplitForAlias(hostNames[i]);
        unsigned& n = nextNumber[parts.base.substr(0, 6) + "." + parts.extension];
        for (;;) {
            const std::string candidate = Alias(parts, ++n);
            if (used.insert(candidate).second) {
                names[i] = candidate;
                break;
            }
        }
    }
    return names;
}
