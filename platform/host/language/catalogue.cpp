#include "catalogue.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t MoMagic = 0x950412de;
constexpr size_t MaxLanguages = 8;
const char Domain[] = "kronset";

using Catalogue = std::map<std::string, std::string>;
std::vector<Catalogue> Catalogues;
unsigned Generation = 0;

uint32_t Word(const std::string& data, size_t at, bool swapped) {
    uint32_t w;
    memcpy(&w, data.data() + at, 4);
    return swapped ? __builtin_bswap32(w) : w;
}

bool ReadFile(const std::string& path, std::string& data) {
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char chunk[65536];
    size_t n;
    data.clear();
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) data.append(chunk, n);
    fclose(file);
    return true;
}

// A string of a .mo table: its length and offset at `entry`; false when it lies outside the file.
bool TableString(const std::string& data, uint32_t table, uint32_t index, bool swapped, std::string& text) {
    const uint64_t entry = uint64_t(table) + uint64_t(index) * 8;
    if (entry + 8 > data.size()) return false;
    const uint32_t length = Word(data, entry, swapped);
    const uint32_t offset = Word(data, entry + 4, swapped);
    if (uint64_t(offset) + length >= data.size()) return false;
    text.assign(data, offset, length);
    return true;
}

// A compiled catalogue (the GNU .mo format). Entries with a context or plural forms are not the
// program's and are passed over; so is a catalogue whose texts are not UTF-8.
bool LoadMo(const std::string& path, Catalogue& catalogue) {
    std::string data;
    if (!ReadFile(path, data) || data.size() < 28) return false;
    uint32_t magic;
    memcpy(&magic, data.data(), 4);
    const bool swapped = magic != MoMagic;
    if (swapped && __builtin_bswap32(magic) != MoMagic) return false;
    const uint32_t count = Word(data, 8, swapped);
    const uint32_t originals = Word(data, 12, swapped);
    const uint32_t translations = Word(data, 16, swapped);
    for (uint32_t i = 0; i < count; ++i) {
        std::string original, translation;
        if (!TableString(data, originals, i, swapped, original) ||
            !TableString(data, translations, i, swapped, translation))
            return false;
        if (original.empty()) {
            if (translation.find("charset=UTF-8") == std::string::npos) return false;
            continue;
        }
        if (original.find('\0') != std::string::npos || original.find('\4') != std::string::npos) continue;
        if (!translation.empty()) catalogue[original] = translation;
    }
    return true;
}

// The folders that may hold the catalogues: beside the program, and where an installation puts them.
std::vector<std::string> LocaleDirs() {
    std::vector<std::string> dirs;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return dirs;
    std::string folder(self, static_cast<size_t>(n));
    folder.erase(folder.rfind('/') + 1);
    dirs.push_back(folder + "locale");
    dirs.push_back(folder + "../share/locale");
    return dirs;
}

const char* Variable(const char* name) {
    const char* value = getenv(name);
    return value != nullptr && *value != 0 ? value : nullptr;
}

// The names gettext tries for a locale name language_TERRITORY.codeset@modifier, most special
// first: the whole name, then without codeset, territory and modifier in turn.
std::vector<std::string> NameVariants(const std::string& name) {
    std::string language = name, territory, codeset, modifier;
    size_t at = language.find('@');
    if (at != std::string::npos) {
        modifier = language.substr(at);
        language.erase(at);
    }
    at = language.find('.');
    if (at != std::string::npos) {
        codeset = language.substr(at);
        language.erase(at);
    }
    at = language.find('_');
    if (at != std::string::npos) {
        territory = language.substr(at);
        language.erase(at);
    }
    std::vector<std::string> variants;
    for (int mask = 7; mask >= 0; --mask) {
        if (((mask & 1) && codeset.empty()) || ((mask & 2) && territory.empty()) ||
            ((mask & 4) && modifier.empty()))
            continue;
        variants.push_back(language + ((mask & 2) ? territory : "") + ((mask & 1) ? codeset : "") +
                           ((mask & 4) ? modifier : ""));
    }
    return variants;
}

// The C and POSIX locales (C.UTF-8 among them) speak English, as every Linux program's own
// texts do.
bool IsCLocale(const std::string& name) {
    return name == "C" || name == "POSIX" || name.compare(0, 2, "C.") == 0;
}

bool LoadLanguage(const std::vector<std::string>& dirs, const std::string& language) {
    for (const std::string& variant : NameVariants(language)) {
        for (const std::string& dir : dirs) {
            Catalogue catalogue;
            if (LoadMo(dir + "/" + variant + "/LC_MESSAGES/" + Domain + ".mo", catalogue)) {
                Catalogues.push_back(std::move(catalogue));
                return true;
            }
        }
    }
    return false;
}

void LoadCataloguesIn(const std::vector<std::string>& dirs) {
    Catalogues.clear();
    ++Generation;
    const char* locale = Variable("LC_ALL");
    if (locale == nullptr) locale = Variable("LC_MESSAGES");
    if (locale == nullptr) locale = Variable("LANG");
    // LANGUAGE, a list of languages separated by ":", comes before the locale's own; unlike
    // gettext, also in the C locale, where a German user's LANGUAGE=de is the one word asked for.
    const char* list = Variable("LANGUAGE");
    const std::string languages = list != nullptr ? list : locale != nullptr ? locale : "C";
    size_t start = 0;
    while (start <= languages.size() && Catalogues.size() < MaxLanguages) {
        size_t end = languages.find(':', start);
        if (end == std::string::npos) end = languages.size();
        const std::string language = languages.substr(start, end - start);
        start = end + 1;
        if (language.empty()) continue;
        // German is the program's own text: nothing after it is used.
        if (NameVariants(language).back() == "de") return;
        if (IsCLocale(language)) break;
        LoadLanguage(dirs, language);
    }
    // What no chosen language translates, and every text where none was chosen or none has a
    // catalogue, is English.
    LoadLanguage(dirs, "en");
}

}  // namespace

void LoadCatalogues() { LoadCataloguesIn(LocaleDirs()); }

void LoadCataloguesFrom(const char* localeDir) { LoadCataloguesIn({localeDir}); }

unsigned CatalogueGeneration() { return Generation; }

const char* Translate(const char* german) {
    for (const Catalogue& catalogue : Catalogues) {
        const auto found = catalogue.find(german);
        if (found != catalogue.end()) return found->second.c_str();
    }
    return german;
}
