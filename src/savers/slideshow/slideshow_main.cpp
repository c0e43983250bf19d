// The slideshow screen saver: shows the pictures its package installed
// and plays its sounds, as listed in its data file <name>.dat. Runs in the
// saver frame (savers/common/saver_frame.h): "/s" full screen over every
// monitor, "/p <window>" a live thumbnail inside that window, "/c[:window]"
// the settings dialog; it ends on a key, a click or a real mouse move.
#include <windows.h>

#include <string>
#include <vector>

#include "common/bounded_text.h"
#include "common/saver_arguments.h"
#include "savers/common/saver_data_folder.h"
#include "savers/slideshow/settings_dialog.h"
#include "savers/slideshow/settings_store.h"
#include "savers/slideshow/slide_show.h"
#include "win32/system_dlls.h"

namespace {

enum ReadOutcome { READ_OK, READ_MISSING, READ_FAILED };

ReadOutcome ReadDataFile(const std::string& path, std::vector<char>* bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? READ_MISSING : READ_FAILED;
    }
    // One byte more than a data file may hold shows that it is too large.
    bytes->resize(PLAYLIST_MAX_FILE_SIZE + 1);
    DWORD read = 0;
    BOOL ok = ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr);
    CloseHandle(file);
    bytes->resize(read);
    return ok ? READ_OK : READ_FAILED;
}

// The package's settings and playlist, the user's settings over them, and
// the one line to show instead when the data file cannot be used.
ShowSetup LoadSetup(const char* bareName)
{
    ShowSetup setup;
    setup.title = bareName;
    char folder[MAX_PATH];
    if (!SaverDataFolder(bareName, folder, sizeof folder)) {
        setup.problem = "Missing data folder: its path is too long";
        return setup;
    }
    setup.folder = folder;
    std::string fileName = std::string(bareName) + ".dat";
    std::vector<char> bytes;
    switch (ReadDataFile(setup.folder + fileName, &bytes)) {
    case READ_OK:
        setup.playlist = ParsePlaylist(bytes.data(), bytes.size());
        setup.problem = PlaylistProblemText(setup.playlist, fileName.c_str());
        break;
    case READ_MISSING:
        setup.problem = "Missing data file: " + setup.folder + fileName;
        break;
    case READ_FAILED:
        setup.problem = "Cannot read data file: " + setup.folder + fileName;
        break;
    }
    setup.settings = setup.playlist.settings;
    ReadUserSettings(bareName, &setup.settings);
    return setup;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    RestrictDllSearchToSystemFolder();
    SaverArguments arguments = ParseSaverArguments(commandLine);
    HWND window = reinterpret_cast<HWND>(arguments.window);
    char bareName[MAX_PATH];
    if (!OwnBareName(bareName, sizeof bareName))
        CopyText(bareName, sizeof bareName, "Slideshow");
    ShowSetup setup = LoadSetup(bareName);
    if (arguments.mode == SAVER_SETTINGS) {
        RunSettingsDialog(instance, window, bareName, setup.playlist.settings);
        return 0;
    }
    if (arguments.mode == SAVER_PREVIEW && window == nullptr)
        return 0;
    return RunShow(instance, setup, arguments.mode == SAVER_PREVIEW ? window : nullptr);
}
