// The two buffered streams between the byte-at-a-time decoder and the files:
// ReadPtr hands out a packaged file's stored bytes from a 16 KiB buffer and
// never asks the file for more than the caller still has unread; WritePtr
// collects decoded bytes and writes them in 16 KiB chunks, the last chunk
// being exactly what is left of the declared size.
#pragma once
#include <cstdint>

#include "format/byte_source.h"

enum { STREAM_BUFFER_SIZE = 16384 };

struct InputReader {
    uint8_t buffer[STREAM_BUFFER_SIZE];
    int16_t available;  // bytes not yet handed out; below 1 refills
    int16_t position;   // next byte to hand out
};

struct OutputWriter {
    uint8_t buffer[STREAM_BUFFER_SIZE];
    int16_t filled;      // bytes collected
    int16_t chunkSize;   // bytes at which the buffer is written
    uint16_t chunkFlag;  // chunk size of the current chunk is known
    uint32_t written;    // bytes of the current file written so far
    bool failed;         // a chunk write was refused; nothing more is written
};

// Each stream's state is the caller's (the decoder keeps both in its
// context), so nothing here is process-wide and nothing allocates.

// Next stored byte. remaining counts the bytes of the packaged file not yet
// taken, this one included. ReadPtr(reader, nullptr, 0) resets the reader.
uint16_t ReadPtr(InputReader* reader, ByteSource* input, uint32_t remaining);

// Appends one byte of a file of declared size total. WritePtr(writer,
// nullptr, 0, 0) resets the writer. A refused chunk write marks the writer
// failed instead of ending the process; the caller decides what to tell
// the user.
void WritePtr(OutputWriter* writer, ByteSink* output, uint8_t byte, uint32_t total);

// True once a chunk write since the last reset was refused.
bool WriterFailed(const OutputWriter* writer);

// Bulk access for a caller that takes several stored bytes at once: the
// bytes of the last refill not yet handed out (none after a reset or once
// they are used up; ReadPtr then refills). TakeRead(n) hands out n of them.
struct ReadWindow {
    const uint8_t* next;
    uint32_t count;
};
ReadWindow PeekRead(const InputReader* reader);
void TakeRead(InputReader* reader, uint32_t n);

// Bulk access for a caller that produces several bytes at once: where the
// next bytes go, with *room set to how many fit before the chunk being
// collected is complete. CommitWrite hands over n <= room bytes placed
// there and writes the chunk once it is complete, exactly as n WritePtr
// calls would.
uint8_t* WriteSpace(OutputWriter* writer, uint32_t total, uint32_t* room);
void CommitWrite(OutputWriter* writer, ByteSink* output, uint32_t n);
