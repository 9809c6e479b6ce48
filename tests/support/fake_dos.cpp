#include "fake_dos.h"

#include "platform/dos_text.h"

#include <setjmp.h>

#include <vector>

namespace {

FakeDos TheFake;
jmp_buf* ExitTarget = nullptr;
int ExitCode = -1;
std::vector<const void*> FarObjects;

}  // namespace

FakeDos& Fake() { return TheFake; }

void ResetFake() {
    TheFake = FakeDos();
    LastError = 0;
}

int RunCaptured(const std::function<void()>& body) {
    jmp_buf target;
    jmp_buf* outer = ExitTarget;
    ExitTarget = &target;
    ExitCode = -1;
    if (setjmp(target) == 0) body();
    ExitTarget = outer;
    return ExitCode;
}

void DosGetDate(uint16_t& year, uint8_t& month, uint8_t& day, uint8_t& weekday) {
    ++TheFake.clockReads;
    year = TheFake.year;
    month = TheFake.month;
    day = TheFake.day;
    weekday = 0;
}

void DosGetTime(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths) {
    ++TheFake.clockReads;
    hour = TheFake.hour;
    minute = TheFake.minute;
    second = TheFake.second;
    hundredths = 99;
}

void DosFindFirst(const char* pattern, uint8_t attributes, FindRecord& record) {
    if (TheFake.findFirst) TheFake.findFirst(pattern, attributes, record);
    else LastError = 2;
}

void DosFindNext(FindRecord& record) {
    if (TheFake.findNext) TheFake.findNext(record);
    else LastError = 18;
}

bool DosOpenFile(const char* path, uint8_t mode, uint16_t& handle) {
    return TheFake.openFile ? TheFake.openFile(path, mode, handle) : false;
}

bool DosSetFileTime(uint16_t handle, uint16_t time, uint16_t date) {
    if (TheFake.setFileTime) return TheFake.setFileTime(handle, time, date);
    LastError = 6;
    return false;
}

// The further stamps succeed, as on a DOS 7 kernel.
bool DosSetFileCreationTime(uint16_t, uint16_t, uint16_t) {
    LastError = 0;
    return true;
}

bool DosSetFileAccessDate(uint16_t, uint16_t) {
    LastError = 0;
    return true;
}

bool DosCloseFile(uint16_t handle) { return TheFake.closeFile ? TheFake.closeFile(handle) : true; }

bool DosHandleIsDevice(uint16_t handle) {
    return TheFake.handleIsDevice ? TheFake.handleIsDevice(handle) : false;
}

uint8_t DosUpperCaseChar(uint8_t c) { return DosUpper(c); }

// The fake drives are disks, as DOS's are.
uint8_t DosSetHostDirectoryTime(const FindRecord&, uint32_t, bool) { return DirectoryOnDisk; }

void DosCheckBreak() {}

uint8_t DosGetDpb(uint8_t drive, uint8_t block[DpbSize]) {
    return TheFake.getDpb ? TheFake.getDpb(drive, block) : 0xFF;
}

bool DosGetExtDpb(uint8_t drive, uint8_t* buffer, uint16_t length) {
    return TheFake.getExtDpb ? TheFake.getExtDpb(drive, buffer, length) : false;
}

void DosLockVolume(uint8_t drive, uint8_t level, uint16_t permissions) {
    if (TheFake.lockVolume) TheFake.lockVolume(drive, level, permissions);
}

void DosUnlockVolume(uint8_t drive) {
    if (TheFake.unlockVolume) TheFake.unlockVolume(drive);
}

void DosFlushDrive(uint8_t drive) {
    if (TheFake.flushDrive) TheFake.flushDrive(drive);
}

bool DosAbsRead(uint8_t drive, uint16_t count, uint16_t sector, void* buffer, uint16_t& ax) {
    if (TheFake.absRead) return TheFake.absRead(drive, count, sector, buffer, ax);
    ax = 0x0201;
    return false;
}

bool DosAbsWrite(uint8_t drive, uint16_t count, uint16_t sector, void* buffer, uint16_t& ax) {
    if (TheFake.absWrite) return TheFake.absWrite(drive, count, sector, buffer, ax);
    ax = 0x0201;
    return false;
}

bool DosExtAbsReadWrite(uint8_t drive, uint16_t mode, void* packet, uint16_t& ax) {
    if (TheFake.extAbsReadWrite) return TheFake.extAbsReadWrite(drive, mode, packet, ax);
    ax = 1;
    return false;
}

uint32_t DosFarAddress(const void* object) {
    for (size_t i = 0; i < FarObjects.size(); ++i)
        if (FarObjects[i] == object) return static_cast<uint32_t>(0xF000u + i) << 16;
    FarObjects.push_back(object);
    return static_cast<uint32_t>(0xF000u + FarObjects.size() - 1) << 16;
}

void* FakeNearPointer(uint32_t far) {
    const size_t index = (far >> 16) - 0xF000u;
    if (index >= FarObjects.size()) return nullptr;
    return const_cast<void*>(FarObjects[index]);
}

void DosWriteOutput(const char* bytes, uint16_t length) { TheFake.output.append(bytes, length); }

void DosShowMessage(Message message, const char* german, const MessageArgument* arguments) {
    TheFake.messages.push_back(message);
    ExpandMessage(german, arguments, DosWriteOutput);
    DosWriteOutput("\r\n", 2);
}
uint16_t DosFoundName(const FindRecord& record, char* name) {
    __builtin_memcpy(name, record.nameChars(), record.nameLength());
    return record.nameLength();
}

void DosExit(uint8_t code) {
    ExitCode = code;
    if (ExitTarget != nullptr) longjmp(*ExitTarget, 1);
    abort();
}

bool DosTailKeepsBlanks() { return TheFake.tailKeepsBlanks; }

void DosNoteFailedTarget() { ++TheFake.failedTargets; }

const char* DosCommandTail(uint16_t& length) {
    TheFake.tailsTaken = 0;
    length = static_cast<uint16_t>(TheFake.tail.size());
    return TheFake.tail.data();
}

const char* DosMoreCommandTail(uint16_t& length) {
    if (TheFake.tailsTaken == TheFake.moreTails.size()) return nullptr;
    const std::string& part = TheFake.moreTails[TheFake.tailsTaken++];
    length = static_cast<uint16_t>(part.size());
    return part.data();
}
