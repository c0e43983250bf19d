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
                        signs IN to OUT */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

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
    if (argc < 2)
        return 2;
    const char* mode = argv[1];
    if (strcmp(mode, "sign") == 0 && argc == 3)
        return Sign(argv[2], argv[2], 0);
    if ((strcmp(mode, "sign") == 0 || strcmp(mode, "over") == 0) && argc == 4)
        return Sign(argv[2], argv[3], strcmp(mode, "over") == 0);
    if (strcmp(mode, "junk") == 0 && argc == 4) {
        FILE* f = fopen(argv[3], "wb");
        return f != NULL && fputs("junk\n", f) >= 0 && fclose(f) == 0 ? 0 : 5;
    }
    if (strcmp(mode, "fail") == 0)
        return 3;
    if (strcmp(mode, "hang") == 0) {
        for (;;) {
#ifdef _WIN32
            Sleep(1000);
#else
            sleep(1);
#endif
        }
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
