// A scriptable DOS for unit tests of the core: output is captured, the end of the run returns to
// the test through RunCaptured, and every disk service calls a hook that a test may set.
#pragma once
#include <stdint.h>

#include <functional>
#include <string>

#include "platform/dos_services.h"

struct FakeDos {
    // Clock answered by DosGetDate / DosGetTime.
    uint16_t year = 2024;
    uint8_t month = 3, day = 15, hour = 14, minute = 30, second = 45;
    int clockReads = 0;

    std::string tail;  // the command tail
    bool tailKeepsBlanks = false;
    int failedTargets = 0;  // DosNoteFailedTarget calls
    std::string output;     // everything written to standard output

    std::function<void(const char*, uint8_t, FindRecord&)> findFirst;
    std::function<void(FindRecord&)> findNext;
    std::function<bool(const char*, uint8_t, uint16_t&)> openFile;
    std::function<bool(uint16_t, uint16_t, uint16_t)> setFileTime;
    std::function<bool(uint16_t)> closeFile;
    std::function<bool(uint16_t)> handleIsDevice;
    std::function<uint8_t(uint8_t, uint8_t*)> getDpb;
    std::function<bool(uint8_t, uint8_t*, uint16_t)> getExtDpb;
    std::function<void(uint8_t, uint8_t, uint16_t)> lockVolume;
    std::function<void(uint8_t)> unlockVolume;
    std::function<void(uint8_t)> flushDrive;
    std::function<bool(uint8_t, uint16_t, uint16_t, void*, uint16_t&)> absRead;
    std::function<bool(uint8_t, uint16_t, uint16_t, void*, uint16_t&)> absWrite;
    std::function<bool(uint8_t, uint16_t, void*, uint16_t&)> extAbsReadWrite;
};

// The fake of the running test; ResetFake restores every field (RunCaptured keeps them).
FakeDos& Fake();
void ResetFake();

// Runs `body` (which may end the run through DosExit) and returns the exit code, or -1 when the
// body returned without ending the run.
int RunCaptured(const std::function<void()>& body);

// Resolves a far address made by DosFarAddress back to the object.
void* FakeNearPointer(uint32_t far);
