#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_dos.h"
#include "writers/file_handle_method.h"

namespace {

constexpr PackedDateTime Stamp = 0x28210000u | 0x6000u;  // 1.1.2000 12:00:00

struct HandleLog {
    std::vector<std::string> opened;
    std::vector<std::string> calls;
};

// Opens succeed with handle 7 unless told otherwise; set-time and close succeed.
void ServeFiles(HandleLog& log, bool openOk = true, uint16_t setTimeError = 0, bool closeOk = true) {
    ResetFake();
    Fake().openFile = [&log, openOk](const char* path, uint8_t mode, uint16_t& handle) {
        log.opened.push_back(path);
        log.calls.push_back("open mode " + std::to_string(mode));
        handle = 7;
        return openOk;
    };
    Fake().setFileTime = [&log, setTimeError](uint16_t handle, uint16_t time, uint16_t date) {
        log.calls.push_back("settime " + std::to_string(handle) + " " + std::to_string(time) + " " +
                            std::to_string(date));
        LastError = setTimeError;
        return setTimeError == 0;
    };
    Fake().closeFile = [&log, closeOk](uint16_t handle) {
        log.calls.push_back("close " + std::to_string(handle));
        return closeOk;
    };
}

struct PathCase {
    const char* target;
    const char* found;
    const char* opened;
};

TEST(SetFileTimeByHandle, OpensDirectoryPartOfTargetFollowedByFoundName) {
    const PathCase cases[] = {
        {"C:\\SUB\\DIR\\*.TXT", "A.TXT", "C:\\SUB\\DIR\\A.TXT"},
        {"b:x*", "XY", "b:XY"},                             // drive and colon only
        {"*.c", "MAIN.C", "MAIN.C"},                        // no separator: current directory
        {"..\\readme", "README", "..\\README"},             // path as typed, name as the directory holds it
        {"sub/deeper/*.txt", "A.TXT", "sub/deeper/A.TXT"},  // "/" ends the directory part too
        {"c:\\a/b\\f?", "FX", "c:\\a/b\\FX"},               // the last of the three separators counts
        {"c:/x", "X", "c:/X"},
    };
    for (const PathCase& c : cases) {
        HandleLog log;
        ServeFiles(log);
        const std::string found = c.found;
        EXPECT_TRUE(SetFileTimeByHandle(c.target, found.data(), static_cast<uint8_t>(found.size()), Stamp))
            << c.target;
        EXPECT_EQ(log.opened, std::vector<std::string>{c.opened}) << c.target;
    }
}

TEST(SetFileTimeByHandle, DirectoryPartOfMoreThan67CharactersIsAFailedOpen) {
    const std::string name = "NAME.EXT";
    for (size_t partLength : {66u, 67u, 68u, 76u}) {
        const std::string target = std::string(partLength - 1, 'D') + "\\*.*";
        HandleLog log;
        ServeFiles(log);
        LastError = 0;
        const bool ok = SetFileTimeByHandle(target.c_str(), name.data(), 8, Stamp);
        if (partLength <= 67) {
            EXPECT_TRUE(ok);
            ASSERT_EQ(log.opened.size(), 1u);
            EXPECT_EQ(log.opened[0], target.substr(0, partLength) + name);
        } else {
            // Never a cut path: nothing is opened, and LastError keeps the search's 0.
            EXPECT_FALSE(ok) << partLength;
            EXPECT_TRUE(log.calls.empty()) << partLength;
            EXPECT_EQ(LastError, 0);
        }
    }
}

TEST(SetFileTimeByHandle, OpenSetTimeCloseInOrderWithTimeAndDateWords) {
    HandleLog log;
    ServeFiles(log);
    EXPECT_TRUE(SetFileTimeByHandle("X", "X", 1, Stamp));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"open mode 0", "settime 7 24576 10273", "close 7"}));
}

TEST(SetFileTimeByHandle, FailureTable) {
    struct Case {
        const char* what;
        bool openOk;
        uint16_t setTimeError;
        bool closeOk;
        std::vector<std::string> calls;
        uint16_t lastError;
    } cases[] = {
        // A failed open leaves LastError as it was (here 9) and makes no further call.
        {"open", false, 0, true, {"open mode 0"}, 9},
        // A failed set-time keeps its code; the handle is closed all the same.
        {"settime", true, 5, true, {"open mode 0", "settime 7 24576 10273", "close 7"}, 5},
        {"settime and close", true, 5, false, {"open mode 0", "settime 7 24576 10273", "close 7"}, 5},
        // A failed close after a good set-time: false with LastError 0.
        {"close", true, 0, false, {"open mode 0", "settime 7 24576 10273", "close 7"}, 0},
    };
    for (const Case& c : cases) {
        HandleLog log;
        ServeFiles(log, c.openOk, c.setTimeError, c.closeOk);
        LastError = 9;
        EXPECT_FALSE(SetFileTimeByHandle("A", "A", 1, Stamp)) << c.what;
        EXPECT_EQ(log.calls, c.calls) << c.what;
        EXPECT_EQ(LastError, c.lastError) << c.what;
    }
}

}  // namespace
