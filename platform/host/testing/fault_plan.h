// Faults for tests: lets an in-process test reach every error path of the drive services without a
// broken disk. Only code linked into a test sets it; the command line cannot reach it.
#pragma once
#include <stdint.h>

struct FaultPlan {
    // The Nth transfer (1-based, counted since the last reset) of the sector services (INT 25h,
    // INT 26h, AX=7305h) fails with the given critical-error code. 0 = no fault.
    uint32_t failSectorRead = 0;
    uint8_t sectorReadCode = 2;
    uint32_t failSectorWrite = 0;
    uint8_t sectorWriteCode = 0;
    // The classic form of INT 25h/26h is refused with AX=0207h, as DOS does on a large volume.
    bool refuseClassicForm = false;
    // Called before each sector read that is not failed, with its number as counted above: a test
    // may change the image there, as another program may have done since the search.
    void (*beforeSectorRead)(uint32_t read) = nullptr;
    // The same before each sector write that is not failed, with its number.
    void (*beforeSectorWrite)(uint32_t write) = nullptr;

    // The Nth read of volume data made by the INT 21h services (searches, open, close) fails with
    // the given critical-error code, which those services report as 150 + code.
    uint32_t failServiceRead = 0;
    uint8_t serviceReadCode = 2;

    bool refuseDpb = false;     // AH=32h answers FFh
    bool refuseExtDpb = false;  // AX=7302h fails
    bool failOpen = false;      // AX=3D00h fails
    uint16_t failSetTime = 0;   // AX=5701h fails with this DOS error code (0 = no fault)
    bool failClose = false;     // AH=3Eh fails and writes nothing
    // Held stamps: called before their sectors are read afresh (where a program that takes no
    // lock may change an entry since its open), and after that read before their bytes are
    // written (where it may change the bytes between them).
    void (*beforeHeldRead)() = nullptr;
    void (*beforeHeldWrite)() = nullptr;
    // The Nth run of bytes written to an image by a batch (1-based, counted since the last reset)
    // fails with this errno and is not written. 0 = no fault.
    uint32_t failImageRun = 0;
    int imageRunErrno = 5;           // EIO
    bool failImageRunsFrom = false;  // every run from the Nth on fails
    // fdatasync of a written image reports failure.
    bool failSync = false;
    // Batches go by pwrite, as on a kernel without io_uring.
    bool noRing = false;
    // Batches are not stored through a mapping of the image: they go to the kernel as writes.
    bool noMapping = false;
    // The mapping is made 2 MB at a time, as where the whole image does not fit the address space.
    bool mapWindows = false;

    // Host folders: behave as on a kernel without openat2, which walks paths itself.
    bool noOpenat2 = false;

    // Counters the plan compares with; tests may read them.
    uint32_t sectorReads = 0;
    uint32_t sectorWrites = 0;
    uint32_t serviceReads = 0;
    uint32_t imageRuns = 0;
};

extern FaultPlan TheFaultPlan;

inline void ResetFaultPlan() { TheFaultPlan = FaultPlan(); }
