/*
 * Defines the single install state: interactive, empty texts, nothing installed.
 */
#include "installer/engine/install_state.h"

InstallState g_state = {nullptr, RUN_INTERACTIVE, "", "", 0, nullptr, false, false, "", "", 0, "", false, false};
