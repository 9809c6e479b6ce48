// Whether the run reported a failed target: it then ends with 1 where DOS ends it with 0.
#pragma once

bool RunFailed();
void MarkRunFailed();
// A new command tail is a new run.
void ResetRunOutcome();
