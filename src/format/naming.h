// Where each packaged file is installed and under which name. Shared by the
// installer and the toolkit so that both always agree.
#pragma once
#include <cstddef>
#include <cstdint>

#include "format/manifest.h"

enum {
    RECORD_SCREEN_SAVER = 0,
    RECORD_DATA_FILE = 1,
    RECORD_UNINSTALLER = 2,
    RECORD_FIRST_MEDIA = 3,
};

#define UNINSTALLER_FILE_NAME "UNINSTAL.EXE"
#define INSTALL_LOG_FILE_NAME "INSTALL.LOG"
// The machine-wide key under which the uninstall entry is named.
#define UNINSTALL_KEY_ROOT "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
// The per-user key under which a screen saver keeps its settings, named
// like its data folder; the uninstaller removes it with the saver.
#define SAVER_SETTINGS_KEY_ROOT "Software\\Quillot LLC\\Vistamere\\"

// Kind markers of media records. Each picks the name's prefix (any byte but
// '_' and 0 gives FILE); the picture marker also tells the installer that
// the file is a still picture the screen saver shows through the imaging
// component, not a medium it plays through MCI, so it is not probed.
#define SOUND_KIND_MARKER '_'
#define PICTURE_KIND_MARKER 'P'

// True for a media record that the screen saver plays through MCI, which
// the installer therefore probes.
bool IsPlayedMedia(const PackageRecord* record);

// The bare name: the screen-saver file name cut at its last ".".
bool BareNameFromFileName(const char* screenSaverFileName, char* out, size_t size);

// The file name of a media record (index 3 and on): prefix from kindMarker,
// the media number with at least four digits, the suffix, trailing blanks
// removed.
bool MediaFileName(uint32_t index, const PackageRecord* record, uint16_t mediaNumberBase,
                   char* out, size_t size);

// The file name (without folder) a record is installed under; for record 0
// that is the screen-saver file name, installed into the Windows directory.
bool RecordFileName(uint32_t index, const PackageRecord* record, uint16_t mediaNumberBase,
                    const char* bareName, char* out, size_t size);

// The full destination of a record. False when the path would not fit in
// size bytes; the buffer then holds an empty string.
bool RecordDestination(uint32_t index, const PackageRecord* record, uint16_t mediaNumberBase,
                       const char* screenSaverPath, const char* dataFolder,
                       const char* bareName, char* out, size_t size);
