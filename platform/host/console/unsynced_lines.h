// The lines shown since the disks were last flushed, as the program wrote them: should a flush
// fail, each okay line among them gets its error line. They are flushed (and forgotten) each
// time SyncAtBytes wait, so that they never grow without bound.
#pragma once
#include <stddef.h>

#include <string>

constexpr size_t SyncAtBytes = 4 * 1024 * 1024;
// The most that one write adds past SyncAtBytes before the lines are flushed: a full output buffer.
constexpr size_t UnsyncedSlack = 32 * 1024;

void KeepUnsynced(const char* bytes, size_t length);
size_t UnsyncedBytes();
// The lines kept, which are then forgotten.
std::string TakeUnsynced();
void ForgetUnsynced();
