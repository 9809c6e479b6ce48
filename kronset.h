// The program entry: both platforms call it once the process is set up.
#pragma once

// Settings a platform may give the run beyond its command tail (the Linux front end's options).
struct RunSwitches {
    bool recursive = false;  // every target also applies in every subdirectory below it
    bool allStamps = false;  // creation and last-access stamps get the working time as well
};

// Called before KronsetMain by a platform that offers them; without it both are off.
void SetRunSwitches(const RunSwitches& switches);

[[noreturn]] void KronsetMain();
// The same, after a pass that refuses a command line the run would refuse before any target is
// touched (the Linux program; KRONSET.COM works left to right, as DOS programs do).
[[noreturn]] void KronsetMainCheckingFirst();
// That pass alone, ending the program where the run would refuse the command line: for a
// platform that does its own work on the targets (the Linux listing).
void CheckKronsetCommandLine();
