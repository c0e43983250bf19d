// A build described in a small INI file instead of (or besides) flags:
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
//   level = best            ; fast, normal or best
//   store = false
//   [media]
//   file = chime.wav                ; PATH[,SUFFIX[,KIND]], repeatable
//   file = intro.mpg,.MPG,file
//
// Relative paths are taken from the INI file's folder.
#pragma once
#include <string>

#include "builder.h"

// Fills options from the file (flags given on the command line are applied
// afterwards, so they win). False with a message naming the line.
bool LoadBuildManifest(const std::string& path, BuildOptions* options, std::string* error);

// PATH[,SUFFIX[,KIND]] with KIND one of juk_, juke, file.
bool ParseMediaSpec(const std::string& spec, MediaInput* media, std::string* error);

EncodeLevel ParseLevel(const std::string& level, bool* ok);
