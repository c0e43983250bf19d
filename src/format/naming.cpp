/*
 * Derives each record's install name and full path from its index. Record 0 is the screen saver
 * itself, 1 the data file and 2 the uninstaller; from 3 on, media files are named from the kind
 * marker, a number and the record's suffix. RecordDestination calls RecordFileName, which hands
 * media indices to MediaFileName. Each of them writes into the caller's buffer and, when the text
 * does not fit, leaves an empty string and returns false.
 */
#include "format/naming.h"

#include <cstdio>
#include <cstring>

#include "common/bounded_text.h"

// Cuts at the last dot only, so "a.b.scr" gives "a.b". A name with no dot is kept whole.
bool BareNameFromFileName(const char* screenSaverFileName, char* out, size_t size)
{
    if (!CopyText(out, size, screenSaverFileName))
        return false;
    char* dot = std::strrchr(out, '.');
    if (dot != nullptr)
        *dot = '\0';
    return true;
}

bool IsPlayedMedia(const PackageRecord* record)
{
    return record->kindMarker != PICTURE_KIND_MARKER;
}

static const char* MediaPrefix(uint8_t kindMarker)
{
    if (kindMarker == '_')
        return "JUK_";
    if (kindMarker == 0)
        return "JUKE";
    return "FILE";
}

bool MediaFileName(uint32_t index, const PackageRecord* record, uint16_t mediaNumberBase,
                   char* out, size_t size)
{
    char number[16];
    // Numbers count from mediaNumberBase at record 3: base 1 and index 5 give 3, written "0003".
    // Values past 9999 simply take more digits.
    unsigned long value = static_cast<unsigned long>(mediaNumberBase) + index - RECORD_FIRST_MEDIA;
    std::snprintf(number, sizeof number, "%04lu", value);
    char suffix[SUFFIX_FIELD_SIZE + 1];
    CopyNameSuffix(record, suffix);
    bool fits = CopyText(out, size, MediaPrefix(record->kindMarker)) &&
                AppendText(out, size, number) && AppendText(out, size, suffix);
    if (!fits) {
        if (size > 0)
            out[0] = '\0';
        return false;
    }
    // Trimming after the join drops the suffix's blank padding.
    TrimTrailingBlanks(out);
    return true;
}

bool RecordFileName(uint32_t index, const PackageRecord* record, uint16_t mediaNumberBase,
                    const char* bareName, char* out, size_t size)
{
    bool fits;
    switch (index) {
    case RECORD_SCREEN_SAVER:
        fits = CopyText(out, size, bareName) && AppendText(out, size, ".scr");
        break;
    case RECORD_DATA_FILE:
        fits = CopyText(out, size, bareName) && AppendText(out, size, ".dat");
        break;
    case RECORD_UNINSTALLER:
        fits = CopyText(out, size, UNINSTALLER_FILE_NAME);
        break;
    default:
        // MediaFileName empties the buffer itself on failure.
        return MediaFileName(index, record, mediaNumberBase, out, size);
    }
    if (!fits && size > 0)
        out[0] = '\0';
    return fits;
}

bool RecordDestination(uint32_t index, const PackageRecord* record, uint16_t mediaNumberBase,
                       const char* screenSaverPath, const char* dataFolder,
                       const char* bareName, char* out, size_t size)
{
    bool fits;
    // Only the screen saver takes the caller's full path. Every other name is appended directly to
    // dataFolder with no separator added between them.
    if (index == RECORD_SCREEN_SAVER) {
        fits = CopyText(out, size, screenSaverPath);
    } else {
        char name[NAME_FIELD_SIZE + 32];
        fits = RecordFileName(index, record, mediaNumberBase, bareName, name, sizeof name) &&
               CopyText(out, size, dataFolder) && AppendText(out, size, name);
    }
    if (!fits && size > 0)
        out[0] = '\0';
    return fits;
}
