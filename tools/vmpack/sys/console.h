// The terminal the program writes to.
#pragma once

// Makes UTF-8 output readable on the console (Windows keeps another code
// page there unless told); the console is left as it was at exit.
void PrepareConsoleOutput();

// True when stderr is a terminal (a console on Windows), not a file or pipe.
bool StderrIsTerminal();
