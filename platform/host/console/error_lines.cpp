#include "error_lines.h"

#include <string.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/host/process/cp437.h"
#include "platform/host/process/output_streams.h"
#include "platform/host/process/standard_streams.h"

namespace {

ErrorLineMaker MakeErrorLine = nullptr;
// Each by the place of its okay line in the output: a batch fails its lines from the last up.
std::vector<std::pair<uint64_t, std::string>> PendingErrors;

// A line of the buffer as it is shown in UTF-8, without its line end: names between NUL bytes
// are UTF-8 already, the program's own bytes code page 437.
std::string LineAsUtf8(const char* bytes, size_t length) {
    std::string text;
    bool inName = false;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t byte = static_cast<uint8_t>(bytes[i]);
        if (byte == 0) {
            inName = !inName;
        } else if (inName) {
            text += static_cast<char>(byte);
        } else if (byte != '\r' && byte != '\n') {
            char encoded[4];
            text.append(encoded, EncodeUtf8(Cp437ToUnicode(byte), encoded));
        }
    }
    return text;
}

}  // namespace

void HostSetErrorLineMaker(ErrorLineMaker make) { MakeErrorLine = make; }

bool QueueErrorLineOf(uint64_t mark, const char* bytes, size_t length, uint8_t code) {
    if (MakeErrorLine == nullptr) return false;
    std::string error;
    if (!MakeErrorLine(LineAsUtf8(bytes, length), code, error)) return false;
    PendingErrors.emplace_back(mark, error + '\n');
    return true;
}

void WritePendingErrors() {
    if (PendingErrors.empty()) return;
    std::vector<std::pair<uint64_t, std::string>> errors;
    errors.swap(PendingErrors);
    std::sort(errors.begin(), errors.end());
    std::string text;
    for (const auto& error : errors) text += error.second;
    HostWriteError(text.data(), text.size());
}

void WritePendingErrorsAtBreak() {
    if (StandardErrorFailed()) return;
    std::sort(PendingErrors.begin(), PendingErrors.end());
    for (const auto& error : PendingErrors) WriteFully(2, error.second.data(), error.second.size());
}

size_t ErrorLineOf(const char* line, size_t length, uint8_t code, char* out, size_t room) {
    static const char Okay[] = " okay.\r\n";
    const size_t okay = sizeof Okay - 1;
    if (length < okay || memcmp(line + length - okay, Okay, okay) != 0) return 0;
    char prefix[16];
    size_t n = 0;
    memcpy(prefix, "Fehler ", 7);
    n = 7;
    char digits[3];
    size_t d = 0;
    do digits[d++] = static_cast<char>('0' + code % 10);
    while ((code /= 10) != 0);
    while (d > 0) prefix[n++] = digits[--d];
    memcpy(prefix + n, " bei ", 5);
    n += 5;
    const size_t total = n + (length - okay) + 3;
    if (total > room) return 0;
    memcpy(out, prefix, n);
    memcpy(out + n, line, length - okay);
    memcpy(out + n + (length - okay), "!\r\n", 3);
    return total;
}
