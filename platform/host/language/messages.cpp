#include "messages.h"

#include <string.h>

#include <string>

#include "catalogue.h"
#include "error_words.h"
#include "linux_texts.h"
#include "platform/dos_services.h"
#include "platform/host/console/error_lines.h"
#include "platform/host/console/line_writer.h"
#include "platform/host/console/output_buffer.h"
#include "platform/host/console/shell_quoting.h"
#include "platform/host/process/cp437.h"
#include "platform/host/process/typed_names.h"

namespace {

bool Quiet = false;
constexpr int MaxArguments = 9;

LineTaker Taker = nullptr;

bool IsReport(Message message) {
    return message == Message::FileOkay || message == Message::DirectoryOkay ||
           message == Message::DateSource;
}

bool IsError(Message message) {
    switch (message) {
        case Message::FileError:
        case Message::DirectoryError:
        case Message::NotFound:
        case Message::NoGeometry:
        case Message::TimeError:
        case Message::TimeErrorSwapped:
        case Message::ParameterError: return true;
        default: return false;
    }
}

std::string Utf8(const char* chars, size_t count) {
    if (count == UntilNul) count = strlen(chars);
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        char encoded[4];
        text.append(encoded, EncodeUtf8(Cp437ToUnicode(static_cast<uint8_t>(chars[i])), encoded));
    }
    return text;
}

// A help page of the Linux program, its sections in the user's language (or in German).
std::string Page(Message message) {
    const HelpPage page = message == Message::Usage ? LinuxUsage() : LinuxLongHelp();
    std::string text;
    for (size_t k = 0; k < page.count; ++k) text += Translate(page.sections[k]);
    return text;
}

// The German text of a line as the Linux program shows it: a parameter error names its argument.
std::string LinuxGerman(Message message, const char* german, const MessageArgument* arguments) {
    if (message == Message::ParameterError && arguments != nullptr && arguments[0].text != nullptr)
        return "Parameterfehler: %1";
    return Utf8(german, strlen(german));
}

// The arguments that `source` names, as UTF-8 (numbers stay numbers); the rest are empty. The one
// argument of a parameter error is its option and, when the option took it, its value argument.
void Utf8Arguments(Message message, const std::string& source, const MessageArgument* given,
                   std::string (&texts)[MaxArguments], MessageArgument (&arguments)[MaxArguments]) {
    int count = 0;
    for (size_t at = 0; at + 1 < source.size(); ++at)
        if (source[at] == '%' && source[at + 1] >= '1' && source[at + 1] <= '9' &&
            source[at + 1] - '0' > count)
            count = source[at + 1] - '0';
    for (int k = 0; k < MaxArguments; ++k) {
        arguments[k] = {"", 0};
        if (k >= count || given == nullptr) continue;
        if (given[k].text == nullptr) {
            arguments[k] = given[k];
            continue;
        }
        texts[k] = Utf8(given[k].text, given[k].length);
        if (message == Message::ParameterError && k == 0 && given[1].text != nullptr)
            texts[k] += " " + Utf8(given[1].text, given[1].length);
        arguments[k] = {texts[k].data(), static_cast<uint16_t>(texts[k].size())};
    }
}

void WriteDos(const std::string& bytes) {
    for (size_t at = 0; at < bytes.size(); at += 0x8000) {
        const size_t n = bytes.size() - at < 0x8000 ? bytes.size() - at : 0x8000;
        DosWriteOutput(bytes.data() + at, static_cast<uint16_t>(n));
    }
}

// The DOS program's line, help pages included: German in code page 437, CR LF.
void ShowDosLine(const char* german, const MessageArgument* arguments) {
    std::string line;
    ExpandMessage(german, arguments, [&](const char* chars, uint16_t count) { line.append(chars, count); });
    WriteDos(line + "\r\n");
}

// UTF-8 as code page 437 with CR LF line ends; a character the code page lacks becomes "?".
std::string DosBytes(const std::string& text) {
    std::string bytes;
    for (size_t at = 0; at < text.size();) {
        uint32_t codePoint;
        const size_t n = DecodeUtf8(text.data() + at, text.size() - at, codePoint);
        at += n == 0 ? 1 : n;
        uint8_t byte;
        if (n == 0 || !UnicodeToCp437(codePoint, byte)) byte = '?';
        if (byte == '\n') bytes += '\r';
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

// The line in the user's language as UTF-8, without its line end (not for the help pages).
std::string Utf8Line(Message message, const char* german, const MessageArgument* arguments) {
    const std::string source = LinuxGerman(message, german, arguments);
    std::string texts[MaxArguments];
    MessageArgument utf8[MaxArguments];
    Utf8Arguments(message, source, arguments, texts, utf8);
    std::string line;
    ExpandMessage(Translate(source.c_str()), utf8,
                  [&](const char* chars, uint16_t count) { line.append(chars, count); });
    return line;
}

// The translation of a German text, turned into code page 437 once for all its lines. A line made
// of it and of the arguments as they are holds the very bytes that the way through UTF-8 gives:
// code page 437 turns into UTF-8 and back byte for byte (but for LF, which gains a CR), and a
// sound UTF-8 text converts piece by piece as it converts whole.
struct DosTemplate {
    std::string german;   // what the core passed (code page 437)
    std::string bytes;    // its translation as code page 437, CR LF for LF
    int arguments = 0;    // those the German text takes; the translation's others stay empty
    bool usable = false;  // the translation is sound UTF-8
};
constexpr size_t KeptTemplates = 16;
DosTemplate Templates[KeptTemplates];
size_t TemplatesKept = 0;
size_t NextTemplate = 0;
unsigned TemplatesGeneration = 0;

int ArgumentCount(const char* text) {
    int count = 0;
    for (size_t at = 0; text[at] != 0 && text[at + 1] != 0; ++at)
        if (text[at] == '%' && text[at + 1] >= '1' && text[at + 1] <= '9' && text[at + 1] - '0' > count)
            count = text[at + 1] - '0';
    return count;
}

bool IsSoundUtf8(const char* text) {
    const size_t length = strlen(text);
    for (size_t at = 0; at < length;) {
        uint32_t codePoint;
        const size_t n = DecodeUtf8(text + at, length - at, codePoint);
        if (n == 0) return false;
        at += n;
    }
    return true;
}

const DosTemplate& TemplateOf(const char* german) {
    if (TemplatesGeneration != CatalogueGeneration()) {
        TemplatesGeneration = CatalogueGeneration();
        TemplatesKept = 0;
        NextTemplate = 0;
    }
    for (size_t k = 0; k < TemplatesKept; ++k)
        if (Templates[k].german == german) return Templates[k];
    DosTemplate& kept = Templates[NextTemplate];
    NextTemplate = (NextTemplate + 1) % KeptTemplates;
    if (TemplatesKept < KeptTemplates) ++TemplatesKept;
    const std::string source = Utf8(german, UntilNul);
    const char* translated = Translate(source.c_str());
    kept.german = german;
    kept.bytes = DosBytes(translated);
    kept.arguments = ArgumentCount(german);
    kept.usable = IsSoundUtf8(translated);
    return kept;
}

// The line's bytes from its template and its arguments as they are; false where only the way
// through UTF-8 gives them.
bool DosLineByTemplate(Message message, const char* german, const MessageArgument* given,
                       std::string& bytes) {
    if (message == Message::ParameterError || message == Message::Usage || message == Message::LongHelp)
        return false;
    const DosTemplate& kept = TemplateOf(german);
    if (!kept.usable) return false;
    MessageArgument arguments[MaxArguments];
    for (int k = 0; k < MaxArguments; ++k) {
        arguments[k] = {"", 0};
        if (k >= kept.arguments || given == nullptr) continue;
        if (given[k].text == nullptr) {
            arguments[k] = given[k];
            continue;
        }
        const char* text = given[k].text;
        const size_t length = given[k].length == UntilNul ? strlen(text) : given[k].length;
        // Through UTF-8 an argument keeps at most 65,535 bytes, and an LF gains a CR: an
        // argument that may grow past them, or holds an LF, takes that way.
        if (length > 0xFFFE / 3 || memchr(text, '\n', length) != nullptr) return false;
        arguments[k] = {text, static_cast<uint16_t>(length)};
    }
    bytes.clear();
    ExpandMessage(kept.bytes.c_str(), arguments,
                  [&](const char* chars, uint16_t count) { bytes.append(chars, count); });
    bytes += "\r\n";
    return true;
}

// A line for standard error: each token of a name (typed, or a found long name) as its text.
std::string WithNames(const std::string& line) {
    std::string text;
    for (size_t at = 0; at < line.size();) {
        const std::string* name = nullptr;
        const size_t token = TypedToken(line.data() + at, line.size() - at, name);
        if (token == 0) {
            text += line[at++];
            continue;
        }
        text += *name;
        at += token;
    }
    return text;
}

// A text of the catalogues with its arguments, as UTF-8.
std::string Expanded(const char* german, const MessageArgument* given, int count) {
    MessageArgument arguments[MaxArguments];
    for (int k = 0; k < MaxArguments; ++k) arguments[k] = k < count ? given[k] : MessageArgument{"", 0};
    std::string line;
    ExpandMessage(Translate(german), arguments,
                  [&](const char* chars, uint16_t n) { line.append(chars, n); });
    return line;
}

// The Linux program's line about an entry or a target that failed (UTF-8, no line end): the name
// quoted, the reason in words, the DOS number for those who look it up.
std::string EntryErrorLine(const char* german, const std::string& quotedName, uint16_t code) {
    const std::string reason = Translate(ErrorWords(code));
    const MessageArgument arguments[3] = {{quotedName.data(), static_cast<uint16_t>(quotedName.size())},
                                          {reason.data(), static_cast<uint16_t>(reason.size())},
                                          {nullptr, code}};
    return Expanded(german, arguments, 3);
}

// An argument of a line (code page 437, tokens for typed and found names) as UTF-8.
std::string ArgumentText(const MessageArgument& argument) {
    return WithNames(Utf8(argument.text, argument.length));
}

}  // namespace

std::string HostErrorLine(Message message, const char* german, const MessageArgument* arguments) {
    switch (message) {
        case Message::FileError:
        case Message::DirectoryError:
            return EntryErrorLine(message == Message::FileError ? FileErrorLine : DirectoryErrorLine,
                                  QuotedName(ArgumentText(arguments[1])), arguments[0].length);
        case Message::NotFound:
            return EntryErrorLine(NotFoundLine, QuotedName(ArgumentText(arguments[1])), arguments[0].length);
        case Message::NoGeometry: {
            const std::string letter = ArgumentText(arguments[0]);
            const MessageArgument drive = {letter.data(), static_cast<uint16_t>(letter.size())};
            return Expanded(NoGeometryLine, &drive, 1);
        }
        default: return WithNames(Utf8Line(message, german, arguments));
    }
}

namespace {

// The okay lines and their error lines, in German as the catalogues know them.
struct OkayAndError {
    const char* okay;
    const char* error;
};
constexpr OkayAndError OkayLines[] = {
    {"Datei %1 okay.", FileErrorLine},
    {"Verzeichnis %1 okay.", DirectoryErrorLine},
};

// A name as an okay line showed it, quoted for its error line: one that holds control
// characters was shown quoted already.
std::string QuotedAsShown(const std::string& shown) {
    const bool quoted = (shown.compare(0, 1, "'") == 0 || shown.compare(0, 2, "$'") == 0) &&
                        shown.find("$'\\") != std::string::npos;
    return quoted ? shown : QuotedName(shown);
}

// The error line of an okay line as shown (in the user's language, UTF-8): the same name, the code.
bool ErrorLineOfOkay(const std::string& okay, uint8_t code, std::string& error) {
    for (const OkayAndError& kind : OkayLines) {
        const std::string shown = Translate(kind.okay);
        const size_t slot = shown.find("%1");
        if (slot == std::string::npos) continue;
        const std::string before = shown.substr(0, slot), after = shown.substr(slot + 2);
        if (okay.size() < before.size() + after.size() || okay.compare(0, before.size(), before) != 0 ||
            okay.compare(okay.size() - after.size(), after.size(), after) != 0)
            continue;
        const std::string name = okay.substr(before.size(), okay.size() - before.size() - after.size());
        error = EntryErrorLine(kind.error, QuotedAsShown(name), code);
        return true;
    }
    return false;
}

}  // namespace

void HostSetQuiet(bool quiet) { Quiet = quiet; }

void HostSetLineTaker(LineTaker take) { Taker = take; }

void HostInstallErrorLines() { HostSetErrorLineMaker(ErrorLineOfOkay); }

void HostLineBytes(Message message, const char* german, const MessageArgument* arguments,
                   std::string& bytes) {
    if (!DosLineByTemplate(message, german, arguments, bytes))
        HostLineBytesThroughUtf8(message, german, arguments, bytes);
}

void HostLineBytesThroughUtf8(Message message, const char* german, const MessageArgument* arguments,
                              std::string& bytes) {
    const bool page = message == Message::Usage || message == Message::LongHelp;
    bytes = DosBytes(page ? Page(message) : Utf8Line(message, german, arguments)) + "\r\n";
}

void DosShowMessage(Message message, const char* german, const MessageArgument* arguments) {
    if (Taker != nullptr && Taker(message, arguments)) return;
    if (Quiet && IsReport(message)) return;
    // The DOS program's bytes: for --cp437, and for tests that read the program's output.
    if (HostOutputHook != nullptr || !HostOutputAsUtf8()) {
        ShowDosLine(german, arguments);
        return;
    }
    if (IsError(message)) {
        const std::string line = HostErrorLine(message, german, arguments) + '\n';
        HostShowErrorLine(line.data(), line.size());
        return;
    }
    // Standard output keeps the program's bytes until they are shown (the lines of held stamps
    // wait there), and shows them as UTF-8. The room of one line serves the next.
    static std::string kept;
    static bool keptInUse = false;
    std::string own;
    std::string& bytes = keptInUse ? own : kept;
    const bool mine = !keptInUse;
    keptInUse = true;
    HostLineBytes(message, german, arguments, bytes);
    WriteDos(bytes);
    if (mine) keptInUse = false;
}
