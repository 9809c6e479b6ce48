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

// The host name in code page 437, upper-cased as DOS upper-cases a name it is given (84h becomes
// 8Eh, 85h becomes "A", by the program's one table). A character the code page does not hold, or a
// byte that is no UTF-8, becomes "?", which no short name holds either.
constexpr char NoCp437Form = '?';

std::string DosForm(const std::string& hostName) {
    std::string out;
    out.reserve(hostName.size());
    for (size_t at = 0; at < hostName.size();) {
        const uint8_t first = static_cast<uint8_t>(hostName[at]);
        if (first < 0x80) {
            out += static_cast<char>(DosUpper(first));
            ++at;
            continue;
        }
        uint32_t codePoint = 0;
        const size_t length = DecodeUtf8(hostName.data() + at, hostName.size() - at, codePoint);
        uint8_t byte = 0;
        out +=
            length != 0 && UnicodeToCp437(codePoint, byte) ? static_cast<char>(DosUpper(byte)) : NoCp437Form;
        at += length != 0 ? length : 1;
    }
    return out;
}

// The characters of `part` that an 8.3 name can hold; others are dropped.
std::string Squeeze(const std::string& part) {
    std::string out;
    for (char c : part)
        if (IsShortNameChar(static_cast<uint8_t>(c))) out += c;
    return out;
}

// The short name of a name in its DOS form when that is a valid 8.3 name, else the empty text.
std::string ValidDosForm(const std::string& name) {
    const size_t dot = name.find('.');
    const size_t baseLength = dot == std::string::npos ? name.size() : dot;
    const size_t extensionLength = dot == std::string::npos ? 0 : name.size() - dot - 1;
    if (baseLength == 0 || baseLength > 8 || extensionLength > 3) return "";
    if (dot != std::string::npos && extensionLength == 0) return "";
    for (size_t i = 0; i < name.size(); ++i)
        if (i != dot && !IsShortNameChar(static_cast<uint8_t>(name[i]))) return "";
    return name;
}

// The parts an alias is made of: the squeezed stem and the extension after the last dot.
struct AliasParts {
    std::string base;
    std::string extension;
};

AliasParts SplitForAlias(const std::string& dosForm) {
    AliasParts parts;
    std::string stem = dosForm;
    const size_t dot = dosForm.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        stem = dosForm.substr(0, dot);
        parts.extension = Squeeze(dosForm.substr(dot + 1)).substr(0, 3);
    }
    parts.base = Squeeze(stem);
    if (parts.base.empty()) parts.base = "_";
    return parts;
}

std::string Alias(const AliasParts& parts, unsigned number) {
    const std::string tail = "~" + std::to_string(number);
    const std::string base = parts.base.substr(0, 8 - tail.size()) + tail;
    return parts.extension.empty() ? base : base + "." + parts.extension;
}

}  // namespace

std::string ValidShortName(const std::string& hostName) { return ValidDosForm(DosForm(hostName)); }

std::vector<std::string> AssignShortNames(const std::vector<std::string>& hostNames) {
    std::vector<std::string> names(hostNames.size());
    std::vector<std::string> dosForms(hostNames.size());
    std::set<std::string> used;
    for (size_t i = 0; i < hostNames.size(); ++i) {
        dosForms[i] = DosForm(hostNames[i]);
        const std::string own = ValidDosForm(dosForms[i]);
        if (!own.empty() && used.insert(own).second) names[i] = own;
    }
    // Names whose aliases share a prefix continue counting where the last one stopped, so a
    // folder of many similar long names takes linear time.
    std::map<std::string, unsigned> nextNumber;
    for (size_t i = 0; i < hostNames.size(); ++i) {
        if (!names[i].empty()) continue;
        const AliasParts parts = SplitForAlias(dosForms[i]);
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
