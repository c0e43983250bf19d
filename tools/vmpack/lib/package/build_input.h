// An input of a build, read when the build comes to it: the front end says
// its name and size up front, and opens it (a file, a slice of a file the
// browser holds, memory) only when the build needs its bytes, closing it as
// soon as the build is done with it. A build of thousands of inputs so
// holds one open at a time, and reads it in bounded pieces.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "request/exit_status.h"
#include "format/byte_source.h"

// An input opened for reading: a source over its bytes (positions from 0),
// and what ends the reading (may be empty). The source's context stays
// valid until close.
struct OpenedInput {
    ByteSource source = {};
    std::function<void()> close;
};

struct NamedInput {
    std::string name;            // as the author gave it (a path as typed), for messages
    uint64_t size = 0;           // as found before the build; the build reads exactly this many bytes
    // Not empty when the input could not be found or sized: the message (a
    // FAULT_FILE), reported when the build comes to this input, so checks
    // that come earlier still speak first.
    std::string unreadable;
    // Opens the input; on failure fills why with a message that names it.
    std::function<bool(OpenedInput* opened, std::string* why)> open;
};

// An input held in memory (a test's bytes, a file the build wrote itself).
NamedInput MemoryInput(const std::string& name, std::vector<uint8_t> bytes);

// An input held open while one step reads it; closed by CloseInput or when
// it goes out of scope, whichever comes first.
struct InputReading {
    const NamedInput* input = nullptr;
    OpenedInput opened;
    bool isOpen = false;
    ~InputReading();
};

// Opens the input (FAULT_FILE when it cannot be opened or was refused when
// it was found).
bool OpenInput(const NamedInput& input, InputReading* reading, Failure* failure);
void CloseInput(InputReading* reading);

// Reads n bytes at position of an open input; a short read is a FAULT_FILE
// that says the input changed while it was read.
bool ReadInputAt(InputReading* reading, uint64_t position, uint8_t* buffer, size_t n, Failure* failure);

// After the input's size in bytes, nothing more: a FAULT_FILE otherwise.
bool CheckInputEnds(InputReading* reading, Failure* failure);

// Reads the whole input (opened and closed here) into *bytes: one claimed
// larger than limit is refused as too large before any of it is read.
bool ReadInputWhole(const NamedInput& input, uint64_t limit, std::vector<uint8_t>* bytes, Failure* failure);

// Reads the first bytes of the input, at most limit of them (opened and
// closed here).
bool ReadInputHead(const NamedInput& input, size_t limit, std::vector<uint8_t>* head, Failure* failure);
