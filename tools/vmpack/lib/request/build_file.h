// The build file: a small INI file that describes a build instead of (or
// besides) flags, read into a build spec and written from one, both by
// the settings table (build_settings.h), so what one side writes the other
// reads back the same.
//
//   [package]
//   name = Aurora
//   saver = Aurora.scr
//   data = aurora.dat
//   [media]                 ; one section per media file
//   file = intro, part 1.mpg
//   kind = file
//   [slideshow]             ; instead of saver, data and [media]
//   pictures = pictures
//   seconds = 9
//
// Lines are "[section]", "key = value" or comments (";" or "#" first); a
// value ends at ";", and quotes around it are taken off. A key given twice
// in one section (pictures and sounds apart), a second [package] or
// [slideshow], an unknown key or a value its setting refuses stops the
// reading, naming the line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "request/exit_status.h"
#include "request/build_spec.h"

// The longest line a build file may hold, line end not counted.
const size_t MAX_BUILD_FILE_LINE = 198;

// Reads the file's bytes into *spec (which should start as a fresh spec),
// naming it shownName in messages ("b.ini:3: ..."). resolve, when given,
// turns each path as written into the one the spec keeps (the command
// line takes it from the file's folder). On failure the message names the
// line; kind FAULT_REQUEST.
bool ReadBuildFile(const uint8_t* bytes, size_t size, const std::string& shownName,
                   const std::function<std::string(const std::string&)>& resolve, BuildSpec* spec, Failure* failure);

// The build file for spec, CR LF line ends: [package] with every setting
// not at its default, a [media] section for each media file, and
// [slideshow] when it names pictures or sounds (every slideshow setting
// then given). Fails (FAULT_REQUEST) for a value no build file can hold:
// one with a ";" or a control character, or a line over the limit.
bool WriteBuildFile(const BuildSpec& spec, std::string* text, Failure* failure);
