// Any command tail through the whole run driver: options, parsers, targets and help texts, over
// the scriptable DOS (no drive answers a search), without and with the checking pass before it.
// The run must end through DosExit with 0 or 255.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "kronset.h"
#include "support/fake_dos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 127) size = 127;  // the DOS command tail holds at most 127 characters
    ResetFake();
    Fake().tail.assign(reinterpret_cast<const char*>(data), size);
    const int code = RunCaptured([] { KronsetMain(); });
    if (code != 0 && code != 255) abort();
    // The Linux program's way: the checking pass first, then the same run.
    ResetFake();
    Fake().tail.assign(reinterpret_cast<const char*>(data), size);
    const int checked = RunCaptured([] { KronsetMainCheckingFirst(); });
    if (checked != 0 && checked != 255) abort();
    return 0;
}
