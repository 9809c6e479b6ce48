// The run: one pass over the arguments, left to right. Options change the working time or the
// directory mode for the targets to their right; every other argument is a target. A command line
// that comes in parts is one run: the pass goes on from one part into the next.
#include "cli/cli.h"
#include "cli/command_tail.h"
#include "platform/dos_services.h"
#include "platform/dos_text.h"
#include "timeval/date_source.h"
#include "timeval/packed_date_time.h"
#include "timeval/time_display.h"
#include "timeval/time_parsers.h"

char TargetName[TargetNameMax + 1];
bool UnixMode = false;

namespace {

CommandTail Tail;
int16_t ArgCount;
int16_t ArgIndex;
char OptionBuffer[OptionBufferSize];
const char* ValueCursor;
char OptionLetter;

// ArgIndex := the next argument, in the next part of the command line when this part is done;
// past the last argument there is none (the empty text).
// (A part holds at least one argument.)
void NextArgument() {
    if (++ArgIndex <= ArgCount) return;
    const char* text = DosMoreCommandTail(Tail.length);
    if (text == nullptr) return;
    Tail.text = text;
    ArgIndex = 1;
    ArgCount = static_cast<int16_t>(CountArguments(Tail));
}

void CopyText(const char* start, uint16_t length, uint16_t limit, char* to) {
    if (length > limit) length = limit;
    for (uint16_t i = 0; i < length; ++i) to[i] = start[i];
    to[length] = 0;
}

// TargetName := argument n cut to its first 80 characters; OptionBuffer := the same text.
void TakeArgument(int16_t n) {
    const char* start;
    uint16_t length;
    FindArgument(Tail, static_cast<uint16_t>(n), start, length);
    if (length > TargetNameMax) length = TargetNameMax;
    CopyText(start, length, TargetNameMax, TargetName);
    CopyText(TargetName, length, TargetNameMax, OptionBuffer);
}

// A value given as the next argument is copied whole (an argument holds at most 127 characters).
void TakeValueArgument(int16_t n) {
    const char* start;
    uint16_t length;
    FindArgument(Tail, static_cast<uint16_t>(n), start, length);
    CopyText(start, length, OptionBufferSize - 1, OptionBuffer);
    ValueCursor = OptionBuffer;
}

void HandleOption() {
    OptionLetter = DosUpper(OptionBuffer[1]);
    if (OptionLetter == 0) {
        // A lone switch character: the next argument is a target, whatever it begins with.
        NextArgument();
        TakeArgument(ArgIndex);
        ProcessTargetArgument(TargetName);
        return;
    }
    if (OptionLetter == '?') ShowUsage();
    if (OptionLetter == 'H') ShowLongHelp();
    if (OptionLetter == 'I') {
        ShowTime(WorkTime);
        return;
    }
    if (OptionLetter == 'U') {
        UnixMode = !UnixMode;
        return;
    }

    ValueCursor = OptionBuffer + 2;
    ParameterArguments[1].text = nullptr;
    if (*ValueCursor == ':' || *ValueCursor == '=') {
        ++ValueCursor;
    } else if (*ValueCursor == 0) {
        NextArgument();
        TakeValueArgument(ArgIndex);
        ParameterArguments[1].text = OptionBuffer;
    }

    if (OptionLetter == 'T' || OptionLetter == 'D') {
        ParseMonthDayTime(ValueCursor, WorkTime);
    } else if (OptionLetter == 'G') {
        ParseGermanDate(ValueCursor, WorkTime);
    } else if (OptionLetter == 'J') {
        ParseJapaneseDate(ValueCursor, WorkTime);
    } else if (OptionLetter == 'F') {
        LoadTimeFromFile(ValueCursor, WorkTime);
    } else if (OptionLetter == 'V') {
        ParseClockTime(ValueCursor, WorkTime);
    } else {
        ParameterArguments[1].text = nullptr;  // the value was not this option's
        ParameterError();
    }
}

}  // namespace

void RunDriver(const char* tail, uint16_t length, bool keepsBlanks) {
    Tail.text = tail;
    Tail.length = length;
    Tail.keepsBlanks = keepsBlanks;
    const uint16_t count = CountArguments(Tail);
    if (count == 0) ShowUsage();
    WorkTime = CaptureClock();
    ArgCount = static_cast<int16_t>(count);
    ArgIndex = 1;
    ParameterArguments[0].text = TargetName;  // an option is worked on from TargetName
    for (;;) {
        TakeArgument(ArgIndex);
        if (OptionBuffer[0] == '/' || OptionBuffer[0] == '-') {
            HandleOption();
        } else {
            ProcessTargetArgument(TargetName);
        }
        NextArgument();
        if (ArgIndex > ArgCount) break;
    }
    DosExit(0);
}
