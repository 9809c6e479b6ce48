// Running a piece of the core against the fake DOS and taking what it printed apart.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "fake_dos.h"

struct Captured {
    int exitCode;  // -1 when the body returned without ending the run
    std::string output;
};

// The body must not own objects with destructors: DosExit jumps over its frame.
inline Captured Capture(const std::function<void()>& body) {
    Fake().output.clear();
    const int code = RunCaptured(body);
    return {code, Fake().output};
}

// The lines of `output`, each of which must end with CR LF; `complete` turns false when a line
// holds a lone CR or LF or the output does not end with CR LF.
inline std::vector<std::string> SplitCrLfLines(const std::string& output, bool& complete) {
    std::vector<std::string> lines;
    complete = true;
    size_t start = 0;
    while (start < output.size()) {
        const size_t end = output.find("\r\n", start);
        if (end == std::string::npos) {
            complete = false;
            lines.push_back(output.substr(start));
            break;
        }
        lines.push_back(output.substr(start, end - start));
        start = end + 2;
    }
    for (const std::string& line : lines)
        if (line.find_first_of("\r\n") != std::string::npos) complete = false;
    return lines;
}
