/* Makes the machine-wide uninstall key of the screen saver named on the
   command line, and takes the right to change it away from everyone, as on
   an account that may not change machine settings. Opening the key with
   full access is then refused. The security descriptor is kept by the
   running wineserver, so the test keeps one server alive for this program
   and the installer after it. */
#include <windows.h>
#include <aclapi.h>
#include <stdio.h>

int main(int argc, char** argv)
{
    char path[MAX_PATH];
    if (argc != 2 || snprintf(path, sizeof path, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s",
                              argv[1]) >= (int)sizeof path)
        return 2;
    HKEY key;
    LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, NULL, REG_OPTION_NON_VOLATILE,
                                  READ_CONTROL | WRITE_DAC, NULL, &key, NULL);
    if (result != ERROR_SUCCESS) {
        fprintf(stderr, "cannot make the key: %ld\n", result);
        return 1;
    }
    SID_IDENTIFIER_AUTHORITY world = {SECURITY_WORLD_SID_AUTHORITY};
    PSID everyone = NULL;
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone))
        return 1;
    EXPLICIT_ACCESSA rules[2];
    ZeroMemory(rules, sizeof rules);
    rules[0].grfAccessPermissions = KEY_CREATE_SUB_KEY | KEY_SET_VALUE | DELETE;
    rules[0].grfAccessMode = DENY_ACCESS;
    rules[0].grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    rules[0].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    rules[0].Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    rules[0].Trustee.ptstrName = (LPSTR)everyone;
    rules[1] = rules[0];
    rules[1].grfAccessPermissions = KEY_READ;
    rules[1].grfAccessMode = GRANT_ACCESS;
    PACL acl = NULL;
    DWORD made = SetEntriesInAclA(2, rules, NULL, &acl);
    if (made != ERROR_SUCCESS)
        return 1;
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
    result = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor);
    RegCloseKey(key);
    LocalFree(acl);
    FreeSid(everyone);
    if (result != ERROR_SUCCESS) {
        fprintf(stderr, "cannot set the key's security: %ld\n", result);
        return 1;
    }
    return 0;
}
