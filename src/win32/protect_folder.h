// The data folder chain's levels, handled through handles that never follow
// a link: each level is made with the data folder's security
// (common/data_folder_security.h) given in its creation, or opened as the
// entry itself and judged from that handle (common/data_folder_level.h),
// then secured or moved aside through the same handle.
#pragma once
#include <windows.h>

#include "common/data_folder_level.h"

// Makes the folder with the data folder's owner and protected DACL in its
// creation, so it is never without them. False (GetLastError tells why,
// ERROR_ALREADY_EXISTS when something already has the name) otherwise.
bool CreateProtectedFolder(const wchar_t* path);

// Opens the entry at path itself (a junction or symbolic link is not
// followed) to judge it and, for the installer's own levels, to secure it
// or move it aside. INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE OpenLevel(const wchar_t* path, LevelRole role);

// Closes the judged handle and opens the level at path again without
// sharing deletion: while that handle is open the level cannot be renamed
// or removed. It asks for no right that stands in the way of what is done
// inside the level. INVALID_HANDLE_VALUE unless it is the very entry that
// was judged.
HANDLE HoldLevel(const wchar_t* path, HANDLE judged);

// Attributes and owner, read from the handle; not opened for an invalid one.
FoundLevel ReadFoundLevel(HANDLE level);

// Gives the folder behind the handle the data folder's owner and protected
// DACL, replacing what it had. False when Windows refuses.
bool ProtectFolder(HANDLE folder);

// Renames the entry behind the handle (the link itself, never what it
// points to) to a new, unused name in the same folder: path followed by a
// suffix from AsideSuffix. False when no name could be used.
bool MoveLevelAside(HANDLE level, const wchar_t* path);

// What a found data folder already holds, made safe to write over, each
// entry judged by JudgeFoundEntry through a handle on the entry itself: an
// entry that is a second name of a file elsewhere (a hard link) or a link
// is removed, so the installer never writes through it; every other file
// gets the folder's owner and DACL, so a user who made it keeps no right
// to change it. Plain folders are left alone. Names are read with the wide
// functions, so none outside the ANSI code page is missed. False when an
// entry could not be made safe, or a file cannot be removed (someone holds
// it open without sharing deletion): the folder is then not to be used as
// found.
bool SecureFolderEntries(const wchar_t* folder);
