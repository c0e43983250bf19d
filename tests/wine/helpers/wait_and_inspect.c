/* Waits for a program the way a deployment tool does, then looks at once.
   Its one argument names a text file: the first line is the command line to
   start, the second a key under HKEY_LOCAL_MACHINE, every further line a
   path. It starts the command, waits for that process alone (not for any
   other it may have started), and in the same instant writes
   "<file>.out": "exit <status>", then "key present|absent", then
   "present|absent <path>" for each path. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

static void TrimLineEnd(char* line)
{
    line[strcspn(line, "\r\n")] = '\0';
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int show)
{
    (void)instance;
    (void)previous;
    (void)show;
    FILE* in = fopen(arguments, "rb");
    if (in == NULL)
        return 1;
    char command[2048], key[1024], line[1024], outName[MAX_PATH + 8];
    if (fgets(command, sizeof command, in) == NULL || fgets(key, sizeof key, in) == NULL) {
        fclose(in);
        return 1;
    }
    TrimLineEnd(command);
    TrimLineEnd(key);
    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    if (!CreateProcessA(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        fclose(in);
        return 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    snprintf(outName, sizeof outName, "%s.out", arguments);
    FILE* out = fopen(outName, "wb");
    if (out == NULL) {
        fclose(in);
        return 1;
    }
    fprintf(out, "exit %lu\n", (unsigned long)status);
    HKEY handle;
    LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &handle);
    if (opened == ERROR_SUCCESS)
        RegCloseKey(handle);
    fprintf(out, "key %s\n", opened == ERROR_SUCCESS ? "present" : "absent");
    while (fgets(line, sizeof line, in) != NULL) {
        TrimLineEnd(line);
        if (line[0] != '\0')
            fprintf(out, "%s %s\n", GetFileAttributesA(line) == INVALID_FILE_ATTRIBUTES ? "absent" : "present", line);
    }
    fclose(out);
    fclose(in);
    return 0;
}
