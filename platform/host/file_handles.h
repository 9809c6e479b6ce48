// The file handles of DosOpenFile: which directory entry each one stands for, and the stamp that
// DosSetFileTime left for the close to write.
#pragma once

// Drops every open handle without writing (between in-process test runs).
void CloseAllHandles();
