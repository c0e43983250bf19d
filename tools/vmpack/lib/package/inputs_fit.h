// Whether a build's inputs can fit in one installer, told from the sizes
// they were found with, before any of them is read: an installer's offsets
// count in signed 32 bits, so inputs that together come to more than that
// are refused at once rather than after minutes of encoding.
#pragma once
#include <cstdint>
#include <string>

#include "request/build_request.h"

// Inputs that together come to more than this cannot make an installer.
// They are counted as they were found, before compression.
const uint64_t LARGEST_BUILD_INPUTS = 0x7FFFFFFF;

// What the request's inputs come to as they were found. An input that
// could not be found, or is larger than its own limit, counts nothing: it
// is refused on its own when the build comes to it. So does a picture the
// build converts, which counts by what it becomes, known only once it is
// converted (the build itself stops short of 2 GiB).
uint64_t SizeOfRequestInputs(const BuildRequest& request);

// Refuses (FAULT_REQUEST) inputs of total bytes that no installer can
// hold, naming the installer as outputName; hint, when not empty, ends the
// message with what may bring them under.
bool CheckInputsFit(uint64_t total, const std::string& outputName, const std::string& hint, Failure* failure);
