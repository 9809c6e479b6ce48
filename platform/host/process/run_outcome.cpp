#include "run_outcome.h"

#include "platform/dos_services.h"

namespace {

bool FailedTarget = false;

}  // namespace

bool RunFailed() { return FailedTarget; }

void MarkRunFailed() { FailedTarget = true; }

void ResetRunOutcome() { FailedTarget = false; }

void DosNoteFailedTarget() { FailedTarget = true; }
