// The plain greedy parse the encoder's modes are measured against: at each
// position the longest copy in the 4096-byte window (nearest on ties), found
// by walking the whole hash chain; a literal when no copy of 3 bytes exists.
#pragma once
#include <cstdint>
#include <vector>

#include "codec/encoder.h"

std::vector<ParseStep> GreedyParse(const uint8_t* data, size_t size);
