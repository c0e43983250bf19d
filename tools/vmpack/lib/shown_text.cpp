/*
 * Turns text into a form that shows every byte in a message: printable ASCII and well-formed UTF-8
 * characters pass unchanged, while control bytes, malformed UTF-8 and characters that act as
 * controls or reorder text become visible escapes.
 */
#include "shown_text.h"

#include <cstdint>
#include <cstdio>

namespace {

// The length of the well-formed UTF-8 character at text[at] (overlong
// forms, surrogates and code points past U+10FFFF are not), with its code
// point; 0 when the bytes there start none.
size_t CharacterAt(const std::string& text, size_t at, uint32_t* code)
{
    uint8_t first = static_cast<uint8_t>(text[at]);
    size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
    if (length == 0 || first > 0xF4 || at + length > text.size())
        return 0;
    // 0x7F >> length keeps the lead byte's payload bits: 5 for two bytes, 4 for three, 3 for four.
    uint32_t value = first & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        uint8_t next = static_cast<uint8_t>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    static const uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms by the smallest code point each length may carry, as well as
    // surrogates and values past U+10FFFF.
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return length;
}

bool ActsAsControl(uint32_t code)
{
    // C1 controls plus the Arabic letter mark and the bidirectional marks, embeddings, overrides
    // and isolates.
    return (code >= 0x80 && code <= 0x9F) || code == 0x061C || code == 0x200E || code == 0x200F ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

std::string ShownText(const std::string& text)
{
    std::string shown;
    shown.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        uint8_t byte = static_cast<uint8_t>(text[at]);
        char escaped[16];
        if (byte >= 0x20 && byte < 0x7F) {
            shown += static_cast<char>(byte);
            ++at;
            continue;
        }
        if (byte < 0x80) {
            // Tab, newline and carriage return get their C names; other ASCII controls and DEL
            // (0x7F) become \xNN.
            const char* named = byte == '\t' ? "\\t" : byte == '\n' ? "\\n" : byte == '\r' ? "\\r" : nullptr;
            if (named == nullptr)
                std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += named != nullptr ? named : escaped;
            ++at;
            continue;
        }
        uint32_t code = 0;
        size_t length = CharacterAt(text, at, &code);
        // A byte that starts no valid character is escaped alone and the scan resumes at the next
        // byte, so C0 80 shows as \xc0\x80.
        if (length == 0) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
            ++at;
        } else if (ActsAsControl(code)) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code));
            shown += escaped;
            at += length;
        } else {
            shown.append(text, at, length);
            at += length;
        }
    }
    return shown;
}
