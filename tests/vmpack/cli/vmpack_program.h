// The vmpack program the command tests run: the Linux build, or the 64-bit
// Windows build (vmpack.exe) under wine64, started from the same table.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

struct VmpackProgram {
    std::string label;                // "Linux" or "Windows"
    std::vector<std::string> prefix;  // what starts it: the program, or wine64 and vmpack.exe
    bool windows = false;
    // Whether it was built with the photo libraries, so that it makes
    // HEIC, WebP and AVIF photos JPEGs rather than refusing them.
    bool convertsPhotos = false;
};

struct Outcome {
    int status;
    std::string out, err;  // Windows line ends (CR LF) read as LF
    long peakKiB = 0;      // the largest resident size of the process (of wine64's, for the Windows build)
    double seconds = 0;    // from start to end
};

// A whole file as text, and a file written from text.
std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& text);

VmpackProgram LinuxVmpack();

// The Windows build under wine64, in a Wine prefix of its own (made on first
// use). False (with the reason) when this build was configured without
// vmpack.exe; a configured one that cannot be run is a test failure.
bool WindowsVmpack(VmpackProgram* program, std::string* why);

// Runs vmpack with these arguments inside folder, stdin empty.
Outcome RunVmpackIn(const VmpackProgram& program, const std::string& folder, const std::vector<std::string>& args);

// For a test that needs the Windows build: skips where it is not built.
#define REQUIRE_WINDOWS_VMPACK(program)                                 \
    VmpackProgram program;                                              \
    do {                                                                \
        std::string why_;                                               \
        if (!WindowsVmpack(&program, &why_)) {                          \
            if (why_.empty())                                           \
                GTEST_SKIP() << "vmpack.exe was not built";             \
            FAIL() << why_;                                             \
        }                                                               \
    } while (0)

// A test run once by each build of vmpack: "Linux", then "Windows"
// (vmpack.exe under wine64, skipped where it was not built).
class EachVmpack : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override;
    VmpackProgram program;
};
