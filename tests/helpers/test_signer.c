/* Stands in for an author's signing tool in the signing tests, built for
   this system and as a 64-bit Windows program for vmpack.exe. The first
   word says what it does:
     sign IN OUT        copies IN to OUT with a small certificate table
                        appended and named by the security directory
     sign FILE          the same, in place
     over IN OUT        signs a program, but an installer with its table
                        laid over its packaged files
     junk IN OUT        writes five bytes that are no program
     fail ...           exits with status 3
     hang ...           never ends
     args LOG ... IN OUT  writes each word after LOG on a line of LOG, then
                        signs IN to OUT
     huge NAME MIB IN OUT  when IN's file is named NAME, leaves OUT as a sparse
                        file of MIB mebibytes; otherwise signs IN to OUT
                        (huge NAME MIB FILE: the same in place)
     fifo IN OUT        leaves a FIFO as OUT (not on Windows)
     nest IN THEN       makes sub\deeper\f.txt and then sub\ready beside IN,
                        waits (at most a minute) for sub\link to appear,
                        then hangs when THEN is "hang" and exits 3 otherwise
     orphan DIR MODE ...  starts a child that writes DIR/late.txt thirty
                        seconds later, writes its process id to
                        DIR/child.pid, then does what MODE ... says
     session DIR MODE ...  the same as orphan, but the child leaves the
                        tool's process group for a session of its own
                        (setsid); on Windows it asks to break away from the
                        tool's job, and starts detached in a group of its
                        own when that is refused
     late FILE          (the child) writes FILE thirty seconds later: long
                        after any slow machine has ended it, and before
                        the tests stop waiting for it to end
     gone PID           (Windows) waits at most a minute for that process to
                        end; exits 0 once it has */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

/* How long the orphan's child waits before it writes late.txt. */
#define LATE_MS 30000

static void Pause(int milliseconds)
{
#ifdef _WIN32
    Sleep((DWORD)milliseconds);
#else
    usleep((useconds_t)milliseconds * 1000);
#endif
}

static int WriteText(const char* path, const char* text)
{
    FILE* f = fopen(path, "wb");
    return f != NULL && fputs(text, f) >= 0 && fclose(f) == 0 ? 0 : 5;
}

static int Exists(const char* path)
{
#ifdef _WIN32
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
#else
    struct stat st;
    return lstat(path, &st) == 0;
#endif
}

static void MakeFolder(const char* path)
{
#ifdef _WIN32
    CreateDirectoryA(path, NULL);
#else
    mkdir(path, 0700);
#endif
}

/* A sparse file of that many mebibytes. */
static int LeaveHugeFile(const char* path, long long mebibytes)
{
    long long size = mebibytes << 20;
#ifdef _WIN32
    HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    LARGE_INTEGER end;
    end.QuadPart = size;
    int ok = f != INVALID_HANDLE_VALUE && SetFilePointerEx(f, end, NULL, FILE_BEGIN) && SetEndOfFile(f);
    if (f != INVALID_HANDLE_VALUE)
        CloseHandle(f);
    return ok ? 0 : 5;
#else
    FILE* f = fopen(path, "wb");
    int ok = f != NULL && ftruncate(fileno(f), (off_t)size) == 0;
    if (f != NULL)
        fclose(f);
    return ok ? 0 : 5;
#endif
}

/* The folder of a path, with room for a name after it. */
static void FolderOf(const char* path, char* folder, size_t size)
{
    snprintf(folder, size, "%s", path);
    char* slash = strrchr(folder, '/');
    char* backslash = strrchr(folder, '\\');
    if (backslash != NULL && (slash == NULL || backslash > slash))
        slash = backslash;
    if (slash != NULL)
        slash[1] = '\0';
    else
        folder[0] = '\0';
}

static int Main(int argc, char** argv);

/* Starts "late DIR/late.txt" as a child and writes its id to DIR/child.pid;
   with ownSession, the child leaves for a session of its own. */
static int StartOrphan(const char* self, const char* dir, int ownSession)
{
    char late[4096], pidFile[4096], number[32];
    (void)self;
    snprintf(late, sizeof late, "%s/late.txt", dir);
    snprintf(pidFile, sizeof pidFile, "%s/child.pid", dir);
#ifdef _WIN32
    char line[8192];
    char program[MAX_PATH];
    GetModuleFileNameA(NULL, program, sizeof program);
    snprintf(line, sizeof line, "\"%s\" late \"%s\"", program, late);
    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    DWORD detached = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;
    if (!(ownSession && CreateProcessA(program, line, NULL, NULL, FALSE, detached | CREATE_BREAKAWAY_FROM_JOB, NULL,
                                       NULL, &startup, &process)) &&
        !CreateProcessA(program, line, NULL, NULL, FALSE, ownSession ? detached : 0, NULL, NULL, &startup, &process))
        return 5;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    snprintf(number, sizeof number, "%lu", (unsigned long)process.dwProcessId);
#else
    pid_t child = fork();
    if (child < 0)
        return 5;
    if (child == 0) {
        if (ownSession && setsid() < 0)
            _exit(5);
        Pause(LATE_MS);
        _exit(WriteText(late, "written after the tool had ended\n"));
    }
    snprintf(number, sizeof number, "%ld", (long)child);
#endif
    return WriteText(pidFile, number);
}

static unsigned char* ReadFile_(const char* path, long* size)
{
    FILE* f = fopen(path, "rb");
    if (f == NULL)
        return NULL;
    fseek(f, 0, SEEK_END);
    *size = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char* bytes = malloc((size_t)*size + 32);
    if (bytes == NULL || fread(bytes, 1, (size_t)*size, f) != (size_t)*size) {
        fclose(f);
        free(bytes);
        return NULL;
    }
    fclose(f);
    return bytes;
}

static unsigned Le32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | ((unsigned)p[3] << 24);
}

static void Put32(unsigned char* p, unsigned v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

static int Sign(const char* in, const char* out, int over)
{
    long size = 0;
    unsigned char* bytes = ReadFile_(in, &size);
    if (bytes == NULL || size < 64)
        return 4;
    unsigned pe = Le32(bytes + 60);
    if ((long)pe + 24 + 2 > size)
        return 4;
    unsigned magic = bytes[pe + 24] | (bytes[pe + 25] << 8);
    unsigned entry = pe + 24 + (magic == 0x20B ? 112 : 96) + 8 * 4;
    if ((long)entry + 8 > size)
        return 4;
    long table = (size + 7) / 8 * 8;
    if (over && strstr(in, "installer.exe") != NULL)
        table = size / 2 / 8 * 8;
    if (table + 16 > size)
        memset(bytes + size, 0, (size_t)(table + 16 - size));
    Put32(bytes + table, 16);      /* dwLength */
    bytes[table + 4] = 0x00;       /* wRevision 0x0200 */
    bytes[table + 5] = 0x02;
    bytes[table + 6] = 0x02;       /* WIN_CERT_TYPE_PKCS_SIGNED_DATA */
    memcpy(bytes + table + 8, "testsign", 8);
    Put32(bytes + entry, (unsigned)table);
    Put32(bytes + entry + 4, 16);
    FILE* f = fopen(out, "wb");
    if (f == NULL)
        return 5;
    long length = table + 16 > size ? table + 16 : size;
    int ok = fwrite(bytes, 1, (size_t)length, f) == (size_t)length;
    ok = fclose(f) == 0 && ok;
    free(bytes);
    return ok ? 0 : 5;
}

int main(int argc, char** argv)
{
    return Main(argc, argv);
}

static int Main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const char* mode = argv[1];
    if (strcmp(mode, "huge") == 0 && (argc == 5 || argc == 6)) {
        const char* name = argv[4] + strlen(argv[4]);
        while (name > argv[4] && name[-1] != '/' && name[-1] != '\\')
            --name;
        if (strcmp(name, argv[2]) != 0)
            return Sign(argv[4], argv[argc - 1], 0);
        return LeaveHugeFile(argv[argc - 1], atoll(argv[3]));
    }
    if (strcmp(mode, "fifo") == 0 && argc == 4) {
#ifdef _WIN32
        return 2;
#else
        remove(argv[3]);
        return mkfifo(argv[3], 0600) == 0 ? 0 : 5;
#endif
    }
    if (strcmp(mode, "nest") == 0 && argc == 4) {
        char folder[4096], path[4200];
        FolderOf(argv[2], folder, sizeof folder);
        snprintf(path, sizeof path, "%ssub", folder);
        MakeFolder(path);
        snprintf(path, sizeof path, "%ssub/deeper", folder);
        MakeFolder(path);
        snprintf(path, sizeof path, "%ssub/deeper/f.txt", folder);
        WriteText(path, "made by the tool\n");
        snprintf(path, sizeof path, "%ssub/ready", folder);
        WriteText(path, "ready\n");
        snprintf(path, sizeof path, "%ssub/link", folder);
        for (int i = 0; i < 6000 && !Exists(path); ++i)
            Pause(10);
        if (strcmp(argv[3], "hang") == 0)
            for (;;)
                Pause(1000);
        return 3;
    }
    if ((strcmp(mode, "orphan") == 0 || strcmp(mode, "session") == 0) && argc >= 4) {
        int started = StartOrphan(argv[0], argv[2], strcmp(mode, "session") == 0);
        if (started != 0)
            return started;
        argv[2] = argv[0];
        return Main(argc - 2, argv + 2);
    }
    if (strcmp(mode, "late") == 0 && argc == 3) {
        Pause(LATE_MS);
        return WriteText(argv[2], "written after the tool had ended\n");
    }
#ifdef _WIN32
    if (strcmp(mode, "gone") == 0 && argc == 3) {
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, (DWORD)strtoul(argv[2], NULL, 10));
        if (process == NULL)
            return 0;
        DWORD waited = WaitForSingleObject(process, 60000);
        CloseHandle(process);
        return waited == WAIT_OBJECT_0 ? 0 : 1;
    }
#endif
    if (strcmp(mode, "sign") == 0 && argc == 3)
        return Sign(argv[2], argv[2], 0);
    if ((strcmp(mode, "sign") == 0 || strcmp(mode, "over") == 0) && argc == 4)
        return Sign(argv[2], argv[3], strcmp(mode, "over") == 0);
    if (strcmp(mode, "junk") == 0 && argc == 4)
        return WriteText(argv[3], "junk\n");
    if (strcmp(mode, "fail") == 0)
        return 3;
    if (strcmp(mode, "hang") == 0) {
        for (;;)
            Pause(1000);
    }
    if (strcmp(mode, "args") == 0 && argc >= 5) {
        FILE* log = fopen(argv[2], "ab");
        if (log == NULL)
            return 5;
        for (int i = 3; i < argc; ++i)
            fprintf(log, "%s\n", argv[i]);
        fclose(log);
        return Sign(argv[argc - 2], argv[argc - 1], 0);
    }
    return 2;
}
