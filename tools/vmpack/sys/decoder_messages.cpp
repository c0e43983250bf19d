#include "decoder_messages.h"

#include <fcntl.h>

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#define VM_DUP _dup
#define VM_DUP2 _dup2
#define VM_READ _read
#define VM_CLOSE _close
#else
#include <unistd.h>
#define VM_DUP dup
#define VM_DUP2 dup2
#define VM_READ read
#define VM_CLOSE close
#endif

namespace {

// The pipe holds what a decoder writes until it is done; its messages
// are a few short lines a picture, far less than this.
const unsigned PIPE_SIZE = 1u << 20;
// At most this many lines of one picture are said again.
const int MAX_LINES = 20;

int savedStderr = -1;
int readEnd = -1;

bool OpenPipe(int ends[2])
{
#ifdef _WIN32
    return _pipe(ends, PIPE_SIZE, _O_BINARY) == 0;
#else
    if (pipe(ends) != 0)
        return false;
#ifdef F_SETPIPE_SZ
    fcntl(ends[1], F_SETPIPE_SZ, int(PIPE_SIZE));
#endif
    // Nothing reads the pipe until the decoder is done: a decoder that
    // writes more than it holds loses the rest rather than wait for ever.
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    return true;
#endif
}

void SayLine(std::string line, int* said)
{
    if (line.empty() || *said >= MAX_LINES)
        return;
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    std::fprintf(stderr, "vmpack: %s\n", line.c_str());
    ++*said;
}

}  // namespace

void CatchDecoderMessages(bool decoding)
{
    std::fflush(stderr);
    if (decoding) {
        int ends[2];
        if (savedStderr >= 0 || !OpenPipe(ends))
            return;
        savedStderr = VM_DUP(2);
        if (savedStderr < 0 || VM_DUP2(ends[1], 2) < 0) {
            if (savedStderr >= 0)
                VM_CLOSE(savedStderr);
            savedStderr = -1;
            VM_CLOSE(ends[0]);
            VM_CLOSE(ends[1]);
            return;
        }
        VM_CLOSE(ends[1]);
        readEnd = ends[0];
        return;
    }
    if (savedStderr < 0)
        return;
    // Every write end closed, the read below ends where they stopped.
    VM_DUP2(savedStderr, 2);
    VM_CLOSE(savedStderr);
    savedStderr = -1;
    std::string line;
    int said = 0;
    char buffer[4096];
    for (int n; (n = int(VM_READ(readEnd, buffer, sizeof buffer))) > 0;)
        for (int i = 0; i < n; ++i) {
            if (buffer[i] == '\n') {
                SayLine(line, &said);
                line.clear();
            } else if (buffer[i] != '\r' && line.size() < 1000) {
                line += buffer[i];
            }
        }
    SayLine(line, &said);
    VM_CLOSE(readEnd);
    readEnd = -1;
}
