#include "text/shown_text.h"

#include <cstdint>
#include <cstdio>

#include "text/text_1252.h"

namespace {

// Takes decoded code points, so a C1 control counts only as its two-byte UTF-8 form, never as a
// lone byte 0x80..0x9F.
bool ActsAsControl(uint32_t code)
{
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
        // DEL (0x7F) lands here with the C0 controls and comes out as \x7f.
        if (byte < 0x80) {
            const char* named = byte == '\t' ? "\\t" : byte == '\n' ? "\\n" : byte == '\r' ? "\\r" : nullptr;
            if (named == nullptr)
                std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += named != nullptr ? named : escaped;
            ++at;
            continue;
        }
        uint32_t code = 0;
        size_t length = DecodeUtf8(text, at, &code);
        // A byte that starts no UTF-8 character is escaped alone and the scan resumes at the next
        // byte, so a broken sequence hides nothing after it.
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
