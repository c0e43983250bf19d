// The resource walk to the manifest, the manifest readers and the checks
// that make a package damaged.
#include <gtest/gtest.h>

#include <cstring>

#include "format/manifest.h"
#include "format/pe_locator.h"
#include "stub_image.h"

// Runs only the resource walk over an image held in memory and reports where the manifest starts.
static PackageStatus Locate(const std::vector<uint8_t>& image, ManifestLocation* location)
{
    MemorySource memory;
    ByteSource source = MakeMemorySource(&memory, image.data(), image.size());
    return LocateManifest(&source, location);
}

// Locates the manifest first and checks the package only if that succeeds, so CheckPackage always
// gets a source the walk has accepted; the location found is not examined here.
static PackageStatus Check(const std::vector<uint8_t>& image, PackageSummary* summary)
{
    MemorySource memory;
    ByteSource source = MakeMemorySource(&memory, image.data(), image.size());
    ManifestLocation location;
    PackageStatus status = LocateManifest(&source, &location);
    return status != PACKAGE_OK ? status : CheckPackage(&source, summary);
}

TEST(ResourceWalk, FindsTheManifestOfTheWorkedExample)
{
    StubLayout layout;
    layout.resourceRaw = 0xD000;
    layout.resourceVirtual = 0x18000;
    layout.dataEntryOffset = 0x150;
    layout.dataRva = 0x18C88;
    std::vector<uint8_t> image = MakeStubImage(layout);
    AppendManifest(&image, ManifestSpec());
    ManifestLocation location;
    ASSERT_EQ(Locate(image, &location), PACKAGE_OK);
    // The manifest lies at the section's raw start plus the data RVA's distance into the section:
    // 0xD000 + (0x18C88 - 0x18000) = 0xD000 + 0xC88 = 0xDC88.
    EXPECT_EQ(location.manifestOffset, 0xDC88u);
    EXPECT_EQ(location.declaredSize, 4u);
    // The walk is repeatable: every reader gets the same position.
    ASSERT_EQ(Locate(image, &location), PACKAGE_OK);
    EXPECT_EQ(location.manifestOffset, 0xDC88u);
}

TEST(ResourceWalk, RefusesImagesItCannotWalk)
{
    // Each case damages one field of an otherwise valid image: the first three fail before any
    // section is read, the next two find no resource section, and the rest find one whose offsets
    // lead outside the file or below the section. The last points a subdirectory entry back at the
    // resource directory itself, which must be refused rather than followed forever.
    struct Case { const char* what; void (*damage)(std::vector<uint8_t>*); PackageStatus expected; } cases[] = {
        {"not MZ", [](std::vector<uint8_t>* b) { (*b)[0] = 'X'; }, PACKAGE_NOT_PE},
        {"PE offset past end", [](std::vector<uint8_t>* b) { StoreLe32At(b, 60, 0x7FFFFFF0); }, PACKAGE_NOT_PE},
        {"truncated headers", [](std::vector<uint8_t>* b) { b->resize(0x100); }, PACKAGE_NOT_PE},
        {"no .rsrc", [](std::vector<uint8_t>* b) { std::memcpy(&(*b)[0x80 + 248 + 40], ".data\0", 6); },
         PACKAGE_NO_RESOURCES},
        {"section count 0", [](std::vector<uint8_t>* b) { (*b)[0x86] = 0; }, PACKAGE_NO_RESOURCES},
        {"resource base past end", [](std::vector<uint8_t>* b) { StoreLe32At(b, 0x80 + 248 + 40 + 20, 0x7FFF0000); },
         PACKAGE_BAD_RESOURCES},
        {"subdirectory past end", [](std::vector<uint8_t>* b) { StoreLe32At(b, 0x400 + 20, 0xFFFFFFF0); },
         PACKAGE_BAD_RESOURCES},
        {"data entry past end", [](std::vector<uint8_t>* b) { StoreLe32At(b, 0x400 + 0x44, 0x80FFFFF0); },
         PACKAGE_BAD_RESOURCES},
        {"data RVA below the section", [](std::vector<uint8_t>* b) { StoreLe32At(b, 0x400 + 0x150, 0x10); },
         PACKAGE_BAD_RESOURCES},
        {"walk into itself", [](std::vector<uint8_t>* b) { StoreLe32At(b, 0x400 + 20, 0x80000000u); },
         PACKAGE_BAD_RESOURCES},
    };
    for (const Case& c : cases) {
        // A fresh image for each case, so one damage never carries over into the next.
        std::vector<uint8_t> image = MakeStubImage(StubLayout());
        AppendManifest(&image, ManifestSpec());
        c.damage(&image);
        ManifestLocation location;
        EXPECT_EQ(Locate(image, &location), c.expected) << c.what;
    }
}

TEST(Manifest, ReadersSkipTheLicenceOfAnyLength)
{
    // Lengths from none to 65535 show that the readers step over the licence by its stated length
    // rather than by a fixed size.
    for (size_t length : {size_t(0), size_t(1), size_t(65535)}) {
        std::vector<uint8_t> image = MakeStubImage(StubLayout());
        ManifestSpec spec;
        spec.licence.assign(length, 'L');
        AppendManifest(&image, spec);
        MemorySource memory;
        ByteSource source = MakeMemorySource(&memory, image.data(), image.size());
        ManifestLocation location;
        ASSERT_EQ(LocateManifest(&source, &location), PACKAGE_OK);
        ManifestHeader header;
        ASSERT_EQ(ReadManifestHeader(&source, &header), PACKAGE_OK);
        EXPECT_EQ(header.licenceLength, length);
        EXPECT_STREQ(header.screenSaverName, "Aurora");
        EXPECT_EQ(header.mediaNumberBase, 18);
        // After the header the source sits 264 bytes plus the licence length past the start of the
        // manifest.
        EXPECT_EQ(source.tell(source.context), location.manifestOffset + 264 + length);
    }
}

TEST(Manifest, TotalCountsUnpackedOrStoredSizes)
{
    std::vector<uint8_t> image = MakeStubImage(StubLayout());
    PackageSummary summary;
    {
        // A copy gets the empty manifest, so the image reused below still holds only the stub.
        std::vector<uint8_t> only = image;
        AppendManifest(&only, ManifestSpec());
        ASSERT_EQ(Check(only, &summary), PACKAGE_OK);
        EXPECT_EQ(summary.recordCount, 0u);
        EXPECT_EQ(summary.totalSize, 0u);
    }
    // The worked example: three compressed records, 1,761,696 bytes.
    ManifestSpec spec;
    // Each record counts its unpacked size, or its stored size when the unpacked one is 0: 0x3D000
    // + 0x1691A0 + 0x8000 = 249,856 + 1,479,072 + 32,768 = 1,761,696, and the fourth adds its 700
    // stored bytes.
    spec.records = {MakeRecord(0x100, 0x10, 0x3D000), MakeRecord(0x100, 0x20, 0x1691A0),
                    MakeRecord(0x100, 0x30, 0x8000), MakeRecord(0x100, 700, 0, ".WAV")};
    AppendManifest(&image, spec);
    ASSERT_EQ(Check(image, &summary), PACKAGE_OK);
    EXPECT_EQ(summary.recordCount, 4u);
    EXPECT_EQ(summary.totalSize, 1761696u + 700u);
    // Declared sizes are summed in 64 bits: three of almost 2 GiB do not wrap.
    std::vector<uint8_t> large = MakeStubImage(StubLayout());
    ManifestSpec big;
    big.records = {MakeRecord(0x100, 0x10, 0x7FFFFFFF), MakeRecord(0x110, 0x10, 0x7FFFFFFF),
                   MakeRecord(0x120, 0x10, 0x7FFFFFFF)};
    AppendManifest(&large, big);
    ASSERT_EQ(Check(large, &summary), PACKAGE_OK);
    EXPECT_EQ(summary.totalSize, 3 * uint64_t(0x7FFFFFFF));
}

TEST(Manifest, DamagedPackagesAreRefused)
{
    // cut, when not zero, keeps only that many bytes of the manifest; 200 ends the file inside the
    // name.
    struct Case { const char* what; ManifestSpec spec; size_t cut; PackageStatus expected; };
    // Builds a spec from a name, its records and whether the table ends with its marker; every
    // other field keeps ManifestSpec's default.
    auto spec = [](const char* name, std::vector<PackageRecord> records, bool end = true) {
        ManifestSpec s;
        s.name = name;
        s.records = records;
        s.endMarker = end;
        return s;
    };
    PackageRecord fine = MakeRecord(0x100, 0x10, 0);
    // A name filling the whole field leaves no room for its terminating NUL.
    std::string longName(NAME_FIELD_SIZE, 'N');
    std::string tooLongForAFile(MAX_FILE_NAME_LENGTH - 3, 'N');  // with ".scr": 256
    // Names must end within the field, be neither empty nor blank, fit a file name once ".scr" is
    // added, hold no \, / or :, not be all dots or end in a dot before trailing blanks, and not be
    // a device name in any case, even with blanks or extensions after it. Data whose end passes
    // the file, even by wrapping 32 bits as 0xFFFFFFF0 + 0x20 does, and unpacked sizes of 2^31 or
    // more are refused, as are suffixes with separators or dots on records from index 3.
    Case cases[] = {
        {"name without NUL", spec(longName.c_str(), {fine}), 0, PACKAGE_BAD_NAME},
        {"empty name", spec("", {fine}), 0, PACKAGE_BAD_NAME},
        {"name too long for a file", spec(tooLongForAFile.c_str(), {fine}), 0, PACKAGE_BAD_NAME},
        {"blank name", spec("   ", {fine}), 0, PACKAGE_BAD_NAME},
        {"name with backslash", spec("a\\b", {fine}), 0, PACKAGE_BAD_NAME},
        {"name with slash", spec("a/b", {fine}), 0, PACKAGE_BAD_NAME},
        {"name with colon", spec("C:x", {fine}), 0, PACKAGE_BAD_NAME},
        {"name ..", spec("..", {fine}), 0, PACKAGE_BAD_NAME},
        {"name .", spec(".", {fine}), 0, PACKAGE_BAD_NAME},
        {"name of dots", spec("...", {fine}), 0, PACKAGE_BAD_NAME},
        {"name ending in a dot", spec("Aurora.  ", {fine}), 0, PACKAGE_BAD_NAME},
        {"device name CON", spec("CON", {fine}), 0, PACKAGE_BAD_NAME},
        {"device name in lower case with an extension", spec("nul.txt", {fine}), 0, PACKAGE_BAD_NAME},
        {"device name with blanks after it", spec("Aux  ", {fine}), 0, PACKAGE_BAD_NAME},
        {"device name before two extensions", spec("PRN.a.b", {fine}), 0, PACKAGE_BAD_NAME},
        {"device name COM9", spec("com9", {fine}), 0, PACKAGE_BAD_NAME},
        {"device name LPT1 with blanks before the dot", spec("LPT1 .x", {fine}), 0, PACKAGE_BAD_NAME},
        {"device name COM with a superscript one", spec("COM\xB9", {fine}), 0, PACKAGE_BAD_NAME},
        {"table without end marker", spec("A", {fine, fine}, false), 0, PACKAGE_NO_END_MARKER},
        {"manifest cut in the name", spec("A", {}), 200, PACKAGE_TRUNCATED},
        {"data past end", spec("A", {MakeRecord(0x100, 0x7FFFFF00, 0)}), 0, PACKAGE_DATA_PAST_END},
        {"offset wraps", spec("A", {MakeRecord(0xFFFFFFF0, 0x20, 0)}), 0, PACKAGE_DATA_PAST_END},
        {"unpacked 2^31", spec("A", {MakeRecord(0x100, 0x10, 0x80000000u)}), 0, PACKAGE_SIZE_TOO_LARGE},
        {"suffix with backslash", spec("A", {fine, fine, fine, MakeRecord(0x100, 1, 0, "\\..\\x.scr")}), 0,
         PACKAGE_BAD_SUFFIX},
        {"suffix with dots", spec("A", {fine, fine, fine, MakeRecord(0x100, 1, 0, "..")}), 0, PACKAGE_BAD_SUFFIX},
        {"suffix with colon", spec("A", {fine, fine, fine, MakeRecord(0x100, 1, 0, ":s")}), 0, PACKAGE_BAD_SUFFIX},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = MakeStubImage(StubLayout());
        size_t manifest = image.size();
        AppendManifest(&image, c.spec);
        // Only the manifest is shortened and the stub stays whole, so the walk still succeeds and
        // the reader runs into the end of the file.
        if (c.cut != 0)
            image.resize(manifest + c.cut);
        PackageSummary summary;
        EXPECT_EQ(Check(image, &summary), c.expected) << c.what;
    }
    // Suffixes of records 0..2 play no part, so they are not refused.
    std::vector<uint8_t> image = MakeStubImage(StubLayout());
    AppendManifest(&image, spec("Wave.2", {MakeRecord(0x100, 1, 0, "..\\")}));
    PackageSummary summary;
    EXPECT_EQ(Check(image, &summary), PACKAGE_OK);
    // Names that only begin like a device name are fine.
    for (const char* name : {"CONSOLE", "COM10", "LPT", "ACON", "NUL_", "Con-Air.x"}) {
        image = MakeStubImage(StubLayout());
        AppendManifest(&image, spec(name, {fine}));
        EXPECT_EQ(Check(image, &summary), PACKAGE_OK) << name;
    }
    // The longest name whose ".scr" file still fits is accepted.
    std::string longest(MAX_FILE_NAME_LENGTH - 4, 'N');
    image = MakeStubImage(StubLayout());
    AppendManifest(&image, spec(longest.c_str(), {fine}));
    EXPECT_EQ(Check(image, &summary), PACKAGE_OK);
}
