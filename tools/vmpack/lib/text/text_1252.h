// Text as the installer shows it: Windows-1252 bytes, line ends CR LF.
// Portable (a table, no locale or conversion library), so it builds
// unchanged wherever vmpack does.
#pragma once
#include <cstdint>
#include <string>

enum TextEncoding {
    TEXT_UTF8,          // the default: text as typed on Linux
    TEXT_WINDOWS_1252,  // text that is already in Windows-1252
};

// Why a character cannot be stored, after the character itself.
#define WINDOWS_1252_LACKS \
    "which Windows-1252 lacks (the installer shows text as western Windows does): leave it out or write it another way"

struct TextProblem {
    uint32_t line;          // from 1
    uint32_t column;        // from 1, in characters
    std::string message;    // e.g. "line 2, column 7 holds \"中\", which Windows-1252 lacks (...)"
    std::string character;  // a character Windows-1252 lacks, as shown ("\"中\""); empty for other problems
};

// Converts text as given into the bytes the installer stores. From UTF-8 a
// leading byte-order mark is dropped. With crlf, every line end (LF, CR or
// CR LF) becomes CR LF. A NUL, a character without a Windows-1252 form, or
// a byte that is not valid in the given encoding is refused.
bool ToWindows1252(const std::string& text, TextEncoding encoding, bool crlf, std::string* stored,
                   TextProblem* problem);

// UTF-8 text (a file's name, say) as Windows-1252 for showing, never
// refused: a NUL, a character without a Windows-1252 form and each byte
// that starts no UTF-8 character become one "?" each, and what follows is
// kept.
std::string Utf8ToWindows1252Replacing(const std::string& text);

// Decodes one UTF-8 character at text[at] into code: its length, or 0 when
// the bytes there are not UTF-8 (overlong forms, surrogates and code
// points past U+10FFFF included).
size_t DecodeUtf8(const std::string& text, size_t at, uint32_t* code);

// Stored Windows-1252 text as UTF-8; the five bytes Windows-1252 leaves
// undefined become the control characters of the same number, so the
// result is always valid UTF-8.
std::string Windows1252ToUtf8(const std::string& stored);

// Upper case of Windows-1252 letters (a-z, à-þ, š, œ, ž, ÿ), for comparing
// file names as Windows does.
std::string UpperWindows1252(const std::string& stored);

// "utf-8" or "windows-1252" (any case); false for anything else.
bool ParseTextEncoding(const std::string& name, TextEncoding* encoding);
