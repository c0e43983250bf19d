// The security the installer gives its data folder and the folders of the
// chain above it that are its own, as one SDDL string. Under the common
// application-data folder any user may create a folder and would own it;
// the uninstaller that an administrator later runs from there must not be
// replaceable by anyone but SYSTEM and Administrators.
#pragma once

// O:BA      owned by Administrators, so a user who made the folder first
//           keeps no owner's right to rewrite its permissions;
// D:P       a protected DACL: nothing inherited from the folder above;
// SY, BA    full control; BU (Users) read and execute, to run the saver
//           and read its files; each entry inherited by every file and
//           folder inside (OICI).
constexpr char kDataFolderSecurity[] =
    "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
