// The messages in the user's language: KRONSET.LL, where LANG names the two-letter language LL,
// from the first folder of NLSPATH (";"-separated) that holds one, else from an NLS folder beside
// the program or beside its folder (a package's BIN\ and NLS\). Lines of the file (code page 437,
// CR LF or LF): "S.N:text", "#" comments and empty lines, the last one "#END"; set 1 holds the
// lines by their Message number, set 2 the short usage and set 3 the long help, a line each. The
// first file found decides: one that is not wholly of such lines, is cut short or is too big is
// not used, and every line is then German, as without LANG or with LANG=DE.
#include "dos_call.h"
#include "platform/dos_services.h"

extern "C" const uint16_t DosPspEnvironment;

namespace {

constexpr uint16_t CatalogueMax = 12288;
// First the environment's copy, then the catalogue; its records are its lines, each ended by NUL.
char Catalogue[CatalogueMax + 1];
const char* CatalogueEnd = Catalogue;  // no catalogue: no records
bool CatalogueLooked = false;

char FileName[] = "KRONSET.??";

const char* NextRecord(const char* record) {
    while (*record++ != 0) {}
    return record;
}

// The rest of `text` after `start`, or null when it does not begin so.
const char* After(const char* text, const char* start) {
    while (*start != 0)
        if (*text++ != *start++) return nullptr;
    return text;
}

// The text of record "S.N:text" with its set and number; null for any other record.
const char* MessageText(const char* record, uint8_t& set, uint8_t& number) {
    set = static_cast<uint8_t>(record[0] - '0');
    if (set > 9 || record[1] != '.') return nullptr;
    record += 2;
    number = 0;
    for (uint8_t k = 0; *record >= '0' && *record <= '9'; ++k) {
        if (k == 2) return nullptr;
        number = static_cast<uint8_t>(number * 10 + (*record++ - '0'));
    }
    return record[-1] != '.' && *record == ':' ? record + 1 : nullptr;
}

// The text of the first message of `set` numbered `number` (any with AnyNumber) in the records
// from `record` on; null when there is none.
constexpr uint8_t AnyNumber = 0xFF;
const char* FindMessage(const char* record, uint8_t set, uint8_t number) {
    for (; record < CatalogueEnd; record = NextRecord(record)) {
        uint8_t s, n;
        const char* text = MessageText(record, s, n);
        if (text != nullptr && s == set && (number == AnyNumber || n == number)) return text;
    }
    return nullptr;
}

// Opens `folder` (`length` characters) + "\" + `sub` + FileName and reads it as the catalogue.
// True when there was such a file.
bool ReadCatalogue(const char* folder, uint16_t length, const char* sub) {
    char path[144];
    if (length == 0 || length > 128) return false;
    char* n = path;
    while (length-- > 0) *n++ = *folder++;
    if (n[-1] != '\\' && n[-1] != ':') *n++ = '\\';
    while ((*n = *sub++) != 0) ++n;
    for (const char* c = FileName; (*n++ = *c++) != 0;) {}
    uint16_t handle;
    if (!DosOpenFile(path, OpenReadCompatible, handle)) return false;
    DosRegisters r{};
    r.ax = 0x3F00;
    r.bx = handle;
    r.cx = CatalogueMax;
    r.dx = Offset(Catalogue);
    const uint16_t size = RequestFails(r) || r.ax == CatalogueMax ? 0 : r.ax;
    DosCloseFile(handle);
    // Line ends become NUL; no other control character than the tab.
    Catalogue[size] = 0;
    for (char* c = Catalogue; c < Catalogue + size; ++c) {
        if (*c == '\n' || (*c == '\r' && c[1] == '\n')) *c = 0;
        else if (static_cast<uint8_t>(*c) < 0x20 && *c != '\t') return true;
    }
    const char* last = nullptr;
    for (const char* record = Catalogue; record < Catalogue + size; record = NextRecord(record)) {
        uint8_t s, n;
        if (*record != 0 && *record != '#' && MessageText(record, s, n) == nullptr) return true;
        if (*record != 0) last = record;
    }
    if (last != nullptr && After(last, "#END") != nullptr && *After(last, "#END") == 0)
        CatalogueEnd = Catalogue + size;
    return true;
}

// The catalogue LANG asks for, from NLSPATH's folders or beside the program; none for German.
void LookForCatalogue() {
    if (DosPspEnvironment == 0) return;
    // The environment's strings, then (DOS 3+) a count of 1 and the program's path.
    CopyFromFar(DosPspEnvironment, 0, Catalogue, CatalogueMax);
    const char* language = nullptr;
    const char* folders = nullptr;
    const char* record = Catalogue;
    for (; *record != 0 && record < Catalogue + CatalogueMax; record = NextRecord(record)) {
        if (const char* value = After(record, "LANG=")) language = value;
        if (const char* value = After(record, "NLSPATH=")) folders = value;
    }
    if (language == nullptr || language[2] != 0) return;
    for (uint8_t k = 0; k < 2; ++k) {
        const char c = static_cast<char>(language[k] & ~0x20);  // upper case
        if (c < 'A' || c > 'Z') return;
        FileName[8 + k] = c;
    }
    if (After(FileName + 8, "DE") != nullptr) return;
    for (const char* folder = folders; folder != nullptr;) {
        const char* end = folder;
        while (*end != 0 && *end != ';') ++end;
        if (ReadCatalogue(folder, static_cast<uint16_t>(end - folder), "")) return;
        folder = *end != 0 ? end + 1 : nullptr;
    }
    // "X:\DIR\BIN\KRONSET.COM": X:\DIR\BIN\NLS, then X:\DIR\NLS.
    if (record + 3 >= Catalogue + CatalogueMax || record[1] != 1 || record[2] != 0) return;
    const char* program = record + 3;
    uint16_t folder = 0;
    for (uint16_t k = 0; program[k] != 0; ++k)
        if (program[k] == '\\') folder = k;
    for (uint8_t round = 0; round < 2 && folder != 0; ++round) {
        if (ReadCatalogue(program, static_cast<uint16_t>(folder + 1), "NLS\\")) return;
        while (folder > 0 && program[--folder] != '\\') {}
    }
}

}  // namespace

const char* TranslatedText(Message message, const char* german, const char* after) {
    if (!CatalogueLooked) {
        CatalogueLooked = true;
        LookForCatalogue();
    }
    if (message == Message::Usage || message == Message::LongHelp) {
        const uint8_t set = message == Message::Usage ? 2 : 3;
        return FindMessage(after != nullptr ? NextRecord(after) : Catalogue, set, AnyNumber);
    }
    const char* text = FindMessage(Catalogue, 1, static_cast<uint8_t>(message));
    if (text == nullptr) return german;
    // A text that names an argument the German one does not have is not used.
    char most = '0';
    for (const char* c = german; *c != 0; ++c)
        if (c[0] == '%' && c[1] > most && c[1] <= '9') most = c[1];
    for (const char* c = text; *c != 0; ++c)
        if (c[0] == '%' && c[1] > most && c[1] <= '9') return german;
    return text;
}
