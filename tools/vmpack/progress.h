// A progress bar on stderr, drawn only when stderr is a terminal.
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

Progress StartProgress(uint64_t total);
void ShowProgress(Progress* progress, uint64_t done, const std::string& label);
void EndProgress(Progress* progress);
