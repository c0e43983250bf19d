// What the built Windows programs carry, read from their bytes: Windows
// acts on these (elevation, compatibility, the names it shows), while Wine
// ignores most of them, so a Wine run cannot show them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pe_resources.h"

namespace {

enum { RESOURCE_TYPE_VERSION = 16, RESOURCE_TYPE_MANIFEST = 24 };

// Replaces everything after the last '/' of the installer stub's path with the given name, so
// "out/bin/vminst.exe" and "Aurora.scr" give "out/bin/Aurora.scr"; with no '/' the path is empty,
// no bytes are read, and the ASSERT_FALSE on the image fails.
std::string BuiltProgram(const char* name)
{
    std::string stub = VMINST_EXE;
    size_t slash = stub.rfind('/');
    return slash == std::string::npos ? std::string() : stub.substr(0, slash + 1) + name;
}

// A missing or unreadable file gives an empty vector rather than an error, so the caller has to
// check for emptiness.
std::vector<uint8_t> ReadProgram(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct ProgramCase {
    const char* file;
    const char* executionLevel;
    const char* description;
    const char* originalName;
    bool perMonitor;  // aware of each monitor's scale
};

// OriginalFilename is compared exactly, so the upper-case "UNINSTAL.EXE" must keep its case even
// though the file is named "UNINSTAL.exe".
const ProgramCase kPrograms[] = {
    {"vminst.exe", "requireAdministrator", "Vistamere Screen Saver Installer", "vminst.exe", false},
    {"UNINSTAL.exe", "requireAdministrator", "Vistamere Screen Saver Uninstaller", "UNINSTAL.EXE", false},
    {"Aurora.scr", "asInvoker", "Aurora Screen Saver", "Aurora.scr", false},
    {"Slideshow.scr", "asInvoker", "Vistamere Slideshow Screen Saver", "Slideshow.scr", true},
};

// Each entry must appear as its own supportedOS element, spelled exactly as here, braces and lower
// case included, because the manifest is searched as plain text.
const char* const kSupportedOs[] = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
};

TEST(ProgramResources, ManifestAndVersionOfEveryProgram)
{
    // The other programs are found beside VMINST_EXE, so without it none of them can be located.
    if (std::string(VMINST_EXE).empty() || access(VMINST_EXE, R_OK) != 0)
        GTEST_SKIP() << "no Windows build";
    for (const ProgramCase& c : kPrograms) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> image = ReadProgram(BuiltProgram(c.file));
        ASSERT_FALSE(image.empty());

        // Manifest ID 1: the process manifest Windows reads at start-up.
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(FindResourceData(image, RESOURCE_TYPE_MANIFEST, 1, &bytes));
        std::string manifest(bytes.begin(), bytes.end());
        // A plain substring search, so the attribute order, quoting and the self-closing tag must
        // match the manifest byte for byte.
        EXPECT_NE(manifest.find(std::string("<requestedExecutionLevel level=\"") + c.executionLevel +
                                "\" uiAccess=\"false\"/>"),
                  std::string::npos);
        for (const char* os : kSupportedOs)
            EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + os + "\"/>"), std::string::npos) << os;
        // The slideshow is aware of each monitor's scale (PerMonitorV2,
        // then PerMonitor, then the older system-wide awareness); the
        // dialogs of the others scale with the system's.
        if (c.perMonitor) {
            EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos);
            EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
        } else {
            EXPECT_NE(manifest.find(">true</dpiAware>"), std::string::npos);
            // Besides the dpiAware value, the word must not appear anywhere in the other programs'
            // manifests.
            EXPECT_EQ(manifest.find("dpiAwareness"), std::string::npos);
        }

        // The same buffer is reused, and FindResourceData's result now replaces the manifest
        // bytes.
        ASSERT_TRUE(FindResourceData(image, RESOURCE_TYPE_VERSION, 1, &bytes));
        VersionResource version;
        ASSERT_TRUE(ParseVersionResource(bytes, &version));
        EXPECT_EQ(version.strings["CompanyName"], "Quillot LLC");
        EXPECT_EQ(version.strings["ProductName"], "Vistamere");
        EXPECT_EQ(version.strings["FileDescription"], c.description);
        EXPECT_EQ(version.strings["OriginalFilename"], c.originalName);
        EXPECT_EQ(version.strings["FileVersion"], VM_PROJECT_VERSION);
        EXPECT_EQ(version.strings["ProductVersion"], VM_PROJECT_VERSION);
        // The first three binary FILEVERSION numbers must spell the project version, so {2, 3, 1,
        // 0} gives "2.3.1". The fourth must be 0, and PRODUCTVERSION must equal FILEVERSION in all
        // four places.
        std::string numbers = std::to_string(version.fileVersion[0]) + "." + std::to_string(version.fileVersion[1]) +
                              "." + std::to_string(version.fileVersion[2]);
        EXPECT_EQ(numbers, VM_PROJECT_VERSION);
        EXPECT_EQ(version.fileVersion[3], 0u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(version.productVersion[i], version.fileVersion[i]);
    }
}

}  // namespace
