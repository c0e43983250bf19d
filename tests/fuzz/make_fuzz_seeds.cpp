// Writes the small seed corpus of the fuzz targets: a built installer made
// from the test fixtures, its manifest, a compressed stream, and a record
// for the naming target. Run once; the seeds are kept in the repository.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codec/encoder.h"
#include "format/naming.h"
#include "format/playlist.h"
#include "stub_image.h"
#include "test_pictures.h"

static void Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::perror(path.c_str());
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

int main(int argc, char** argv)
{
    std::string root = argc > 1 ? argv[1] : "corpus";
    const std::string text = "Aurora screen saver: green curtains of light over the hills. Aurora, aurora.";
    std::vector<uint8_t> plain(text.begin(), text.end());
    std::vector<uint8_t> packed = EncodePackedFile(plain.data(), plain.size(), ENCODE_BEST);

    std::vector<uint8_t> image = MakeStubImage(StubLayout());
    size_t manifestAt = image.size();
    ManifestSpec spec;
    spec.licence = "Free to share.";
    uint32_t data = static_cast<uint32_t>(manifestAt + 2 + spec.licence.size() + 262 + 5 * RECORD_SIZE);
    uint32_t at = data;
    spec.records.push_back(MakeRecord(at, static_cast<uint32_t>(packed.size()), static_cast<uint32_t>(plain.size())));
    at += static_cast<uint32_t>(packed.size());
    // Three raw records side by side: records never share stored bytes.
    spec.records.push_back(MakeRecord(at, 5, 0));
    spec.records.push_back(MakeRecord(at + 5, 5, 0));
    spec.records.push_back(MakeRecord(at + 10, 5, 0, ".WAV", '_'));
    AppendManifest(&image, spec);
    image.insert(image.end(), packed.begin(), packed.end());
    for (const char* raw : {"hello", "data.", "chime"})
        image.insert(image.end(), raw, raw + 5);
    Write(root + "/resource_walk/built.exe", image);
    Write(root + "/manifest/manifest.bin", std::vector<uint8_t>(image.begin() + manifestAt, image.end()));

    std::vector<uint8_t> stream = {static_cast<uint8_t>(plain.size() / 4 >> 8), static_cast<uint8_t>(plain.size() / 4)};
    stream.insert(stream.end(), packed.begin(), packed.end());
    Write(root + "/decoder/text.lzh", stream);
    // The round-trip target's first byte picks the encoder level.
    const char* levels[] = {"fast", "normal", "best"};
    for (int level = 0; level < 3; ++level) {
        std::vector<uint8_t> seed = {static_cast<uint8_t>(level)};
        seed.insert(seed.end(), plain.begin(), plain.end());
        Write(root + "/roundtrip/" + levels[level] + ".txt", seed);
    }

    uint8_t raw[RECORD_SIZE];
    PackageRecord media = MakeRecord(0, 1, 0, ".MPG", '_');
    SerializeRecord(&media, raw);
    std::vector<uint8_t> naming(raw, raw + RECORD_SIZE);
    naming.insert(naming.end(), {18, 0, 3, 40, 'S', 'u', 'n', 's', 'e', 't'});
    Write(root + "/naming/media.bin", naming);

    // One picture of each format, as the picture check's tests make them.
    Write(root + "/picture_check/picture.png", Png(400, 200));
    Write(root + "/picture_check/picture.gif", Gif(64, 48));
    Write(root + "/picture_check/picture.jpg", Jpeg(640, 480));
    Write(root + "/picture_check/picture.bmp", Bmp(3, 2));
    Write(root + "/picture_check/top-down.bmp", Bmp(5, -7, 8));
    Write(root + "/picture_check/intel.tif", Tiff(6, 4));
    Write(root + "/picture_check/motorola-directory-last.tif", Tiff(5, 3, true, true));
    // A photo whose Exif turn follows a colour profile of 64 KiB.
    Write(root + "/picture_check/profiled.jpg",
          JpegWithSegments(32, 24, {LargestProfileSegment(), ExifOrientationSegment(6)}));

    SlideshowSettings settings;
    settings.seconds = 7;
    settings.fade = false;
    std::string playlist = WritePlaylist(settings, {"FILE0001.PNG", "FILE0002.JPG"}, {"JUK_0003.WAV"});
    Write(root + "/playlist/show.dat", std::vector<uint8_t>(playlist.begin(), playlist.end()));
    std::string quiet = WritePlaylist(SlideshowSettings(), {}, {});
    Write(root + "/playlist/no-pictures.dat", std::vector<uint8_t>(quiet.begin(), quiet.end()));
    return 0;
}
