#include "win32/protect_folder.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "common/bounded_text.h"
#include "common/data_folder_security.h"

namespace {

// The owner and DACL of the data folder's descriptor, which owns both.
struct FolderSecurity {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PSID owner = nullptr;
    PACL dacl = nullptr;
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

bool SetSecurity(const char* path, SECURITY_INFORMATION what, PSID owner, PACL dacl)
{
    char copy[MAX_PATH];
    return CopyText(copy, sizeof copy, path) &&
           SetNamedSecurityInfoA(copy, SE_FILE_OBJECT, what, owner, nullptr, dacl, nullptr) == ERROR_SUCCESS;
}

bool ProtectWith(const FolderSecurity& security, const char* folder)
{
    return SetSecurity(folder, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                   PROTECTED_DACL_SECURITY_INFORMATION,
                       security.owner, security.dacl);
}

// Called once the folder is protected, so no one else can add or rename an
// entry while this runs; each file is judged and changed through one handle.
bool SecureEntry(const FolderSecurity& security, const char* path)
{
    HANDLE file = CreateFileA(path, READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information;
    bool known = GetFileInformationByHandle(file, &information) != 0;
    bool link = known && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    bool folder = known && !link && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    bool secondName = known && !link && !folder && information.nNumberOfLinks != 1;
    // A plain folder is left as it is: nothing is written through it (a
    // file whose name it takes fails, as any folder in the way does).
    bool secured = known && !link && !folder && !secondName &&
                   SetSecurityInfo(file, SE_FILE_OBJECT,
                                   OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                       PROTECTED_DACL_SECURITY_INFORMATION,
                                   security.owner, nullptr, security.dacl, nullptr) == ERROR_SUCCESS;
    CloseHandle(file);
    if (folder)
        return true;
    if (!link && !secondName)
        return secured;
    // Removing a link or a second name leaves what it points to alone.
    return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryA(path) != 0
                                                                     : DeleteFileA(path) != 0;
}

bool SecureEntries(const FolderSecurity& security, const char* folder)
{
    char pattern[MAX_PATH];
    if (!CopyText(pattern, sizeof pattern, folder) || !AppendText(pattern, sizeof pattern, "\\*"))
        return false;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(pattern, &entry);
    if (find == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool all = true;
    do {
        if (lstrcmpA(entry.cFileName, ".") == 0 || lstrcmpA(entry.cFileName, "..") == 0)
            continue;
        char path[MAX_PATH];
        all = CopyText(path, sizeof path, folder) && AppendText(path, sizeof path, "\\") &&
              AppendText(path, sizeof path, entry.cFileName) && SecureEntry(security, path) && all;
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return all;
}

}  // namespace

bool ProtectFolder(const char* folder)
{
    FolderSecurity security;
    bool protectedNow = LoadFolderSecurity(&security) && ProtectWith(security, folder);
    LocalFree(security.descriptor);
    return protectedNow;
}

bool ProtectFolderAndEntries(const char* folder)
{
    FolderSecurity security;
    bool protectedNow =
        LoadFolderSecurity(&security) && ProtectWith(security, folder) && SecureEntries(security, folder);
    LocalFree(security.descriptor);
    return protectedNow;
}
