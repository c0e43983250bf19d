// A build described in a small INI file instead of (or besides) flags; the
// keys are listed in help_text.cpp, which --help and the toolkit's manual show.
//
//   [package]
//   stub = ../build/win/vminst.exe
//   output = AuroraSetup.exe
//   name = Aurora
//   licence = licence.txt
//   saver = Aurora.scr
//   data = aurora.dat
//   uninstaller = UNINSTAL.EXE
//   media_base = 18
//   level = best
//   store = no
//   [media]                 ; one section per media file
//   file = intro, part 1.mpg
//   suffix = .MPG
//   kind = file
//
// Relative paths are taken from the INI file's folder.
#pragma once
#include <string>

#include "builder.h"

// Fills options from the file (flags given on the command line are applied
// afterwards, so they win). On failure the message names the file and line.
bool LoadBuildManifest(const std::string& path, BuildOptions* options, Failure* failure);

// --media PATH[,SUFFIX[,KIND]] with KIND one of juk_, juke, file.
bool ParseMediaSpec(const std::string& spec, MediaInput* media, Failure* failure);

// fast, normal or best.
bool ParseLevel(const std::string& text, EncodeLevel* level);

// --sign-timeout and sign_timeout: 1 to 86400 seconds.
bool ParseSignTimeout(const std::string& text, unsigned* seconds);

// true/false, yes/no, on/off, 1/0, in any case.
bool ParseBoolean(const std::string& text, bool* value);
