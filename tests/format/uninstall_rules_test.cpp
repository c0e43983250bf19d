// The uninstaller deletes only its own files.
#include <gtest/gtest.h>

#include "format/uninstall_rules.h"

TEST(UninstallRules, OnlyFilesOfTheDataFolderAndTheSaver)
{
    const char* folder = "C:\\ProgramData\\Quillot LLC\\Vistamere\\Aurora\\";
    const char* saver = "C:\\WINDOWS\\Aurora.scr";
    // The accepted lines show that matching ignores letter case. The rejected lines cover another
    // saver, a system file, a ".." climb, a subfolder, the folder itself, a name of dots, a stream
    // suffix, a sibling folder with a longer name, the folder without its backslash, and an empty
    // line.
    struct Case { const char* line; bool removed; } cases[] = {
        {"C:\\ProgramData\\Quillot LLC\\Vistamere\\Aurora\\Aurora.dat", true},
        {"c:\\programdata\\quillot llc\\vistamere\\aurora\\UNINSTAL.EXE", true},
        {"C:\\ProgramData\\Quillot LLC\\Vistamere\\Aurora\\JUK_0018.MPG", true},
        {"C:\\windows\\aurora.SCR", true},
        {"C:\\WINDOWS\\Other.scr", false},
        {"C:\\WINDOWS\\system32\\kernel32.dll", false},
        {"C:\\ProgramData\\Quillot LLC\\Vistamere\\Aurora\\..\\Other\\Other.dat", false},
        {"C:\\ProgramData\\Quillot LLC\\Vistamere\\Aurora\\sub\\x.dat", false},
        {"C:\\ProgramData\\Quillot LLC\\Vistamere\\Aurora\\", false},
        {"C:\\ProgramData\\Quillot LLC\\Vistamere\\Aurora\\...", false},
        {"C:\\ProgramData\\Quillot LLC\\Vistamere\\Aurora\\x.dat:stream", false},
        {"C:\\ProgramData\\Quillot LLC\\Vistamere\\AuroraX\\x.dat", false},
        {"C:\\ProgramData\\Quillot LLC\\Vistamere\\Aurora", false},
        {"", false},
    };
    // Streaming the line into the expectation names the failing case in the message.
    for (const Case& c : cases)
        EXPECT_EQ(UninstallerMayRemove(c.line, folder, saver), c.removed) << c.line;
}
