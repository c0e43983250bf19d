// Reads a picture file (BMP, JPEG, PNG, GIF: whatever the Windows Imaging
// Component decodes) into a 32-bit top-down bitmap of its own size.
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

struct Picture {
    std::vector<uint32_t> pixels;  // empty when the file could not be read
    int width = 0;
    int height = 0;
};

// Must be called once, before LoadPicture, on the thread that loads.
void StartPictureLoading();
void StopPictureLoading();

// The first frame of the file, top-down, 32 bits a pixel (blue, green,
// red, unused); no pixels when the file is missing or cannot be decoded.
Picture LoadPicture(const char* path);

// Draws the picture scaled into the box of dc.
void DrawPicture(HDC dc, const Picture& picture, int left, int top, int width, int height);
