// Times the search steps of the Linux backend over one directory: a find-first and find-next to
// the end, repeated. Prints one JSON line: the number of matches, the mean cost of a step over
// the whole listing, over its first and its last 1000 steps, and the slowest step.
//
//   kronset_find_bench IMAGE PATTERN [PASSES]
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "platform/dos_services.h"
#include "platform/host/drives/drive_setup.h"

namespace {

uint64_t Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

double Mean(const std::vector<uint64_t>& steps, size_t from, size_t to) {
    uint64_t sum = 0;
    for (size_t i = from; i < to; ++i) sum += steps[i];
    return to > from ? double(sum) / double(to - from) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: kronset_find_bench IMAGE PATTERN [PASSES]\n");
        return 2;
    }
    static HostOptions options;
    options.drives[0] = {'C', argv[1]};
    options.driveCount = 1;
    if (!ConfigureDrives(options)) return 255;
    const int passes = argc > 3 ? atoi(argv[3]) : 5;

    std::vector<uint64_t> best;  // per step, the fastest of the passes
    uint64_t firstPass = 0;
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<uint64_t> steps;
        steps.reserve(0x10000);  // a directory has at most 65536 slots: no reallocation while timing
        FindRecord record;
        const uint64_t start = Now();
        uint64_t before = start;
        DosFindFirst(argv[2], AttrAllEntries, record);
        while (LastError == 0) {
            const uint64_t after = Now();
            steps.push_back(after - before);
            before = after;
            DosFindNext(record);
        }
        if (pass == 0) {
            firstPass = Now() - start;
            best = steps;
        }
        for (size_t i = 0; i < steps.size() && i < best.size(); ++i) best[i] = std::min(best[i], steps[i]);
    }
    const size_t n = best.size();
    const size_t window = std::min<size_t>(1000, n);
    printf("{\"matches\": %zu, \"first_pass_ms\": %.2f, \"ns_per_step\": %.0f, \"ns_first_1000\": %.0f, "
           "\"ns_last_1000\": %.0f, \"slowest_step_us\": %.1f}\n",
           n, firstPass / 1e6, Mean(best, 0, n), Mean(best, 0, window), Mean(best, n - window, n),
           n ? *std::max_element(best.begin(), best.end()) / 1e3 : 0.0);
    return 0;
}
