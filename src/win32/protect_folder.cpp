#include "win32/protect_folder.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "common/bounded_text.h"
#include "common/data_folder_security.h"

bool ProtectFolder(const char* folder)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kDataFolderSecurity, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return false;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL ownerDefaulted = FALSE, daclPresent = FALSE, daclDefaulted = FALSE;
    char path[MAX_PATH];
    bool protectedNow =
        GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted) &&
        GetSecurityDescriptorDacl(descriptor, &daclPresent, &dacl, &daclDefaulted) && daclPresent &&
        CopyText(path, sizeof path, folder) &&
        SetNamedSecurityInfoA(path, SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                  PROTECTED_DACL_SECURITY_INFORMATION,
                              owner, nullptr, dacl, nullptr) == ERROR_SUCCESS;
    LocalFree(descriptor);
    return protectedNow;
}
