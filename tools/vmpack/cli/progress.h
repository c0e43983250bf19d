// A progress bar on stderr, drawn only when stderr is a terminal and the
// command was not asked to be quiet.
#pragma once
#include <cstdint>
#include <string>

struct Progress {
    bool enabled;
    uint64_t total;
    uint64_t done;
    int lastPercent;
    std::string label;
};

Progress StartProgress(uint64_t total, bool quiet);
// Both accept nullptr (nobody watches) and do nothing then.
void ShowProgress(Progress* progress, uint64_t done, const std::string& label);
void EndProgress(Progress* progress);
