#include "short_names.h"

#include <map>
#include <set>

#include "platform/dos_text.h"

namespace {

bool IsShortNameChar(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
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

// The characters of `part` that an 8.3 name can hold, upper-cased; others are dropped.
std::string Squeeze(const std::string& part) {
    std::string out;
    for (char c : part)
        if (IsShortNameChar(c)) out += DosUpper(c);
    return out;
}

// The parts an alias is made of: the squeezed stem and the extension after the last dot.
struct AliasParts {
    std::string base;
    std::string extension;
};

AliasParts SplitForAlias(const std::string& hostName) {
    AliasParts parts;
    std::string stem = hostName;
    const size_t dot = hostName.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        stem = hostName.substr(0, dot);
        parts.extension = Squeeze(hostName.substr(dot + 1)).substr(0, 3);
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

std::string ValidShortName(const std::string& hostName) {
    const size_t dot = hostName.find('.');
    const std::string base = hostName.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : hostName.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3) return "";
    if (dot != std::string::npos && extension.empty()) return "";
    for (char c : base + extension)
        if (!IsShortNameChar(c)) return "";
    std::string name;
    for (char c : hostName) name += DosUpper(c);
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
