// The decoder as first written, step by step: a 16-bit bit buffer refilled a
// byte at a time, one function call per bit, the linear upward search in the
// model update. Kept as the baseline the shipped decoder is measured against.
#pragma once
#include <cstdint>
#include <vector>

std::vector<uint8_t> LiteralDecode(const uint8_t* stored, uint32_t storedSize, uint32_t unpackedSize);
