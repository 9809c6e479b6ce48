// The flush of the disks that the run wrote, and what a failed flush means for the lines that
// reported their stamps.
#pragma once
#include <string>
#include <vector>

// Flushes the disks written in this run; false when that failed. Called before the run ends (and
// now and then on a long run), where a failure turns the okay lines since the last good flush
// into error lines.
void HostSetDiskSync(bool (*sync)());
// Whether so many lines wait for a flush of the disks that it is due now.
bool SyncDue();
// Flushes the disks. When that fails, the stamps reported since the last good flush may not be on
// the medium: the okay lines still waiting turn into error lines, and those already shown get
// theirs after them: in UTF-8 on standard error, with --cp437 in `dosLines`, for the caller to
// write as output of their own.
void SyncReportedStamps(std::vector<std::string>& dosLines);
