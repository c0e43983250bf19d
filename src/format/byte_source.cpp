/*
 * Builds ByteSource and ByteSink tables over memory, over a byte range of another source, over
 * stdio files, and as a sink that discards. The helpers work only through a table's pointers, so
 * the same callers run over any of these. Each maker keeps its state in a context the caller owns,
 * which must outlive the table, and size is fixed when the table is made.
 */
#include "format/byte_source.h"

#include <cstdint>
#include <cstring>
#ifndef _WIN32
#include <sys/types.h>
#endif

bool ReadExact(ByteSource* source, void* buffer, size_t n)
{
    // Any count other than n, including 0 at the end, is false.
    return source->read(source->context, buffer, n) == n;
}

bool SeekTo(ByteSource* source, uint64_t position)
{
    // The end itself is a valid position. Only a position beyond size is refused, before the
    // source's own seek is tried.
    if (position > source->size)
        return false;
    return source->seek(source->context, position);
}

bool SkipBytes(ByteSource* source, uint64_t n)
{
    return SeekTo(source, source->tell(source->context) + n);
}

uint16_t LoadLe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t LoadLe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

static size_t MemoryRead(void* context, void* buffer, size_t n)
{
    MemorySource* m = static_cast<MemorySource*>(context);
    // A position past length reads as nothing left, rather than wrapping the unsigned subtraction.
    size_t left = m->position < m->length ? m->length - m->position : 0;
    if (n > left)
        n = left;
    // Skipping memcpy when n is 0 lets an empty source have a null data pointer.
    if (n > 0)
        std::memcpy(buffer, m->data + m->position, n);
    m->position += n;
    return n;
}

static bool MemorySeek(void* context, uint64_t position)
{
    MemorySource* m = static_cast<MemorySource*>(context);
    if (position > m->length)
        return false;
    m->position = static_cast<size_t>(position);
    return true;
}

static uint64_t MemoryTell(void* context)
{
    return static_cast<MemorySource*>(context)->position;
}

ByteSource MakeMemorySource(MemorySource* memory, const void* data, size_t length)
{
    memory->data = static_cast<const uint8_t*>(data);
    memory->length = length;
    memory->position = 0;
    ByteSource s = {MemoryRead, MemorySeek, MemoryTell, length, memory};
    return s;
}

static size_t RangeRead(void* context, void* buffer, size_t n)
{
    RangeSource* r = static_cast<RangeSource*>(context);
    uint64_t left = r->length - r->position;
    if (n > left)
        n = static_cast<size_t>(left);
    // The whole source is repositioned on every read, so it does not matter what else moved it in
    // between. A failed seek reads as the end.
    if (n == 0 || !SeekTo(r->whole, r->start + r->position))
        return 0;
    size_t got = r->whole->read(r->whole->context, buffer, n);
    r->position += got;
    return got;
}

static bool RangeSeek(void* context, uint64_t position)
{
    RangeSource* r = static_cast<RangeSource*>(context);
    if (position > r->length)
        return false;
    r->position = position;
    return true;
}

static uint64_t RangeTell(void* context)
{
    return static_cast<RangeSource*>(context)->position;
}

ByteSource MakeRangeSource(RangeSource* range, ByteSource* whole, uint64_t start, uint64_t length)
{
    range->whole = whole;
    // Clamps to the whole source: with size 100, start 90 and length 20 give start 90 and length
    // 10, and start 150 gives start 100 and length 0.
    range->start = start < whole->size ? start : whole->size;
    range->length = whole->size - range->start < length ? whole->size - range->start : length;
    range->position = 0;
    ByteSource s = {RangeRead, RangeSeek, RangeTell, range->length, range};
    return s;
}

static size_t FileRead(void* context, void* buffer, size_t n)
{
    return std::fread(buffer, 1, n, static_cast<FILE*>(context));
}

// 64-bit positions on every system: a file of more than 2 GiB is read
// (and refused as no installer) as any other.
static bool FileSeekTo(FILE* file, uint64_t position, int whence)
{
#ifdef _WIN32
    return _fseeki64(file, static_cast<long long>(position), whence) == 0;
#else
    return fseeko(file, static_cast<off_t>(position), whence) == 0;
#endif
}

static int64_t FilePosition(FILE* file)
{
#ifdef _WIN32
    return _ftelli64(file);
#else
    return ftello(file);
#endif
}

static bool FileSeek(void* context, uint64_t position)
{
    // The stdio offset types are signed, so larger positions cannot be passed on.
    if (position > INT64_MAX)
        return false;
    return FileSeekTo(static_cast<FILE*>(context), position, SEEK_SET);
}

static uint64_t FileTell(void* context)
{
    int64_t p = FilePosition(static_cast<FILE*>(context));
    // A failed tell, which returns -1, reads as position 0.
    return p < 0 ? 0 : static_cast<uint64_t>(p);
}

static uint64_t FileLength(FILE* file)
{
    // Measures by seeking to the end and back, restoring the current position, or 0 if that could
    // not be read. A failed seek to the end gives size 0, so SeekTo then refuses every position
    // past 0.
    int64_t here = FilePosition(file);
    if (!FileSeekTo(file, 0, SEEK_END))
        return 0;
    int64_t end = FilePosition(file);
    FileSeekTo(file, here < 0 ? 0 : static_cast<uint64_t>(here), SEEK_SET);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

ByteSource MakeFileSource(FILE* file)
{
    ByteSource s = {FileRead, FileSeek, FileTell, FileLength(file), file};
    return s;
}

static size_t FileWrite(void* context, const void* buffer, size_t n)
{
    return std::fwrite(buffer, 1, n, static_cast<FILE*>(context));
}

ByteSink MakeFileSink(FILE* file)
{
    ByteSink s = {FileWrite, file};
    return s;
}

static size_t NullWrite(void*, const void*, size_t n)
{
    // Reports every byte as accepted, so writers never see a failure.
    return n;
}

ByteSink MakeNullSink()
{
    ByteSink s = {NullWrite, nullptr};
    return s;
}
