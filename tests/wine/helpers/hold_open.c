/* Holds a file open the way a user's program can: for reading and writing,
   sharing reading and writing but not deletion, so that no one can delete
   or rename it while the handle is open.
   Usage: hold_open SECONDS PATH
   Prints "held" once the file is open (or "not held <error>" and exits 1),
   then keeps it open until its standard input ends or SECONDS pass, and
   exits 0. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

static DWORD WINAPI ReadToEnd(LPVOID unused)
{
    (void)unused;
    char buffer[64];
    while (fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    HANDLE file = CreateFileA(argv[2], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        printf("not held %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    printf("held\n");
    fflush(stdout);
    HANDLE reader = CreateThread(NULL, 0, ReadToEnd, NULL, 0, NULL);
    if (reader != NULL) {
        WaitForSingleObject(reader, (DWORD)atoi(argv[1]) * 1000);
        CloseHandle(reader);
    } else {
        Sleep((DWORD)atoi(argv[1]) * 1000);
    }
    CloseHandle(file);
    return 0;
}
