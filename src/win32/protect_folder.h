// Gives a folder the data folder's owner and protected DACL
// (common/data_folder_security.h), replacing what it had, and passes the
// inheritable entries on to what it holds.
#pragma once

// False when the security cannot be built or Windows refuses it.
bool ProtectFolder(const char* folder);
