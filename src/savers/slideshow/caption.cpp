/*
 * Turns a picture's caption setting, name and date into one wide string and draws it in a corner
 * of a monitor. CaptionText asks CaptionPartsFor which parts to show, builds the date with
 * LongDate and the name with Wide, then joins them. DrawCaption sizes the font through
 * PlaceCaption from a DPI that MonitorDpi supplies, then draws a shadow and then the letters over
 * it.
 */
#include "savers/slideshow/caption.h"

#include <algorithm>

#include "common/slide_layout.h"
#include "format/caption_parts.h"
#include "format/playlist.h"
#include "win32/system_dlls.h"

namespace {

// The date as the user's locale writes a long date. GetDateFormatEx (from
// Vista on) is looked up rather than imported, so the saver still starts
// where it is missing, and GetDateFormatW stands in there.
std::wstring LongDate(const DateTaken& taken)
{
    SYSTEMTIME time = {};
    time.wYear = static_cast<WORD>(taken.year);
    time.wMonth = static_cast<WORD>(taken.month);
    time.wDay = static_cast<WORD>(taken.day);
    time.wHour = static_cast<WORD>(taken.hour);
    time.wMinute = static_cast<WORD>(taken.minute);
    time.wSecond = static_cast<WORD>(taken.second);
    typedef int(WINAPI * DateFormatEx)(LPCWSTR, DWORD, const SYSTEMTIME*, LPCWSTR, LPWSTR, int, LPCWSTR);
    // Static, so the lookup happens once per process; it stays null where kernel32 lacks the
    // function.
    static DateFormatEx formatEx = reinterpret_cast<DateFormatEx>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetDateFormatEx")));
    wchar_t text[128];
    int n = formatEx != nullptr ? formatEx(nullptr /* the user's locale */, DATE_LONGDATE, &time, nullptr, text, 128, nullptr)
                                : GetDateFormatW(LOCALE_USER_DEFAULT, DATE_LONGDATE, &time, nullptr, text, 128);
    // n counts the terminating null, so n - 1 characters are kept; 0 (failure) or 1 gives an empty
    // string.
    return n > 1 ? std::wstring(text, static_cast<size_t>(n - 1)) : std::wstring();
}

std::wstring Wide(UINT codePage, const std::string& text)
{
    if (text.empty())
        return std::wstring();
    // The first pass measures and the second converts into a string of exactly that length; a
    // failed measure gives an empty string.
    int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(std::max(n, 0)), L' ');
    if (n > 0)
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

}  // namespace

std::wstring CaptionText(uint8_t caption, const std::string& title, const DateTaken& taken)
{
    // CaptionPartsFor also gets whether the date is known, so a date that is asked for but not
    // recorded drops out.
    CaptionParts parts = CaptionPartsFor(caption, taken.known);
    std::wstring date = parts.date ? LongDate(taken) : std::wstring();
    std::wstring name = parts.name ? Wide(1252, title) : std::wstring();
    // With only one part, or none, that part alone (or nothing) is returned, so no separator hangs
    // at either end.
    if (date.empty() || name.empty())
        return date.empty() ? name : date;
    // The separator is stored as UTF-8 bytes, so it is converted with a different code page from
    // the title's.
    return name + Wide(CP_UTF8, CAPTION_SEPARATOR) + date;
}

void DrawCaption(HDC dc, const Box& area, const std::wstring& text, uint32_t dpi)
{
    const CaptionPlace place = PlaceCaption(area, dpi);
    // A negative height asks for that many pixels of character height rather than cell height.
    HFONT font = CreateFontW(-place.height, 0, 0, 0, FW_SEMIBOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Arial");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    // Box holds left, top, width and height, while RECT needs right and bottom.
    RECT box = {place.box.left, place.box.top, place.box.left + place.box.width, place.box.top + place.box.height};
    // A caption that is too long ends in an ellipsis, and DT_NOPREFIX stops an ampersand in a name
    // from being drawn as an underline.
    const UINT format = DT_RIGHT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
    // The shadow: the letters in near-black all around, a little down and
    // to the right, so they stand out from light and dark photos alike.
    SetTextColor(dc, RGB(16, 16, 16));
    // Every pair of steps is drawn, so n steps give n × n shadow copies.
    for (int32_t dy : place.shadowSteps)
        for (int32_t dx : place.shadowSteps) {
            RECT moved = {box.left + dx, box.top + dy, box.right + dx, box.bottom + dy};
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &moved, format);
        }
    SetTextColor(dc, RGB(245, 245, 245));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, format);
    // The old font goes back into the DC before the new one is deleted.
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

uint32_t MonitorDpi(HMONITOR monitor)
{
    typedef HRESULT(WINAPI * DpiForMonitor)(HMONITOR, int, UINT*, UINT*);
    static HMODULE shcore = nullptr;
    // shcore is static, so its value survives between calls.
    DpiForMonitor dpiForMonitor = reinterpret_cast<DpiForMonitor>(
        reinterpret_cast<void*>(SystemDllFunction(&shcore, "SHCORE.DLL", "GetDpiForMonitor")));
    UINT x = 0, y = 0;
    // y is the vertical DPI, the one that matches heights such as the caption's.
    if (dpiForMonitor != nullptr && SUCCEEDED(dpiForMonitor(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && y > 0)
        return y;
    HDC screen = GetDC(nullptr);
    // Without the shell call, the system-wide vertical DPI is used; 96 when there is no screen DC
    // or the value is not positive.
    int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<uint32_t>(dpi) : 96u;
}
