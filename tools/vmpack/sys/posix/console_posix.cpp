/*
 * POSIX consoles need no setup; only whether stderr is a terminal is asked.
 */
#include "console.h"

#include <unistd.h>

void PrepareConsoleOutput()
{
}

bool StderrIsTerminal()
{
    return isatty(STDERR_FILENO) != 0;
}
