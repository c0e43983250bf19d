#include "win32/protect_folder.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "common/data_folder_security.h"

namespace {

// Every open here names the entry itself, never what a link points to.
const DWORD kEntryItself = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
// Judging shares everything, so that it never stands in the way of the
// enumeration of the folder's entries that may follow.
const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The owner and DACL of the data folder's descriptor, which owns both.
struct FolderSecurity {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PSID owner = nullptr;
    PACL dacl = nullptr;

    FolderSecurity() = default;
    FolderSecurity(const FolderSecurity&) = delete;
    FolderSecurity& operator=(const FolderSecurity&) = delete;
    ~FolderSecurity()
    {
        if (descriptor != nullptr)
            LocalFree(descriptor);
    }
};

bool LoadFolderSecurity(FolderSecurity* security)
{
    BOOL ownerDefaulted = FALSE, daclPresent = FALSE, daclDefaulted = FALSE;
    return ConvertStringSecurityDescriptorToSecurityDescriptorA(kDataFolderSecurity, SDDL_REVISION_1,
                                                                &security->descriptor, nullptr) &&
           GetSecurityDescriptorOwner(security->descriptor, &security->owner, &ownerDefaulted) &&
           GetSecurityDescriptorDacl(security->descriptor, &daclPresent, &security->dacl, &daclDefaulted) &&
           daclPresent && security->owner != nullptr && security->dacl != nullptr;
}

bool SetSecurity(HANDLE object, const FolderSecurity& security)
{
    return SetSecurityInfo(object, SE_FILE_OBJECT,
                           OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                               PROTECTED_DACL_SECURITY_INFORMATION,
                           security.owner, nullptr, security.dacl, nullptr) == ERROR_SUCCESS;
}

bool IsWellKnown(PSID sid, DWORD first, DWORD second, BYTE count)
{
    SID_IDENTIFIER_AUTHORITY nt = {SECURITY_NT_AUTHORITY};
    PSID known = nullptr;
    if (!AllocateAndInitializeSid(&nt, count, first, second, 0, 0, 0, 0, 0, 0, &known))
        return false;
    bool same = EqualSid(sid, known) != 0;
    FreeSid(known);
    return same;
}

// Whether sid is the account this process runs as, and whether this
// process's new objects get SYSTEM or Administrators as their owner.
void CompareWithToken(PSID sid, LevelOwnerFacts* facts)
{
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return;
    union {
        TOKEN_USER user;
        TOKEN_OWNER owner;
        BYTE bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    } buffer;
    DWORD length = 0;
    facts->installingAccount = GetTokenInformation(token, TokenUser, &buffer, sizeof buffer, &length) &&
                               EqualSid(sid, buffer.user.User.Sid);
    // Unknown counts as trusted: the installing account is then never
    // taken for a trusted owner.
    facts->newObjectsTrustedOwner =
        !GetTokenInformation(token, TokenOwner, &buffer, sizeof buffer, &length) ||
        IsWellKnown(buffer.owner.Owner, SECURITY_LOCAL_SYSTEM_RID, 0, 1) ||
        IsWellKnown(buffer.owner.Owner, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 2);
    CloseHandle(token);
}

LevelOwner OwnerOf(HANDLE object)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return LEVEL_OWNER_UNKNOWN;
    LevelOwnerFacts facts = {};
    facts.known = owner != nullptr && IsValidSid(owner);
    if (facts.known) {
        facts.system = IsWellKnown(owner, SECURITY_LOCAL_SYSTEM_RID, 0, 1);
        facts.administrators = IsWellKnown(owner, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 2);
        CompareWithToken(owner, &facts);
    }
    LevelOwner kind = ClassifyLevelOwner(facts);
    LocalFree(descriptor);
    return kind;
}

// The entry opened itself with the rights to secure and to remove it; when
// that is refused (someone holds it open without sharing deletion), opened
// again without the right to delete, only to be judged.
HANDLE OpenEntry(const wchar_t* path, bool* removable)
{
    const DWORD secure = FILE_READ_ATTRIBUTES | READ_CONTROL | WRITE_DAC | WRITE_OWNER;
    HANDLE entry = CreateFileW(path, secure | DELETE, kShareAll, nullptr, OPEN_EXISTING, kEntryItself, nullptr);
    *removable = entry != INVALID_HANDLE_VALUE;
    if (entry == INVALID_HANDLE_VALUE)
        entry = CreateFileW(path, secure, kShareAll, nullptr, OPEN_EXISTING, kEntryItself, nullptr);
    return entry;
}

// The entry goes when the handle is closed: the link or second name itself,
// never what it points to.
bool RemoveOnClose(HANDLE entry)
{
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Called once the folder is protected, so no one else can add or rename an
// entry while this runs; each entry is judged, secured or removed through
// one handle.
bool SecureEntry(const FolderSecurity& security, const wchar_t* path)
{
    FoundEntry found = {false, false, false, false, false};
    HANDLE entry = OpenEntry(path, &found.removable);
    BY_HANDLE_FILE_INFORMATION information;
    found.opened = entry != INVALID_HANDLE_VALUE && GetFileInformationByHandle(entry, &information);
    if (found.opened) {
        found.reparsePoint = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        found.directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        found.secondName = !found.reparsePoint && !found.directory && information.nNumberOfLinks != 1;
    }
    bool done = false;
    switch (JudgeFoundEntry(found)) {
    case ENTRY_LEAVE:
        done = true;
        break;
    case ENTRY_REMOVE:
        done = RemoveOnClose(entry);
        break;
    case ENTRY_SECURE:
        done = SetSecurity(entry, security);
        break;
    case ENTRY_MOVE_FOLDER_ASIDE:
        break;
    }
    if (entry != INVALID_HANDLE_VALUE)
        CloseHandle(entry);
    return done;
}

}  // namespace

bool CreateProtectedFolder(const wchar_t* path)
{
    FolderSecurity security;
    if (!LoadFolderSecurity(&security))
        return false;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, security.descriptor, FALSE};
    return CreateDirectoryW(path, &attributes) != 0;
}

HANDLE OpenLevel(const wchar_t* path, LevelRole role)
{
    // The system's folders are only judged; the installer's own may be
    // secured or renamed through this handle.
    DWORD access = READ_CONTROL | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    if (role == LEVEL_OF_THE_INSTALLER)
        access |= WRITE_DAC | WRITE_OWNER | DELETE;
    HANDLE level = CreateFileW(path, access, kShareAll, nullptr, OPEN_EXISTING, kEntryItself, nullptr);
    // An entry whose security a user wrote to keep Administrators out can
    // still be renamed away: the right to delete it comes from the folder
    // above. It is then not judged, only moved aside.
    if (level == INVALID_HANDLE_VALUE && role == LEVEL_OF_THE_INSTALLER)
        return CreateFileW(path, DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING, kEntryItself, nullptr);
    return level;
}

HANDLE HoldLevel(const wchar_t* path, HANDLE judged)
{
    // The judged handle may delete, which a handle that does not share
    // deletion cannot be opened beside: it is closed first, and the new
    // one must name the very same file.
    BY_HANDLE_FILE_INFORMATION was, is;
    bool known = GetFileInformationByHandle(judged, &was) != 0;
    CloseHandle(judged);
    if (!known)
        return INVALID_HANDLE_VALUE;
    HANDLE held = CreateFileW(path, FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, kEntryItself, nullptr);
    if (held != INVALID_HANDLE_VALUE &&
        !(GetFileInformationByHandle(held, &is) && was.dwVolumeSerialNumber == is.dwVolumeSerialNumber &&
          was.nFileIndexHigh == is.nFileIndexHigh && was.nFileIndexLow == is.nFileIndexLow)) {
        CloseHandle(held);
        held = INVALID_HANDLE_VALUE;
    }
    return held;
}

FoundLevel ReadFoundLevel(HANDLE level)
{
    FoundLevel found = {false, false, false, LEVEL_OWNER_UNKNOWN};
    BY_HANDLE_FILE_INFORMATION information;
    if (level == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(level, &information))
        return found;
    found.opened = true;
    found.reparsePoint = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    found.directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    found.owner = OwnerOf(level);
    return found;
}

bool ProtectFolder(HANDLE folder)
{
    FolderSecurity security;
    return LoadFolderSecurity(&security) && SetSecurity(folder, security);
}

bool MoveLevelAside(HANDLE level, const wchar_t* path)
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    uint32_t salt = GetTickCount() ^ (GetCurrentProcessId() << 16) ^ counter.LowPart;
    size_t length = std::wcslen(path);
    for (unsigned attempt = 0; attempt < kAsideNameAttempts; ++attempt) {
        char suffix[32];
        if (!AsideSuffix(attempt, salt, suffix, sizeof suffix))
            return false;
        size_t suffixLength = std::strlen(suffix);
        if (length + suffixLength >= MAX_PATH)
            return false;
        union {
            FILE_RENAME_INFO info;
            BYTE bytes[sizeof(FILE_RENAME_INFO) + MAX_PATH * sizeof(wchar_t)];
        } rename;
        std::memset(&rename, 0, sizeof rename);
        rename.info.ReplaceIfExists = FALSE;
        rename.info.RootDirectory = nullptr;
        std::wmemcpy(rename.info.FileName, path, length);
        for (size_t i = 0; i < suffixLength; ++i)
            rename.info.FileName[length + i] = static_cast<wchar_t>(suffix[i]);
        rename.info.FileNameLength = static_cast<DWORD>((length + suffixLength) * sizeof(wchar_t));
        if (SetFileInformationByHandle(level, FileRenameInfo, &rename, sizeof rename))
            return true;
        DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

bool SecureFolderEntries(const wchar_t* folder)
{
    FolderSecurity security;
    if (!LoadFolderSecurity(&security))
        return false;
    size_t length = std::wcslen(folder);
    if (length + 2 >= MAX_PATH)
        return false;
    wchar_t pattern[MAX_PATH];
    std::wmemcpy(pattern, folder, length);
    std::wmemcpy(pattern + length, L"\\*", 3);
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(pattern, &entry);
    if (find == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool all = true;
    do {
        if (std::wcscmp(entry.cFileName, L".") == 0 || std::wcscmp(entry.cFileName, L"..") == 0)
            continue;
        size_t nameLength = std::wcslen(entry.cFileName);
        wchar_t path[MAX_PATH];
        bool fits = length + 1 + nameLength < MAX_PATH;
        if (fits) {
            std::wmemcpy(path, folder, length);
            path[length] = L'\\';
            std::wmemcpy(path + length + 1, entry.cFileName, nameLength + 1);
        }
        all = fits && SecureEntry(security, path) && all;
    } while (FindNextFileW(find, &entry));
    bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(find);
    return all && complete;
}
