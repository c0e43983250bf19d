/*
 * Calls AlphaBlend through a pointer looked up at run time, so this program does not import the
 * library statically.
 */
#include "win32/alpha_blend.h"

#include "win32/system_dlls.h"

namespace {

typedef BOOL(WINAPI* AlphaBlendFn)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);

HMODULE g_msimg32 = nullptr;

}  // namespace

BOOL SystemAlphaBlend(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                      int sourceWidth, int sourceHeight, BLENDFUNCTION blend)
{
    AlphaBlendFn alphaBlend = reinterpret_cast<AlphaBlendFn>(
        reinterpret_cast<void*>(SystemDllFunction(&g_msimg32, "MSIMG32.DLL", "AlphaBlend")));
    // A null pointer, from a missing library or entry point, gives FALSE without any call being
    // made.
    return alphaBlend != nullptr &&
           alphaBlend(target, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, blend);
}
