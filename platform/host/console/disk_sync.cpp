#include "disk_sync.h"

#include <stdint.h>

#include "error_lines.h"
#include "output_buffer.h"
#include "platform/host/process/run_outcome.h"
#include "unsynced_lines.h"

namespace {

bool (*SyncDisks)() = nullptr;
// A failed flush of the disks is a write fault: 19 + 10.
constexpr uint8_t UnsyncedError = 29;

// Each okay line of `text` (shown already) followed by its error line.
void ErrorLinesOfShown(const std::string& text, std::vector<std::string>& dosLines) {
    const uint64_t flushed = HostOutputMark() - OutputWaiting();
    const uint64_t first = flushed >= text.size() ? flushed - text.size() : 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        // Lines with long names may be long: room for the whole line and the error's words.
        std::string line(end - at + 32, '\0');
        if (ErrorLinesInUtf8() && QueueErrorLineOf(first + at, text.data() + at, end - at, UnsyncedError)) {
            at = end;
            continue;
        }
        const size_t n = ErrorLineOf(text.data() + at, end - at, UnsyncedError, &line[0], line.size());
        if (n != 0) dosLines.emplace_back(line.data(), n);
        at = end;
    }
}

}  // namespace

void HostSetDiskSync(bool (*sync)()) { SyncDisks = sync; }

bool SyncDue() { return UnsyncedBytes() >= SyncAtBytes; }

void SyncReportedStamps(std::vector<std::string>& dosLines) {
    if (SyncDisks == nullptr || SyncDisks()) {
        ForgetUnsynced();
        return;
    }
    MarkRunFailed();
    const std::string shown = TakeUnsynced();
    FailWaitingLines(UnsyncedError);
    ErrorLinesOfShown(shown, dosLines);
}
