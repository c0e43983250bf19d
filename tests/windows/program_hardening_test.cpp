// The exploit mitigations and imports of every shipped Windows program,
// read from its headers: Windows acts on these flags, Wine ignores them.
// A static import that is not one of the system's KnownDLLs is searched for
// in the program's own folder first, where anyone who can leave a file in
// Downloads could plant it, so every other DLL is loaded at run time from
// the system folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

enum : uint32_t {
    FILE_RELOCS_STRIPPED = 0x0001,
    DLL_HIGH_ENTROPY_VA = 0x0020,
    DLL_DYNAMIC_BASE = 0x0040,
    DLL_NX_COMPAT = 0x0100,
    DLL_NO_SEH = 0x0400,
    DLL_TERMINAL_SERVER_AWARE = 0x8000,
    SECTION_EXECUTE = 0x20000000,
    DIRECTORY_IMPORT = 1,
    DIRECTORY_BASE_RELOCATION = 5,
    DIRECTORY_DELAY_IMPORT = 13,
};

// The system's KnownDLLs (Windows 10 and 11), which Windows only ever
// takes from the system folder.
const std::set<std::string> kKnownDlls = {
    "advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "coml2.dll",    "difxapi.dll",  "gdi32.dll",
    "gdiplus.dll",  "imagehlp.dll", "imm32.dll",  "kernel32.dll", "msctf.dll",    "msvcrt.dll",   "normaliz.dll",
    "nsi.dll",      "ole32.dll",   "oleaut32.dll", "psapi.dll",   "rpcrt4.dll",   "sechost.dll",  "setupapi.dll",
    "shcore.dll",   "shell32.dll", "shlwapi.dll", "user32.dll",   "wldap32.dll",  "ws2_32.dll",
};

struct Section {
    std::string name;
    uint32_t virtualSize, virtualAddress, rawSize, rawOffset, characteristics;
};

struct PeImage {
    Bytes bytes;
    bool pe32Plus = false;
    uint32_t fileCharacteristics = 0, dllCharacteristics = 0;
    std::vector<Section> sections;
    uint32_t directoryAddress[16] = {}, directorySize[16] = {};
};

uint32_t Le(const Bytes& b, size_t at, int width)
{
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | (at + i < b.size() ? b[at + i] : 0);
    return value;
}

bool ReadImage(const std::string& path, PeImage* image)
{
    std::ifstream in(path, std::ios::binary);
    image->bytes.assign(std::istreambuf_iterator<char>(in), {});
    const Bytes& b = image->bytes;
    if (b.size() < 0x40)
        return false;
    uint32_t pe = Le(b, 0x3C, 4);
    if (pe + 24 > b.size() || Le(b, pe, 4) != 0x4550)
        return false;
    uint32_t sectionCount = Le(b, pe + 6, 2), optionalSize = Le(b, pe + 20, 2);
    image->fileCharacteristics = Le(b, pe + 22, 2);
    size_t optional = pe + 24;
    image->pe32Plus = Le(b, optional, 2) == 0x20B;
    image->dllCharacteristics = Le(b, optional + 70, 2);
    size_t directories = optional + (image->pe32Plus ? 112 : 96);
    for (int i = 0; i < 16; ++i) {
        image->directoryAddress[i] = Le(b, directories + 8 * i, 4);
        image->directorySize[i] = Le(b, directories + 8 * i + 4, 4);
    }
    for (uint32_t i = 0; i < sectionCount; ++i) {
        size_t h = optional + optionalSize + 40 * i;
        Section s;
        s.name = std::string(reinterpret_cast<const char*>(&b[h]), strnlen(reinterpret_cast<const char*>(&b[h]), 8));
        s.virtualSize = Le(b, h + 8, 4);
        s.virtualAddress = Le(b, h + 12, 4);
        s.rawSize = Le(b, h + 16, 4);
        s.rawOffset = Le(b, h + 20, 4);
        s.characteristics = Le(b, h + 36, 4);
        image->sections.push_back(s);
    }
    return true;
}

size_t FileOffset(const PeImage& image, uint32_t rva)
{
    for (const Section& s : image.sections)
        if (rva >= s.virtualAddress && rva < s.virtualAddress + std::max(s.virtualSize, s.rawSize))
            return s.rawOffset + (rva - s.virtualAddress);
    return image.bytes.size();
}

std::string LowerText(const PeImage& image, uint32_t rva)
{
    std::string text;
    for (size_t at = FileOffset(image, rva); at < image.bytes.size() && image.bytes[at] != 0; ++at)
        text += static_cast<char>(std::tolower(image.bytes[at]));
    return text;
}

// The DLL names of the import directory, lower case.
std::vector<std::string> StaticImports(const PeImage& image)
{
    std::vector<std::string> names;
    size_t at = FileOffset(image, image.directoryAddress[DIRECTORY_IMPORT]);
    for (; at + 20 <= image.bytes.size(); at += 20) {
        uint32_t nameRva = Le(image.bytes, at + 12, 4);
        if (nameRva == 0)
            break;
        names.push_back(LowerText(image, nameRva));
    }
    return names;
}

// Places in the code that read or write the head of the thread's SEH
// chain, fs:[0]: registering a handler starts by pushing it there. Found as
// the FS prefix on an absolute address 0 (moffs32, or a ModRM disp32 form).
std::vector<size_t> SehChainAccesses(const PeImage& image)
{
    std::vector<size_t> found;
    const Bytes& b = image.bytes;
    for (const Section& s : image.sections) {
        if (!(s.characteristics & SECTION_EXECUTE))
            continue;
        size_t end = std::min<size_t>(b.size(), size_t(s.rawOffset) + s.rawSize);
        for (size_t at = s.rawOffset; at + 7 <= end; ++at) {
            if (b[at] != 0x64)
                continue;
            uint8_t opcode = b[at + 1];
            bool moffs = (opcode == 0xA1 || opcode == 0xA3) && Le(b, at + 2, 4) == 0;
            bool modrm = (opcode == 0x89 || opcode == 0x8B || opcode == 0x8F || opcode == 0xFF || opcode == 0xC7 ||
                          opcode == 0x87) &&
                         (b[at + 2] & 0xC7) == 0x05 && Le(b, at + 3, 4) == 0;
            if (moffs || modrm)
                found.push_back(at);
        }
    }
    return found;
}

std::string BesideStub(const char* name)
{
    std::string stub = VMINST_EXE;
    size_t slash = stub.rfind('/');
    return slash == std::string::npos ? std::string() : stub.substr(0, slash + 1) + name;
}

struct ProgramCase {
    std::string path;
    bool is64Bit;
};

std::vector<ProgramCase> ShippedPrograms()
{
    std::vector<ProgramCase> programs;
    if (!std::string(VMINST_EXE).empty() && access(VMINST_EXE, R_OK) == 0)
        for (const char* name : {"vminst.exe", "UNINSTAL.exe", "Aurora.scr", "Slideshow.scr"})
            programs.push_back({BesideStub(name), false});
    if (!std::string(VMPACK_WINDOWS_EXE).empty() && access(VMPACK_WINDOWS_EXE, R_OK) == 0)
        programs.push_back({VMPACK_WINDOWS_EXE, true});
    return programs;
}

// Reads each shipped program and hands its image to check; skips the test
// where there is no Windows build.
template <typename Check>
void CheckEveryShippedProgram(Check check)
{
    std::vector<ProgramCase> programs = ShippedPrograms();
    if (programs.empty())
        GTEST_SKIP() << "no Windows build";
    for (const ProgramCase& c : programs) {
        SCOPED_TRACE(c.path);
        PeImage image;
        ASSERT_TRUE(ReadImage(c.path, &image));
        check(c, image);
    }
}

TEST(ProgramHardening, MitigationsAndKnownDllImportsOfEveryShippedProgram)
{
    CheckEveryShippedProgram([](const ProgramCase& c, const PeImage& image) {
        EXPECT_EQ(image.pe32Plus, c.is64Bit);

        // ASLR with the relocations it needs, DEP, terminal-server aware.
        for (uint32_t flag : {DLL_DYNAMIC_BASE, DLL_NX_COMPAT, DLL_TERMINAL_SERVER_AWARE})
            EXPECT_TRUE(image.dllCharacteristics & flag) << std::hex << "0x" << flag;
        EXPECT_FALSE(image.fileCharacteristics & FILE_RELOCS_STRIPPED);
        EXPECT_GT(image.directorySize[DIRECTORY_BASE_RELOCATION], 0u);
        if (c.is64Bit) {
            EXPECT_TRUE(image.dllCharacteristics & DLL_HIGH_ENTROPY_VA);
        } else {
            // No SafeSEH table, so no handler at all: NO_SEH, and the code
            // never touches the SEH chain.
            EXPECT_TRUE(image.dllCharacteristics & DLL_NO_SEH);
            EXPECT_EQ(SehChainAccesses(image).size(), 0u);
        }

        std::vector<std::string> imports = StaticImports(image);
        EXPECT_FALSE(imports.empty());
        for (const std::string& dll : imports)
            EXPECT_EQ(kKnownDlls.count(dll), 1u) << dll << " is imported but is not a KnownDLL";
        // A delay-load helper loads by bare name, so the fallback search of
        // older systems could find a planted DLL: none are used.
        EXPECT_EQ(image.directorySize[DIRECTORY_DELAY_IMPORT], 0u);
    });
}

// The PE checksum as the linker and the system's image helpers compute it:
// the 16-bit one's-complement sum of the file's words, the CheckSum field
// itself read as zero, plus the file's size.
uint32_t ComputedChecksum(const Bytes& b, size_t field)
{
    uint64_t total = 0;
    for (size_t at = 0; at < b.size(); at += 2)
        if (at != field && at != field + 2)
            total += Le(b, at, at + 1 < b.size() ? 2 : 1);
    while (total >> 16)
        total = (total & 0xFFFF) + (total >> 16);
    return uint32_t(total + b.size());
}

// Two builds of one commit give the same bytes, so a downloaded program
// can be checked against its source: no program carries its link time,
// and its header's checksum is that of the file as shipped (the stub is
// changed after linking, and its checksum with it).
TEST(ProgramHardening, NoLinkTimeAndAChecksumOfTheFileAsShipped)
{
    CheckEveryShippedProgram([](const ProgramCase&, const PeImage& image) {
        uint32_t pe = Le(image.bytes, 0x3C, 4);
        EXPECT_EQ(Le(image.bytes, pe + 8, 4), 0u) << "a link time in the file header";
        size_t checksum = pe + 24 + 64;
        EXPECT_EQ(Le(image.bytes, checksum, 4), ComputedChecksum(image.bytes, checksum));
    });
}

// The installer's package begins right after the LASTRES data, at the end
// of the file: the relocations ASLR needs sit before ".rsrc", not after it.
TEST(ProgramHardening, InstallerStubKeepsResourcesLastWithRelocationsBefore)
{
    if (std::string(VMINST_EXE).empty() || access(VMINST_EXE, R_OK) != 0)
        GTEST_SKIP() << "no Windows build";
    PeImage image;
    ASSERT_TRUE(ReadImage(VMINST_EXE, &image));
    ASSERT_GE(image.sections.size(), 2u);
    const Section& last = image.sections.back();
    const Section& before = image.sections[image.sections.size() - 2];
    EXPECT_EQ(last.name, ".rsrc");
    EXPECT_EQ(before.name, ".reloc");
    EXPECT_EQ(size_t(last.rawOffset) + last.rawSize, image.bytes.size());
    EXPECT_LT(before.virtualAddress, last.virtualAddress);
    EXPECT_EQ(image.directoryAddress[DIRECTORY_BASE_RELOCATION], before.virtualAddress);
}

// A screen saver leaves the display's power to the user's power plan: the
// display still turns off during the show, as with Windows' own savers.
// Neither saver asks for the display or the system to stay on, by import
// or by a name looked up at run time.
TEST(ProgramHardening, ScreenSaversNeverKeepTheDisplayAwake)
{
    if (std::string(VMINST_EXE).empty() || access(VMINST_EXE, R_OK) != 0)
        GTEST_SKIP() << "no Windows build";
    for (const char* saver : {"Aurora.scr", "Slideshow.scr"}) {
        SCOPED_TRACE(saver);
        PeImage image;
        ASSERT_TRUE(ReadImage(BesideStub(saver), &image));
        std::string bytes(image.bytes.begin(), image.bytes.end());
        for (const char* call : {"SetThreadExecutionState", "PowerSetRequest", "PowerCreateRequest"})
            EXPECT_EQ(bytes.find(call), std::string::npos) << call;
    }
}

// The scan itself finds the usual handler registration.
TEST(ProgramHardening, SehScanFindsAHandlerRegistration)
{
    PeImage image;
    // push handler; push dword fs:[0]; mov fs:[0], esp
    Bytes code = {0x68, 1, 2, 3, 4, 0x64, 0xFF, 0x35, 0, 0, 0, 0, 0x64, 0x89, 0x25, 0, 0, 0, 0, 0x90};
    image.bytes = code;
    image.sections.push_back({".text", uint32_t(code.size()), 0x1000, uint32_t(code.size()), 0, SECTION_EXECUTE});
    EXPECT_EQ(SehChainAccesses(image), (std::vector<size_t>{5, 12}));
    image.sections[0].characteristics = 0;
    EXPECT_TRUE(SehChainAccesses(image).empty());
}

}  // namespace
