// A ByteSource over a file the page's worker holds: the core asks for
// bytes at a position, and the worker's reader copies that slice of the
// file into the core's memory. A window of recent bytes answers the many
// small reads of the manifest walk and the decoder without going back to
// the file each time, so the file is never held whole.
#pragma once
#include <emscripten/val.h>

#include <cstdint>
#include <vector>

#include "format/byte_source.h"

struct JsSliceSource {
    emscripten::val reader = emscripten::val::undefined();  // {size, readInto(position, Uint8Array) -> count}
    uint64_t size = 0;
    uint64_t position = 0;
    std::vector<uint8_t> window;
    uint64_t windowStart = 0;
    size_t windowLength = 0;
};

// reader must offer size and readInto(position, view); the source keeps it.
ByteSource MakeJsSliceSource(JsSliceSource* slices, emscripten::val reader);
