// AlphaBlend from MSIMG32.DLL in the system folder (it is not one of the
// KnownDLLs, so it is never imported statically).
#pragma once
#include <windows.h>

// AlphaBlend with the same arguments and result; FALSE when MSIMG32.DLL
// cannot be loaded.
BOOL SystemAlphaBlend(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                      int sourceWidth, int sourceHeight, BLENDFUNCTION blend);
