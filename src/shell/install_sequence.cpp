// The installation sequence. For now it reads the package and the name; the
// checks, prompts and the engine follow as they are built.
#include <cstring>

#include "common/install_state.h"
#include "package/open_package.h"
#include "shell/host_window.h"

enum { EXIT_DAMAGED_PACKAGE = 2 };

void OnHostCreate()
{
    PackageSummary summary;
    if (CheckOwnPackage(&summary) != PACKAGE_OK) {
        // A damaged package is never used to build paths or write files.
        g_state.exitStatus = EXIT_DAMAGED_PACKAGE;
        return;
    }
    ReadScreenSaverName(g_state.screenSaverName);
}
