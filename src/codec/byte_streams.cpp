#include "codec/byte_streams.h"

#include <cstring>

static InputReader g_reader;
static OutputWriter g_writer;

uint16_t ReadPtr(ByteSource* input, uint32_t remaining)
{
    if (input == nullptr && remaining == 0) {
        std::memset(g_reader.buffer, 0, sizeof g_reader.buffer);
        g_reader.available = 0;
        g_reader.position = 0;
        return 0;
    }
    if (g_reader.available < 1) {
        uint32_t request = remaining < uint32_t(STREAM_BUFFER_SIZE) ? remaining : uint32_t(STREAM_BUFFER_SIZE);
        size_t got = input->read(input->context, g_reader.buffer, request);
        g_reader.available = static_cast<int16_t>(got);
        g_reader.position = 0;
    }
    // When a refill delivers nothing the byte at the start of the buffer is
    // handed out again and the next call tries once more.
    uint16_t byte = g_reader.buffer[g_reader.position & (STREAM_BUFFER_SIZE - 1)];
    if (g_reader.available > 0) {
        ++g_reader.position;
        --g_reader.available;
    }
    return byte;
}

void WritePtr(ByteSink* output, uint8_t byte, uint32_t total)
{
    if (output == nullptr && byte == 0 && total == 0) {
        std::memset(&g_writer, 0, sizeof g_writer);
        return;
    }
    uint32_t room;
    *WriteSpace(total, &room) = byte;
    CommitWrite(output, 1);
}

uint8_t* WriteSpace(uint32_t total, uint32_t* room)
{
    if (!g_writer.chunkFlag) {
        if (g_writer.written >= total)
            g_writer.written = 0;
        uint32_t left = total - g_writer.written;
        g_writer.chunkSize = static_cast<int16_t>(left < uint32_t(STREAM_BUFFER_SIZE) ? left : uint32_t(STREAM_BUFFER_SIZE));
        g_writer.chunkFlag = 1;
    }
    *room = g_writer.chunkSize > g_writer.filled ? static_cast<uint32_t>(g_writer.chunkSize - g_writer.filled) : 0;
    return g_writer.buffer + g_writer.filled;
}

void CommitWrite(ByteSink* output, uint32_t n)
{
    g_writer.filled = static_cast<int16_t>(g_writer.filled + n);
    if (g_writer.filled < g_writer.chunkSize && g_writer.filled < STREAM_BUFFER_SIZE)
        return;
    if (!g_writer.failed) {
        size_t count = static_cast<size_t>(g_writer.filled);
        if (output->write(output->context, g_writer.buffer, count) != count)
            g_writer.failed = true;
    }
    g_writer.written += static_cast<uint32_t>(g_writer.filled);
    g_writer.filled = 0;
    g_writer.chunkFlag = 0;
}

bool WriterFailed()
{
    return g_writer.failed;
}

ReadWindow PeekRead()
{
    ReadWindow window = {g_reader.buffer + g_reader.position,
                         g_reader.available > 0 ? static_cast<uint32_t>(g_reader.available) : 0u};
    return window;
}

void TakeRead(uint32_t n)
{
    g_reader.position = static_cast<int16_t>(g_reader.position + n);
    g_reader.available = static_cast<int16_t>(g_reader.available - n);
}
