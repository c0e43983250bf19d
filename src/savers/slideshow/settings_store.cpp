/*
 * Keeps per-user slideshow settings and the shuffle place as DWORD values in one HKEY_CURRENT_USER
 * key, whose path is SAVER_SETTINGS_KEY_ROOT followed by the saver's name. Readers open the key
 * read-only and copy a value into the caller's data only when it exists, is a DWORD and passes its
 * range check. Writers create the key if it is absent. Each path closes the key it opened.
 */
#include "savers/slideshow/settings_store.h"

#include <windows.h>

#include "common/bounded_text.h"
#include "format/naming.h"

namespace {

bool KeyName(const char* bareName, char* key, size_t size)
{
    // False when the joined path does not fit in size; callers then skip the registry.
    return CopyText(key, size, SAVER_SETTINGS_KEY_ROOT) && AppendText(key, size, bareName);
}

bool ReadNumber(HKEY key, const char* name, DWORD* value)
{
    DWORD type = 0, size = sizeof *value;
    DWORD read = 0;
    // Reading into a local and checking the size as well leaves *value untouched on any failure,
    // including a value of another type or length.
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof read)
        return false;
    *value = read;
    return true;
}

void ReadFlag(HKEY key, const char* name, bool* flag)
{
    DWORD value;
    // Only 0 or 1 is accepted; a stored 2, for example, leaves the flag as it was.
    if (ReadNumber(key, name, &value) && value <= 1)
        *flag = value == 1;
}

// A setting chosen among words, stored as the number of its word.
void ReadChoice(HKEY key, const char* name, uint8_t last, uint8_t* choice)
{
    DWORD value;
    // last is the highest accepted value, and anything above it keeps the current choice.
    if (ReadNumber(key, name, &value) && value <= last)
        *choice = static_cast<uint8_t>(value);
}

bool WriteNumber(HKEY key, const char* name, DWORD value)
{
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
           ERROR_SUCCESS;
}

}  // namespace

void ReadUserSettings(const char* bareName, SlideshowSettings* settings)
{
    char name[MAX_PATH + 64];
    HKEY key;
    if (!KeyName(bareName, name, sizeof name) || RegOpenKeyExA(HKEY_CURRENT_USER, name, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD seconds;
    // The same limits the dialog checks, so a value edited outside them is ignored.
    if (ReadNumber(key, "Seconds", &seconds) && seconds >= PLAYLIST_MIN_SECONDS && seconds <= PLAYLIST_MAX_SECONDS)
        settings->seconds = seconds;
    ReadFlag(key, "Fade", &settings->fade);
    ReadFlag(key, "Sound", &settings->sound);
    ReadFlag(key, "Random", &settings->randomOrder);
    ReadChoice(key, "Portrait", PORTRAIT_BLACK, &settings->portrait);
    ReadChoice(key, "Screens", SCREENS_SAME, &settings->screens);
    ReadChoice(key, "Caption", CAPTION_BOTH, &settings->caption);
    ReadChoice(key, "Motion", MOTION_GENTLE, &settings->motion);
    RegCloseKey(key);
}

bool WriteUserSettings(const char* bareName, const SlideshowSettings& settings)
{
    char name[MAX_PATH + 64];
    HKEY key;
    if (!KeyName(bareName, name, sizeof name) ||
        RegCreateKeyExA(HKEY_CURRENT_USER, name, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // The chain stops at the first failed write. Bools are stored as 0 or 1, which is exactly what
    // ReadFlag accepts.
    bool ok = WriteNumber(key, "Seconds", settings.seconds) && WriteNumber(key, "Fade", settings.fade) &&
              WriteNumber(key, "Sound", settings.sound) && WriteNumber(key, "Random", settings.randomOrder) &&
              WriteNumber(key, "Portrait", settings.portrait) && WriteNumber(key, "Screens", settings.screens) &&
              WriteNumber(key, "Caption", settings.caption) && WriteNumber(key, "Motion", settings.motion);
    RegCloseKey(key);
    return ok;
}

namespace {

// Same order as the fields in the brace lists below.
const char* const PLACE_VALUES[4] = {"ShuffleCount", "ShuffleSeed", "ShuffleNext", "ShuffleAvoid"};

}  // namespace

ShufflePlace ReadShufflePlace(const char* bareName)
{
    ShufflePlace place;
    char name[MAX_PATH + 64];
    HKEY key;
    if (!KeyName(bareName, name, sizeof name) || RegOpenKeyExA(HKEY_CURRENT_USER, name, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return place;
    DWORD values[4];
    bool all = true;
    for (int i = 0; i < 4; ++i)
        all = ReadNumber(key, PLACE_VALUES[i], &values[i]) && all;
    RegCloseKey(key);
    if (all)
        place = {values[0], values[1], values[2], values[3]};
    return place;
}

void WriteShufflePlace(const char* bareName, const ShufflePlace& place)
{
    char name[MAX_PATH + 64];
    HKEY key;
    if (!KeyName(bareName, name, sizeof name) ||
        RegCreateKeyExA(HKEY_CURRENT_USER, name, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    const DWORD values[4] = {place.count, place.seed, place.next, place.avoid};
    for (int i = 0; i < 4; ++i)
        WriteNumber(key, PLACE_VALUES[i], values[i]);
    RegCloseKey(key);
}
