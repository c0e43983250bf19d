// What the photo decoders write to standard error themselves (libheif and
// dav1d, whose linked versions offer no callback for it: dav1d's logger
// lives inside libavif's private decoder state), caught while a photo is
// decoded and said again as vmpack's own lines, one each, starting
// "vmpack: ".
#pragma once

// For SetDecoderMessageCatcher (photo_conversion.h): true before a photo
// is decoded, false after.
void CatchDecoderMessages(bool decoding);
