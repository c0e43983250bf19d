// Gives a folder the data folder's owner and protected DACL
// (common/data_folder_security.h), replacing what it had, and passes the
// inheritable entries on to what it holds.
#pragma once

// False when the security cannot be built or Windows refuses it.
bool ProtectFolder(const char* folder);

// ProtectFolder, then what a user may have put in the folder before the
// install is made safe to write over: an entry that is a second name of a
// file elsewhere (a hard link) or a link is removed, so the installer never
// writes through it; every other file gets the folder's owner and DACL, so
// a user who made it keeps no right to change it after the installer has
// written it. Plain folders are left alone.
bool ProtectFolderAndEntries(const char* folder);
