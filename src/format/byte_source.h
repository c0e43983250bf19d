// The seam through which the portable core reads and writes bytes: the same
// package and decoder code runs over Win32 file handles in the installer and
// over stdio files or memory in the toolkit and the tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct ByteSource {
    // Reads up to n bytes; returns the number delivered (0 at end or error).
    size_t (*read)(void* context, void* buffer, size_t n);
    // Moves to an absolute position; false on failure.
    bool (*seek)(void* context, uint64_t position);
    // Current absolute position.
    uint64_t (*tell)(void* context);
    uint64_t size;  // length of the whole file
    void* context;
};

struct ByteSink {
    // Writes n bytes; returns the number the destination accepted.
    size_t (*write)(void* context, const void* buffer, size_t n);
    void* context;
};

// Reads exactly n bytes; false on a short read.
bool ReadExact(ByteSource* source, void* buffer, size_t n);
// Moves by a relative distance, never past the end of the file.
bool SkipBytes(ByteSource* source, uint64_t n);
bool SeekTo(ByteSource* source, uint64_t position);

uint16_t LoadLe16(const uint8_t* p);
uint32_t LoadLe32(const uint8_t* p);

// A source over a block of memory the caller keeps alive.
struct MemorySource {
    const uint8_t* data;
    size_t length;
    size_t position;
};
ByteSource MakeMemorySource(MemorySource* memory, const void* data, size_t length);

// A source over length bytes of another source from start, as a file of
// its own: positions count from start, and nothing past its end is read.
// The whole source is moved on every read, so others may share it.
struct RangeSource {
    ByteSource* whole;
    uint64_t start;
    uint64_t length;
    uint64_t position;
};
ByteSource MakeRangeSource(RangeSource* range, ByteSource* whole, uint64_t start, uint64_t length);

// A source over a stdio stream opened for binary reading.
ByteSource MakeFileSource(FILE* file);
// A sink over a stdio stream opened for binary writing.
ByteSink MakeFileSink(FILE* file);
// A sink that accepts and forgets everything (for verification).
ByteSink MakeNullSink();
