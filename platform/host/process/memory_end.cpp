#include "memory_end.h"

#include <stdlib.h>
#include <unistd.h>

#include <new>

#include "break_state.h"
#include "host_report.h"

namespace {

// Room for what the run does between the failed allocation and its next safe point (the end of
// the line being made, the held stamps written): given back at the first failure. Untouched, it
// costs address space and no memory.
constexpr size_t ReserveBytes = 1u << 20;
void* Reserve = nullptr;

bool Told = false;

void OnNoMemory() {
    if (!Told) HostReport("out of memory: the run ends");
    Told = true;
    if (Reserve != nullptr) {
        free(Reserve);
        Reserve = nullptr;
        // The allocation is tried again, from the reserve, and the run ends at its next safe
        // point: where the allocation failed, the stamps of lines already made may be on their
        // way to the disk.
        BreakPending = 1;
        return;
    }
    // The reserve did not carry the run to a safe point: it ends here all the same.
    BreakPending = 1;
    if (Ending) _exit(255);
    EndRunByBreak();
}

}  // namespace

void HostInstallMemoryEnd() {
    Reserve = malloc(ReserveBytes);
    std::set_new_handler(OnNoMemory);
}
