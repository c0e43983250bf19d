// Decoder and encoder figures, all measured in one run: each encoder level
// against the plain greedy parse (time, speed, peak memory, size) on a
// seeded 32 MiB corpus and on a 256 MiB WAV, the levels per part of the
// corpus with the decoder's time on their streams (the code tree's update,
// which every encoder pays too, is the floor), the shipped decoder against
// the literal baseline, and a buffered file copy of the same bytes as floor.
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "codec/decoder.h"
#include "codec/encoder.h"
#include "greedy_baseline.h"
#include "literal_decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;
const size_t MiB = 1 << 20;

// CPU time of this process: on a shared machine, time spent running other
// programs counts against neither side of a comparison.
double Seconds(const std::function<void()>& work)
{
    std::clock_t start = std::clock();
    work();
    return double(std::clock() - start) / CLOCKS_PER_SEC;
}

Bytes MakeText(std::mt19937& random, size_t size)
{
    static const char* words[] = {"the", "screen", "saver", "aurora", "of", "and", "night", "sky", "light",
                                  "colour", "a", "to", "install", "window", "folder", "is", "in", "with",
                                  "borealis", "gentle", "drifting", "over", "hills", "stars", "moon"};
    Bytes out;
    std::geometric_distribution<int> pick(0.18);
    while (out.size() < size) {
        int w = pick(random) % 25;
        out.insert(out.end(), words[w], words[w] + std::strlen(words[w]));
        int r = random() % 20;
        out.push_back(r == 0 ? '.' : r == 1 ? ',' : ' ');
        if (r == 0 && random() % 4 == 0) {
            out.push_back('\r');
            out.push_back('\n');
        }
    }
    out.resize(size);
    return out;
}

Bytes MakeCode(std::mt19937& random, size_t size)
{
    static const uint8_t prologue[] = {0x55, 0x89, 0xE5, 0x83, 0xEC, 0x18, 0x53, 0x56, 0x57};
    static const uint8_t opcodes[] = {0x8B, 0x89, 0xE8, 0x74, 0x75, 0x83, 0x01, 0x31, 0xC3, 0x50, 0x58, 0xFF};
    Bytes out;
    uint32_t address = 0x401000;
    while (out.size() < size) {
        if (random() % 40 == 0)
            out.insert(out.end(), prologue, prologue + sizeof prologue);
        out.push_back(opcodes[random() % sizeof opcodes]);
        if (random() % 3 == 0) {
            address += (random() % 64) * 4;
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<uint8_t>(address >> (8 * i)));
        } else {
            out.push_back(static_cast<uint8_t>(0xC0 + random() % 16));
        }
    }
    out.resize(size);
    return out;
}

Bytes MakeRuns(std::mt19937& random, size_t size)
{
    Bytes out;
    while (out.size() < size)
        out.insert(out.end(), 1 + random() % 2000, static_cast<uint8_t>(random()));
    out.resize(size);
    return out;
}

Bytes MakeRandom(std::mt19937& random, size_t size)
{
    Bytes out(size);
    for (uint8_t& b : out)
        b = static_cast<uint8_t>(random());
    return out;
}

// A WAV's sample data: 16-bit stereo, two tones and a little noise, as a
// recorded chime or voice-over compresses (seeded, made a piece at a time).
struct WavMaker {
    std::mt19937 random{44100};
    double phase = 0, slow = 0;
};

void MakeWav(WavMaker* w, uint8_t* out, size_t n)
{
    for (size_t i = 0; i + 4 <= n; i += 4) {
        w->phase += 0.031;
        w->slow += 0.0047;
        int16_t left = static_cast<int16_t>(8000 * std::sin(w->phase) + 5000 * std::sin(w->slow) +
                                            static_cast<int>(w->random() % 64) - 32);
        int16_t right = static_cast<int16_t>(left / 2 + static_cast<int>(w->random() % 16) - 8);
        out[i] = static_cast<uint8_t>(left);
        out[i + 1] = static_cast<uint8_t>(left >> 8);
        out[i + 2] = static_cast<uint8_t>(right);
        out[i + 3] = static_cast<uint8_t>(right >> 8);
    }
}

// What one encoder did to one input, measured in a process of its own.
struct Measured {
    double seconds;    // CPU time of the encoding alone
    uint64_t size;     // bytes of stream
    uint64_t peakKiB;  // resident memory it added at its peak
};

uint64_t StatusKiB(const char* field)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    uint64_t kib = 0;
    while (f != nullptr && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, std::strlen(field)) == 0)
            kib = std::strtoull(line + std::strlen(field), nullptr, 10);
    if (f != nullptr)
        std::fclose(f);
    return kib;
}

// Runs work in a child process: its peak resident memory is counted from
// what the child held when it started (the input the parent made is not
// the encoder's).
Measured InChild(const std::function<Measured()>& work)
{
    int fds[2];
    Measured m = {0, 0, 0};
    if (pipe(fds) != 0)
        return m;
    pid_t child = fork();
    if (child == 0) {
        FILE* clear = std::fopen("/proc/self/clear_refs", "w");
        if (clear != nullptr) {
            std::fputs("5", clear);  // the peak starts again from here
            std::fclose(clear);
        }
        uint64_t before = StatusKiB("VmRSS:");
        Measured r = work();
        r.peakKiB = StatusKiB("VmHWM:") - before;
        ssize_t written = write(fds[1], &r, sizeof r);
        _exit(written == sizeof r ? 0 : 1);
    }
    close(fds[1]);
    if (read(fds[0], &m, sizeof m) != sizeof m)
        m = {0, 0, 0};
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return m;
}

// The greedy reference holds the whole input (and more); each level is fed
// 1 MiB at a time and its stream is counted, not kept.
Measured EncodeGreedy(const Bytes& in)
{
    Measured m = {0, 0, 0};
    Bytes stream;
    m.seconds = Seconds([&] { stream = EncodeParse(in.data(), in.size(), GreedyParse(in.data(), in.size())); });
    m.size = stream.size();
    return m;
}

Measured EncodeLevelPieces(EncodeLevel level, size_t size, const std::function<void(uint8_t*, size_t, size_t)>& make)
{
    Measured m = {0, 0, 0};
    PackedFileEncoder encoder;
    Bytes piece(MiB), stream;
    StartEncoding(&encoder, level);
    for (size_t done = 0; done < size; done += MiB) {
        size_t n = std::min(MiB, size - done);
        make(piece.data(), done, n);
        m.seconds += Seconds([&] { EncodeMore(&encoder, piece.data(), n, &stream); });
        m.size += stream.size();
        stream.clear();
    }
    m.seconds += Seconds([&] { FinishEncoding(&encoder, &stream); });
    m.size += stream.size();
    return m;
}

struct MemorySinkState {
    uint8_t* at;
};

size_t MemoryWrite(void* context, const void* buffer, size_t n)
{
    MemorySinkState* s = static_cast<MemorySinkState*>(context);
    std::memcpy(s->at, buffer, n);
    s->at += n;
    return n;
}

double Rate(size_t bytes, double seconds)
{
    return bytes / double(MiB) / seconds;
}

}  // namespace

int main()
{
    std::mt19937 random(20261212);
    struct Part { const char* name; Bytes data; };
    std::vector<Part> parts;
    parts.push_back({"text", MakeText(random, 8 * MiB)});
    parts.push_back({"code", MakeCode(random, 8 * MiB)});
    parts.push_back({"runs", MakeRuns(random, 6 * MiB)});
    parts.push_back({"random", MakeRandom(random, 5 * MiB)});
    Bytes packedText;  // already-compressed bytes: streams of other texts
    while (packedText.size() < 5 * MiB) {
        Bytes moreText = MakeText(random, 2 * MiB);
        Bytes packed = EncodePackedFile(moreText.data(), moreText.size(), ENCODE_FAST);
        packedText.insert(packedText.end(), packed.begin(), packed.end());
    }
    packedText.resize(5 * MiB);
    parts.push_back({"packed", packedText});

    Bytes corpus;
    for (const Part& part : parts)
        corpus.insert(corpus.end(), part.data.begin(), part.data.end());
    const size_t wavSize = 256 * MiB;
    const char* levelNames[] = {"fast", "normal", "best"};

    std::printf("Encoders side by side, each in a process of its own: CPU time of the encoding, peak resident\n"
                "memory it added (the greedy reference holds the whole input; each level is fed 1 MiB at a time)\n");
    std::printf("%-18s %-7s %8s %8s %9s %9s %9s\n", "input", "encoder", "s", "MiB/s", "speed", "peak MiB",
                "size");
    struct Input { const char* name; size_t size; };
    for (const Input& input : {Input{"corpus (32 MiB)", corpus.size()}, Input{"WAV (256 MiB)", wavSize}}) {
        const bool wav = input.size == wavSize;
        Measured greedy = InChild([&] {
            if (!wav)
                return EncodeGreedy(corpus);
            Bytes whole(wavSize);
            WavMaker maker;
            MakeWav(&maker, whole.data(), whole.size());
            return EncodeGreedy(whole);
        });
        std::printf("%-18s %-7s %8.2f %8.2f %8.2fx %9.1f %9.4f\n", input.name, "greedy", greedy.seconds,
                    Rate(input.size, greedy.seconds), 1.0, greedy.peakKiB / 1024.0, 1.0);
        for (int level = 0; level < 3; ++level) {
            Measured m = InChild([&] {
                WavMaker maker;
                return EncodeLevelPieces(EncodeLevel(level), input.size, [&](uint8_t* out, size_t at, size_t n) {
                    if (wav)
                        MakeWav(&maker, out, n);
                    else
                        std::memcpy(out, corpus.data() + at, n);
                });
            });
            std::printf("%-18s %-7s %8.2f %8.2f %8.2fx %9.1f %9.4f\n", "", levelNames[level], m.seconds,
                        Rate(input.size, m.seconds), greedy.seconds / m.seconds, m.peakKiB / 1024.0,
                        double(m.size) / greedy.size);
        }
    }

    std::printf("\nEncoder per part of the corpus: size relative to the greedy parse, and speed (MiB/s of input)\n");
    std::printf("%-8s %9s | %10s %7s | %7s %7s | %7s %7s | %7s %7s\n", "part", "MiB", "greedy", "MiB/s",
                "fast", "MiB/s", "normal", "MiB/s", "best", "MiB/s");
    std::vector<Bytes> best(parts.size());
    std::vector<Bytes> streams[3];
    double levelSeconds[3] = {0, 0, 0};
    size_t total = 0;
    double decodeShipped = 0, decodeLiteral = 0;
    bool normalNeverLarger = true;
    for (size_t p = 0; p < parts.size(); ++p) {
        const Bytes& in = parts[p].data;
        total += in.size();
        Bytes greedy, fast, normal;
        double tg = Seconds([&] { greedy = EncodeParse(in.data(), in.size(), GreedyParse(in.data(), in.size())); });
        double tf = Seconds([&] { fast = EncodePackedFile(in.data(), in.size(), ENCODE_FAST); });
        double tn = Seconds([&] { normal = EncodePackedFile(in.data(), in.size(), ENCODE_NORMAL); });
        double tb = Seconds([&] { best[p] = EncodePackedFile(in.data(), in.size(), ENCODE_BEST); });
        double g = double(greedy.size());
        std::printf("%-8s %9.1f | %10zu %7.2f | %7.4f %7.2f | %7.4f %7.2f | %7.4f %7.2f\n", parts[p].name,
                    in.size() / double(MiB), greedy.size(), Rate(in.size(), tg), fast.size() / g, Rate(in.size(), tf),
                    normal.size() / g, Rate(in.size(), tn), best[p].size() / g, Rate(in.size(), tb));
        normalNeverLarger = normalNeverLarger && normal.size() <= greedy.size();
        streams[0].push_back(fast);
        streams[1].push_back(normal);
        streams[2].push_back(best[p]);
        levelSeconds[0] += tf;
        levelSeconds[1] += tn;
        levelSeconds[2] += tb;
    }
    std::printf("normal never larger than greedy: %s\n", normalNeverLarger ? "yes" : "no");

    // Every symbol costs the encoder the same update of the code tree as
    // the decoder, so the decoder's time on a level's streams is as fast as
    // that level could ever encode them.
    static DecodeContext floorContext;
    Bytes scratch(8 * MiB + 64);
    std::printf("\nThe code tree's floor: the decoder's time on each level's streams of the corpus\n");
    for (int level = 0; level < 3; ++level) {
        double seconds = 0;
        for (size_t p = 0; p < parts.size(); ++p) {
            MemorySinkState state = {scratch.data()};
            ByteSink sink = {MemoryWrite, &state};
            MemorySource memory;
            const Bytes& stored = streams[level][p];
            ByteSource source = MakeMemorySource(&memory, stored.data(), stored.size());
            seconds += Seconds([&] {
                DecodeRecord(&floorContext, &source, 0, &sink, static_cast<uint32_t>(parts[p].data.size()),
                             static_cast<uint32_t>(stored.size()), nullptr);
            });
        }
        std::printf("%-7s encoder %6.2f s, decoder %6.2f s: the encoder takes %.2fx the floor\n", levelNames[level],
                    levelSeconds[level], seconds, levelSeconds[level] / seconds);
    }

    // Each decoder runs several rounds, alternating, and keeps its fastest:
    // the machine is shared, and a slow round says nothing about the code.
    const int rounds = 5;
    std::printf("\nDecoder (MiB/s of output, fastest of %d rounds each), best-level streams\n", rounds);
    Bytes output(8 * MiB + 64);
    static DecodeContext context;
    bool exact = true;
    for (size_t p = 0; p < parts.size(); ++p) {
        const Bytes& in = parts[p].data;
        const Bytes& stored = best[p];
        MemorySinkState state = {output.data()};
        ByteSink sink = {MemoryWrite, &state};
        MemorySource memory;
        ByteSource source = MakeMemorySource(&memory, stored.data(), stored.size());
        double ts = 0, tl = 0;
        for (int round = 0; round < rounds; ++round) {
            state.at = output.data();
            double t = Seconds([&] {
                DecodeRecord(&context, &source, 0, &sink, static_cast<uint32_t>(in.size()),
                             static_cast<uint32_t>(stored.size()), nullptr);
            });
            ts = round == 0 || t < ts ? t : ts;
            exact = exact && std::memcmp(output.data(), in.data(), in.size()) == 0;
            Bytes literal;
            t = Seconds([&] {
                literal = LiteralDecode(stored.data(), static_cast<uint32_t>(stored.size()),
                                        static_cast<uint32_t>(in.size()));
            });
            tl = round == 0 || t < tl ? t : tl;
            exact = exact && literal == in;
        }
        decodeShipped += ts;
        decodeLiteral += tl;
        std::printf("%-8s shipped %8.2f   literal %8.2f   ratio %5.2fx\n", parts[p].name, Rate(in.size(), ts),
                    Rate(in.size(), tl), tl / ts);
    }
    std::printf("%-8s shipped %8.2f   literal %8.2f   ratio %5.2fx   (bit-exact: %s)\n", "all",
                Rate(total, decodeShipped), Rate(total, decodeLiteral), decodeLiteral / decodeShipped,
                exact ? "yes" : "NO");

    // Floor: a plain buffered copy of the same output bytes, file to file.
    std::string from = "/tmp/vm-bench-copy-in", to = "/tmp/vm-bench-copy-out";
    FILE* f = std::fopen(from.c_str(), "wb");
    for (const Part& part : parts)
        std::fwrite(part.data.data(), 1, part.data.size(), f);
    std::fclose(f);
    double tc = Seconds([&] {
        FILE* in = std::fopen(from.c_str(), "rb");
        FILE* out = std::fopen(to.c_str(), "wb");
        static char buffer[16384];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            std::fwrite(buffer, 1, n, out);
        std::fclose(in);
        std::fclose(out);
    });
    std::remove(from.c_str());
    std::remove(to.c_str());
    std::printf("\nFloor: buffered file copy %8.2f MiB/s (decoder is %.1fx slower)\n", Rate(total, tc),
                decodeShipped / tc);
    return exact ? 0 : 1;
}
