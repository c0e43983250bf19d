// A file of several hundred MiB, made here, packed and extracted
// byte-identical: the encoder and the build hold a fixed working set, so
// the size of the file only costs time. Sanitized builds use a smaller
// file (VM_LARGE_FILE_MIB) to stay within a minute.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "builder.h"
#include "commands.h"
#include "stub_image.h"
#include "temp_folder.h"

#ifndef VM_LARGE_FILE_MIB
#define VM_LARGE_FILE_MIB 320
#endif

namespace {

const size_t kMiB = 1 << 20;

// Sample data of a WAV, 16-bit stereo: two tones and a little noise, made
// a MiB at a time from a seed.
struct Tones {
    std::mt19937 random{2026};
    double phase = 0, slow = 0;
};

void MakeSamples(Tones* t, std::vector<uint8_t>* piece)
{
    for (size_t i = 0; i + 4 <= piece->size(); i += 4) {
        t->phase += 0.031;
        t->slow += 0.0047;
        int16_t s = static_cast<int16_t>(8000 * std::sin(t->phase) + 5000 * std::sin(t->slow) +
                                         static_cast<int>(t->random() % 64) - 32);
        (*piece)[i] = (*piece)[i + 2] = static_cast<uint8_t>(s);
        (*piece)[i + 1] = (*piece)[i + 3] = static_cast<uint8_t>(s >> 8);
    }
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

TEST(LargeFile, PacksAndExtractsByteIdentical)
{
    const size_t size = size_t(VM_LARGE_FILE_MIB) * kMiB;
    std::string dir = MakeTempFolder("vmpack-large");
    StubLayout layout;
    layout.fileSize = 0x600;
    WriteBytes(dir + "/stub.exe", MakeStubImage(layout));
    for (const char* small : {"saver.scr", "data.bin", "uninst.exe"})
        WriteBytes(dir + "/" + small, std::vector<uint8_t>(3000, static_cast<uint8_t>(small[0])));
    {
        std::ofstream wav(dir + "/long.wav", std::ios::binary);
        Tones tones;
        std::vector<uint8_t> piece(kMiB);
        for (size_t done = 0; done < size; done += kMiB) {
            MakeSamples(&tones, &piece);
            wav.write(reinterpret_cast<const char*>(piece.data()), piece.size());
        }
    }
    BuildOptions options;
    options.stubPath = dir + "/stub.exe";
    options.outputPath = dir + "/setup.exe";
    options.name = "Long";
    options.screenSaverPath = dir + "/saver.scr";
    options.dataPath = dir + "/data.bin";
    options.uninstallerPath = dir + "/uninst.exe";
    options.media = {{dir + "/long.wav", ".WAV", ' ', ""}};
    // The fast level: every level runs the same blocks and the same
    // stepping build, and this one keeps the test short.
    options.level = ENCODE_FAST;
    std::vector<BuiltRecord> built;
    Failure failure;
    ASSERT_TRUE(BuildInstaller(options, &built, &failure)) << failure.message;
    ASSERT_EQ(built.size(), 4u);
    EXPECT_EQ(built[3].unpackedSize, size);  // encoded, not stored raw
    EXPECT_LT(built[3].storedSize, size);
    std::remove((dir + "/long.wav").c_str());

    ASSERT_EQ(RunExtract(options.outputPath, dir + "/out", {}, false, true), EXIT_OK);
    std::remove(options.outputPath.c_str());
    std::ifstream extracted(dir + "/out/FILE0001.WAV", std::ios::binary);
    ASSERT_TRUE(extracted.good());
    Tones tones;
    std::vector<uint8_t> expected(kMiB), got(kMiB);
    size_t firstDifference = SIZE_MAX;
    for (size_t done = 0; done < size && firstDifference == SIZE_MAX; done += kMiB) {
        MakeSamples(&tones, &expected);
        extracted.read(reinterpret_cast<char*>(got.data()), got.size());
        if (static_cast<size_t>(extracted.gcount()) != kMiB || got != expected)
            firstDifference = done;
    }
    EXPECT_EQ(firstDifference, SIZE_MAX) << "the MiB at " << firstDifference << " differs";
    EXPECT_EQ(extracted.peek(), EOF);  // and nothing after the end
}
