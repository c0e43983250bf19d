// The caption in a corner of each monitor: the date the photo was taken,
// written as the user's locale writes a long date, and/or the picture's
// name, in light letters over a soft dark shadow that keeps them readable
// on any photo, their size a share of the monitor's height.
#pragma once
#include <windows.h>

#include <string>

#include "common/fit_rect.h"
#include "format/exif_date.h"

// The text for the caption setting (CAPTION_*): title is the picture's
// name from the data file (Windows-1252), taken its date. Empty when there
// is nothing to show (no caption, or a date asked for that the picture
// does not record).
std::wstring CaptionText(uint8_t caption, const std::string& title, const DateTaken& taken);

// Draws the text into the bottom-right corner of area.
void DrawCaption(HDC dc, const Box& area, const std::wstring& text, uint32_t dpi);

// The monitor's scale as dots per inch (96 at 100%): its own where the
// system tells it (Windows 8.1 on), else the system's.
uint32_t MonitorDpi(HMONITOR monitor);
