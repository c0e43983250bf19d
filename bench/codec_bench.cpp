// Decoder and encoder figures on a seeded 32 MiB corpus, all measured in one
// run: shipped decoder vs the literal baseline, each encoder level vs the
// plain greedy parse, and a buffered file copy of the same bytes as floor.
#include <cstdio>
#include <cstring>
#include <ctime>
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

    std::printf("Encoder: size relative to the greedy parse, and speed (MiB/s of input)\n");
    std::printf("%-8s %9s | %10s %7s | %7s %7s | %7s %7s | %7s %7s\n", "part", "MiB", "greedy", "MiB/s",
                "fast", "MiB/s", "normal", "MiB/s", "best", "MiB/s");
    std::vector<Bytes> best(parts.size());
    size_t total = 0;
    double decodeShipped = 0, decodeLiteral = 0;
    bool normalNeverLarger = true;
    double bestOnText = 0;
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
        if (std::strcmp(parts[p].name, "text") == 0)
            bestOnText = best[p].size() / g;
    }
    std::printf("normal never larger than greedy: %s; best on text %.4f of greedy (limit 0.95)\n",
                normalNeverLarger ? "yes" : "NO", bestOnText);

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
