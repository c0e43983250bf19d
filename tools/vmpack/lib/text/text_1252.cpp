/*
 * Converts between UTF-8 and the Windows-1252 bytes the installer stores, with no locale.
 * CodePointOf and ByteOf read kHighControls in each direction; every other byte below 0x100 is its
 * own code point. DecodeUtf8 and AppendUtf8 handle the UTF-8 side. ToWindows1252 is the strict
 * path, refusing with a TextProblem; Utf8ToWindows1252Replacing substitutes '?' instead;
 * Windows1252ToUtf8 goes back.
 */
#include "text/text_1252.h"

#include <cctype>
#include <cstdio>

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 where the code page defines no character.
const uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The code point of a Windows-1252 byte, or 0 where it defines none.
uint32_t CodePointOf(uint8_t byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return kHighControls[byte - 0x80];
    return byte;
}

// The Windows-1252 byte of a code point; false when it has none.
bool ByteOf(uint32_t code, uint8_t* byte)
{
    // A code point from 0x80 to 0x9F fails this test and is looked up in the table like any other,
    // so it has a byte only where the table lists it.
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
        *byte = static_cast<uint8_t>(code);
        return true;
    }
    // A linear scan of the 32 slots; zero slots are skipped, so an undefined byte is never
    // returned.
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] != 0 && kHighControls[i] == code) {
            *byte = static_cast<uint8_t>(0x80 + i);
            return true;
        }
    }
    return false;
}

// Encodes without a range check, so callers pass at most 0x10FFFF: 0xE9 gives C3 A9, and 0x4E2D
// gives E4 B8 AD.
void AppendUtf8(uint32_t code, std::string* out)
{
    if (code < 0x80) {
        *out += static_cast<char>(code);
    } else if (code < 0x800) {
        *out += static_cast<char>(0xC0 | (code >> 6));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out += static_cast<char>(0xE0 | (code >> 12));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (code >> 18));
        *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The character as the author would see it, in quotes; one that shows
// nothing (a control character, a byte-order mark, a joiner) is named by
// its number instead, as nothing else tells which it is.
std::string ShownCharacter(uint32_t code)
{
    bool invisible = code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0) || code == 0xAD ||
                     (code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
                     (code >= 0x2060 && code <= 0x206F) || code == 0xFEFF || (code >= 0xFE00 && code <= 0xFE0F);
    if (invisible) {
        char number[48];
        // For example, U+FEFF gives "an invisible character (U+FEFF)"; the 48-byte buffer also
        // fits six hex digits.
        std::snprintf(number, sizeof number, "an invisible character (U+%04X)", code);
        return number;
    }
    std::string shown = "\"";
    AppendUtf8(code, &shown);
    return shown + "\"";
}

std::string ByteName(uint8_t byte)
{
    char name[16];
    std::snprintf(name, sizeof name, "0x%02X", byte);
    return name;
}

}  // namespace

// Reads text[at] unchecked, so at must be below text.size().
size_t DecodeUtf8(const std::string& text, size_t at, uint32_t* code)
{
    uint8_t first = static_cast<uint8_t>(text[at]);
    if (first < 0x80) {
        *code = first;
        return 1;
    }
    // Lead bytes F0 and up take 4 bytes, E0 take 3, C0 take 2; 80..BF are continuation bytes and
    // give 0.
    size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
    // A lead above F4 would encode past U+10FFFF, and a sequence cut short by the end of the text
    // is refused.
    if (length == 0 || first > 0xF4 || at + length > text.size())
        return 0;
    // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    uint32_t value = first & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        uint8_t next = static_cast<uint8_t>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    // Rejects overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes require.
    static const uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return length;
}


bool ToWindows1252(const std::string& text, TextEncoding encoding, bool crlf, std::string* stored,
                   TextProblem* problem)
{
    stored->clear();
    size_t at = 0;
    // The byte-order mark is skipped only at the very start and does not advance the column.
    if (encoding == TEXT_UTF8 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        at = 3;
    uint32_t line = 1, column = 1;
    while (at < text.size()) {
        uint8_t byte = static_cast<uint8_t>(text[at]);
        if (byte == '\r' || byte == '\n') {
            size_t length = byte == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
            *stored += crlf ? std::string("\r\n") : text.substr(at, length);
            at += length;
            ++line;
            column = 1;
            continue;
        }
        // The column counts characters, so a three-byte UTF-8 character advances it by one.
        // problem is overwritten for every character, so only a false return makes it meaningful.
        std::string where = "line " + std::to_string(line) + ", column " + std::to_string(column) + " holds ";
        *problem = {line, column, "", ""};
        if (byte == 0) {
            problem->message = where + "a NUL byte, which would end the text there";
            return false;
        }
        uint32_t code = 0;
        size_t length = 1;
        if (encoding == TEXT_WINDOWS_1252) {
            code = CodePointOf(byte);
            // Byte 0 was refused above, so zero here means the code page defines no character for
            // this byte.
            if (code == 0) {
                problem->message = where + "a byte (" + ByteName(byte) + ") that is no character in Windows-1252";
                return false;
            }
            *stored += static_cast<char>(byte);
        } else {
            length = DecodeUtf8(text, at, &code);
            if (length == 0) {
                problem->message = where + "a byte (" + ByteName(byte) +
                                   ") that is not UTF-8 (for text already in Windows-1252, give --encoding "
                                   "windows-1252)";
                return false;
            }
            uint8_t converted;
            if (!ByteOf(code, &converted)) {
                // The character is kept apart from the message, so a caller can report which
                // characters were refused.
                problem->character = ShownCharacter(code);
                problem->message = where + problem->character + ", " WINDOWS_1252_LACKS;
                return false;
            }
            *stored += static_cast<char>(converted);
        }
        at += length;
        ++column;
    }
    return true;
}

std::string Utf8ToWindows1252Replacing(const std::string& text)
{
    std::string stored;
    for (size_t at = 0; at < text.size();) {
        uint32_t code = 0;
        size_t length = DecodeUtf8(text, at, &code);
        uint8_t converted = '?';
        // "a\xFFb" becomes "a?b": the bad byte is dropped alone and b is still decoded.
        if (length == 0)
            length = 1;  // a byte that starts no character: only it is replaced
        else if (code == 0 || !ByteOf(code, &converted))
            converted = '?';
        stored += static_cast<char>(converted);
        at += length;
    }
    return stored;
}

std::string Windows1252ToUtf8(const std::string& stored)
{
    std::string out;
    for (char c : stored) {
        uint8_t byte = static_cast<uint8_t>(c);
        uint32_t code = CodePointOf(byte);
        // Byte 0 passes as U+0000; an undefined byte falls back to its own value, becoming the
        // two-byte control character of that number.
        AppendUtf8(code != 0 || byte == 0 ? code : byte, &out);
    }
    return out;
}

std::string UpperWindows1252(const std::string& stored)
{
    std::string out = stored;
    for (char& c : out) {
        uint8_t byte = static_cast<uint8_t>(c);
        // Letters 0xE0..0xFE move down 0x20 (0xE9 becomes 0xC9), except 0xF7; 0xDF is below the
        // range and stays as it is.
        if ((byte >= 'a' && byte <= 'z') || (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7))
            byte = static_cast<uint8_t>(byte - 0x20);
        else if (byte == 0x9A || byte == 0x9C || byte == 0x9E)  // š œ ž
            byte = static_cast<uint8_t>(byte - 0x10);
        else if (byte == 0xFF)  // ÿ
            byte = 0x9F;
        c = static_cast<char>(byte);
    }
    return out;
}

// Lowercases byte by byte, so "UTF-8" is accepted but "utf8" is not; on false, *encoding is left
// untouched.
bool ParseTextEncoding(const std::string& name, TextEncoding* encoding)
{
    std::string lower;
    for (char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "utf-8")
        *encoding = TEXT_UTF8;
    else if (lower == "windows-1252")
        *encoding = TEXT_WINDOWS_1252;
    else
        return false;
    return true;
}
