/*
 * Reads a file held on the JavaScript side through a 4 MiB window in the core's memory. Read
 * copies from the window while the position lies in it and refills it at the position when it does
 * not. Reads still wanting 4 MiB or more go straight to the caller's buffer. Seek and Tell only
 * set or report the position, so a jump back into the window needs no new slice.
 */
#include "js_byte_source.h"

#include <algorithm>
#include <cstring>

namespace {

enum : size_t { WINDOW_SIZE = 4 << 20 };

size_t ReadSlice(JsSliceSource* s, uint64_t position, uint8_t* buffer, size_t n)
{
    // The view lies over the core's memory, so readInto writes the slice in place. A zero or
    // negative count is taken as nothing read.
    emscripten::val view(emscripten::typed_memory_view(n, buffer));
    int got = s->reader.call<int>("readInto", static_cast<double>(position), view);
    return got > 0 ? static_cast<size_t>(got) : 0;
}

size_t Read(void* context, void* buffer, size_t n)
{
    JsSliceSource* s = static_cast<JsSliceSource*>(context);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t delivered = 0;
    while (delivered < n && s->position < s->size) {
        uint64_t inWindow = s->position - s->windowStart;
        // For example, with a window over 0..4 MiB, a 100-byte read at 4 MiB minus 10 copies 10
        // bytes here, then refills the window at 4 MiB and copies the other 90.
        if (s->position >= s->windowStart && inWindow < s->windowLength) {
            size_t take = std::min(n - delivered, static_cast<size_t>(s->windowLength - inWindow));
            std::memcpy(out + delivered, s->window.data() + inWindow, take);
            delivered += take;
            s->position += take;
            continue;
        }
        size_t left = n - delivered;
        if (left >= WINDOW_SIZE) {
            // A large read goes straight into the caller's buffer.
            size_t got = ReadSlice(s, s->position, out + delivered, left);
            delivered += got;
            s->position += got;
            // A read that brings nothing ends the call with what was delivered so far rather than
            // asking again forever.
            if (got == 0)
                break;
            continue;
        }
        s->window.resize(WINDOW_SIZE);
        s->windowStart = s->position;
        s->windowLength = ReadSlice(s, s->position, s->window.data(),
                                    static_cast<size_t>(std::min<uint64_t>(WINDOW_SIZE, s->size - s->position)));
        if (s->windowLength == 0)
            break;
    }
    return delivered;
}

bool Seek(void* context, uint64_t position)
{
    JsSliceSource* s = static_cast<JsSliceSource*>(context);
    // The end itself is a valid position, where Read then delivers nothing.
    if (position > s->size)
        return false;
    s->position = position;
    return true;
}

uint64_t Tell(void* context)
{
    return static_cast<JsSliceSource*>(context)->position;
}

}  // namespace

ByteSource MakeJsSliceSource(JsSliceSource* slices, emscripten::val reader)
{
    slices->reader = reader;
    slices->size = static_cast<uint64_t>(reader["size"].as<double>());
    slices->position = 0;
    slices->windowStart = 0;
    slices->windowLength = 0;
    ByteSource source = {Read, Seek, Tell, slices->size, slices};
    return source;
}
