/*
 * Decodes one compressed record from the installer's own executable into a newly created
 * destination file, with the single process-wide decoder state. The executable is reopened by its
 * module file name and read from the record's offset, and the result is written through a handle
 * sink.
 */
#include "installer/engine/extract_packed_file.h"

#include <cstdio>

#include "installer/engine/fresh_file.h"
#include "installer/engine/pump_messages.h"

// The installer's one decoder state, for the whole process: nothing is
// allocated while decoding.
DecodeContext g_decoder;

int ExtractPackedFile(HINSTANCE module, DWORD dataOffset, DWORD unpackedSize, DWORD storedSize,
                      const char* destination, DecodeOutcome* outcome)
{
    *outcome = DECODE_OPEN_FAILED;
    // The shared decoder is reset before each use, so nothing of an earlier extraction is carried
    // over.
    ReadPtr(&g_decoder.reader, nullptr, 0);
    WritePtr(&g_decoder.writer, nullptr, 0, 0);
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return 0;
    FILE* executable = std::fopen(path, "rb");
    if (executable == nullptr)
        return 0;
    HANDLE output = CreateFreshFile(destination);
    if (output == INVALID_HANDLE_VALUE) {
        std::fclose(executable);
        return 0;
    }
    ByteSource source = MakeFileSource(executable);
    ByteSink sink = MakeHandleSink(&output);
    PumpHook pump = InstallerPumpHook();
    DecodeReport report = DecodeRecord(&g_decoder, &source, dataOffset, &sink, unpackedSize, storedSize, &pump);
    *outcome = report.outcome;
    // A decode that claims completion but whose byte counts differ from the record's sizes counts
    // as damaged.
    if (report.outcome == DECODE_COMPLETE && !DecodedExactly(report, unpackedSize, storedSize))
        *outcome = DECODE_DAMAGED;
    // A failed close turns only a complete result into a write failure; other outcomes stay as
    // they are.
    if (!CloseHandle(output) && report.outcome == DECODE_COMPLETE)
        *outcome = DECODE_WRITE_FAILED;
    std::fclose(executable);
    return 1;
}
