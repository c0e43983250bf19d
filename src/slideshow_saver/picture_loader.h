// Reads a picture file (BMP, JPEG, PNG, GIF: whatever the Windows Imaging
// Component decodes) into a 32-bit top-down bitmap of its own size.
#pragma once
#include <windows.h>

struct Picture {
    HBITMAP bitmap;  // nullptr when the file could not be read
    int width;
    int height;
};

// Must be called once, before LoadPicture, on the thread that loads.
void StartPictureLoading();
void StopPictureLoading();

// The first frame of the file; bitmap is nullptr when the file is
// missing or cannot be decoded.
Picture LoadPicture(const char* path);
void FreePicture(Picture* picture);
