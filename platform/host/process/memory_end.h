// A run that runs out of memory ends as a break ends it: its lines made whole, the stamps they
// report written and flushed, a note on standard error, exit code 255; never an abort with lines
// that no stamp matches.
#pragma once

// Puts memory aside for the way to the run's next safe point and makes a failed allocation give
// it back and end the run there.
void HostInstallMemoryEnd();
