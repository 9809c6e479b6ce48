// The program entry: both platforms call it once the process is set up.
#pragma once

[[noreturn]] void KronsetMain();
