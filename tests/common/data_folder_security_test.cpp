// The security the installer gives its data folder, checked from its SDDL
// text: owned by Administrators, a protected DACL, full control only for
// SYSTEM and Administrators, read and execute for Users, all inherited.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "common/data_folder_security.h"

namespace {

enum : uint32_t {
    FILE_ALL = 0x1F01FF,
    FILE_READ = 0x120089,     // FILE_GENERIC_READ
    FILE_EXECUTE = 0x1200A0,  // FILE_GENERIC_EXECUTE
    FILE_WRITE = 0x120116,    // FILE_GENERIC_WRITE
    // Every right that changes a folder, what it holds, or its security.
    ANY_CHANGE = 0x0002 | 0x0004 | 0x0010 | 0x0040 | 0x0100 | 0x10000 | 0x40000 | 0x80000 | 0x10000000 |
                 0x40000000,
};

struct Ace {
    std::string type, flags, sid;
    uint32_t rights;
};

struct Descriptor {
    std::string owner, group, daclFlags;
    bool hasDacl = false, hasSacl = false;
    std::vector<Ace> aces;
};

// Rights as SDDL writes them: a hex number, or two-letter file and
// generic rights one after another.
bool ParseRights(const std::string& text, uint32_t* rights)
{
    *rights = 0;
    if (text.rfind("0x", 0) == 0) {
        char* end = nullptr;
        *rights = static_cast<uint32_t>(std::strtoul(text.c_str(), &end, 16));
        return text.size() > 2 && *end == '\0';
    }
    if (text.empty() || text.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        std::string code = text.substr(i, 2);
        if (code == "FA" || code == "GA")
            *rights |= FILE_ALL;
        else if (code == "FR" || code == "GR")
            *rights |= FILE_READ;
        else if (code == "FX" || code == "GX")
            *rights |= FILE_EXECUTE;
        else if (code == "FW" || code == "GW")
            *rights |= FILE_WRITE;
        else
            return false;
    }
    return true;
}

std::vector<std::string> Fields(const std::string& text)
{
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == ';')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// Splits the text into its O:, G:, D: and S: parts (a part starts with its
// letter and a colon outside brackets), then the DACL into its flags and
// its bracketed ACEs.
bool ParseSddl(const std::string& text, Descriptor* d)
{
    std::vector<std::pair<char, std::string>> parts;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (depth == 0 && i + 1 < text.size() && text[i + 1] == ':' && std::string("OGDS").find(c) != std::string::npos) {
            parts.emplace_back(c, "");
            ++i;
            continue;
        }
        if (parts.empty())
            return false;
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (depth < 0 || depth > 1)
            return false;
        parts.back().second += c;
    }
    if (depth != 0)
        return false;
    for (const auto& [part, body] : parts) {
        if (part == 'O') {
            d->owner = body;
        } else if (part == 'G') {
            d->group = body;
        } else if (part == 'S') {
            d->hasSacl = true;
        } else {
            d->hasDacl = true;
            size_t open = body.find('(');
            d->daclFlags = body.substr(0, open);
            while (open != std::string::npos) {
                size_t close = body.find(')', open);
                std::vector<std::string> f = Fields(body.substr(open + 1, close - open - 1));
                Ace ace;
                if (f.size() != 6 || !f[3].empty() || !f[4].empty() || !ParseRights(f[2], &ace.rights))
                    return false;
                ace.type = f[0];
                ace.flags = f[1];
                ace.sid = f[5];
                d->aces.push_back(ace);
                if (close + 1 < body.size() && body[close + 1] != '(')
                    return false;
                open = close + 1 < body.size() ? close + 1 : std::string::npos;
            }
        }
    }
    return true;
}

// What is wrong with a data folder security descriptor; empty when nothing.
std::string Problem(const std::string& sddl)
{
    Descriptor d;
    if (!ParseSddl(sddl, &d))
        return "does not parse";
    if (d.owner != "BA")
        return "not owned by Administrators";
    if (!d.group.empty() || d.hasSacl)
        return "sets more than owner and DACL";
    if (!d.hasDacl || d.daclFlags != "P")
        return "DACL missing or not protected";
    std::set<std::string> full, readOnly;
    for (const Ace& ace : d.aces) {
        if (ace.type != "A" || ace.flags != "OICI")
            return "an entry that is not an inherited allow";
        if (ace.rights == FILE_ALL && (ace.sid == "SY" || ace.sid == "BA"))
            full.insert(ace.sid);
        else if (ace.sid == "BU" && ace.rights == (FILE_READ | FILE_EXECUTE) && !(ace.rights & ANY_CHANGE))
            readOnly.insert(ace.sid);
        else
            return "an entry for " + ace.sid + " beyond the three";
    }
    if (full.size() != 2 || readOnly.size() != 1 || d.aces.size() != 3)
        return "not exactly SYSTEM, Administrators and Users";
    return "";
}

TEST(DataFolderSecurity, OwnerAdministratorsProtectedDaclSystemAdministratorsFullUsersReadAndExecute)
{
    EXPECT_EQ(Problem(kDataFolderSecurity), "");
}

TEST(DataFolderSecurity, CheckCatchesWhatWouldLetAUserIn)
{
    const char* const kBad[] = {
        "O:BUD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)",                  // owned by Users
        "O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)",                   // inherits from above
        "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFXFW;;;BU)",                    // Users may write
        "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;OICI;FA;;;CO)",  // creator owner
        "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;WD)",                  // Everyone
        "O:BAD:P(A;;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)",                      // not inherited
        "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",                                        // Users cannot read
        "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU",                   // cut short
    };
    for (const char* sddl : kBad)
        EXPECT_NE(Problem(sddl), "") << sddl;
    EXPECT_EQ(Problem("O:BAD:P(A;OICI;FA;;;SY)(A;OICI;GA;;;BA)(A;OICI;FRFX;;;BU)"), "");
}

}  // namespace
