/*
 * Implements the buffered reader and writer. ReadPtr refills its buffer from the source only once
 * every byte has been handed out. Writes go through WriteSpace and CommitWrite: WriteSpace sizes
 * each chunk from what is left of the file, and CommitWrite hands the chunk to the sink once it is
 * full.
 */
#include "codec/byte_streams.h"

#include <cstring>

uint16_t ReadPtr(InputReader* reader, ByteSource* input, uint32_t remaining)
{
    if (input == nullptr && remaining == 0) {
        std::memset(reader->buffer, 0, sizeof reader->buffer);
        reader->available = 0;
        reader->position = 0;
        return 0;
    }
    if (reader->available < 1) {
        // Asking for at most remaining bytes keeps the source from being read past the end of this
        // packaged file.
        uint32_t request = remaining < uint32_t(STREAM_BUFFER_SIZE) ? remaining : uint32_t(STREAM_BUFFER_SIZE);
        size_t got = input->read(input->context, reader->buffer, request);
        reader->available = static_cast<int16_t>(got);
        reader->position = 0;
    }
    // When a refill delivers nothing the byte at the start of the buffer is
    // handed out again and the next call tries once more.
    uint16_t byte = reader->buffer[reader->position & (STREAM_BUFFER_SIZE - 1)];
    if (reader->available > 0) {
        ++reader->position;
        --reader->available;
    }
    return byte;
}

void WritePtr(OutputWriter* writer, ByteSink* output, uint8_t byte, uint32_t total)
{
    if (output == nullptr && byte == 0 && total == 0) {
        std::memset(writer, 0, sizeof *writer);
        return;
    }
    uint32_t room;
    *WriteSpace(writer, total, &room) = byte;
    CommitWrite(writer, output, 1);
}

uint8_t* WriteSpace(OutputWriter* writer, uint32_t total, uint32_t* room)
{
    if (!writer->chunkFlag) {
        // A count that has reached total belongs to a finished file, so counting starts over at 0.
        if (writer->written >= total)
            writer->written = 0;
        uint32_t left = total - writer->written;
        // Each chunk is the lesser of 16384 and what is left. For example, a 40000-byte file is
        // written as 16384, 16384 and 7232 bytes.
        writer->chunkSize = static_cast<int16_t>(left < uint32_t(STREAM_BUFFER_SIZE) ? left : uint32_t(STREAM_BUFFER_SIZE));
        writer->chunkFlag = 1;
    }
    *room = writer->chunkSize > writer->filled ? static_cast<uint32_t>(writer->chunkSize - writer->filled) : 0;
    return writer->buffer + writer->filled;
}

void CommitWrite(OutputWriter* writer, ByteSink* output, uint32_t n)
{
    writer->filled = static_cast<int16_t>(writer->filled + n);
    if (writer->filled < writer->chunkSize && writer->filled < STREAM_BUFFER_SIZE)
        return;
    // After a refused write, later chunks are still counted but not handed to the sink, so written
    // keeps following the declared size.
    if (!writer->failed) {
        size_t count = static_cast<size_t>(writer->filled);
        if (output->write(output->context, writer->buffer, count) != count)
            writer->failed = true;
    }
    writer->written += static_cast<uint32_t>(writer->filled);
    writer->filled = 0;
    // Clearing chunkFlag makes the next WriteSpace size the following chunk.
    writer->chunkFlag = 0;
}

bool WriterFailed(const OutputWriter* writer)
{
    return writer->failed;
}

ReadWindow PeekRead(const InputReader* reader)
{
    ReadWindow window = {reader->buffer + reader->position,
                         reader->available > 0 ? static_cast<uint32_t>(reader->available) : 0u};
    return window;
}

void TakeRead(InputReader* reader, uint32_t n)
{
    reader->position = static_cast<int16_t>(reader->position + n);
    reader->available = static_cast<int16_t>(reader->available - n);
}
