// The certificate table a signing tool appends to a Windows program: the
// optional header's security directory names its file offset and size.
#pragma once
#include <cstdint>
#include <vector>

#include "format/byte_source.h"
#include "format/manifest.h"

struct SignatureTable {
    uint32_t offset = 0;  // file offset (the security directory holds file offsets)
    uint32_t size = 0;
};

enum SignatureState {
    SIGNATURE_NONE,       // no certificate table
    SIGNATURE_PRESENT,    // a table inside the file, clear of the package
    SIGNATURE_DAMAGED,    // a table past the end of the file, or over packaged bytes
};

// Looks at a program already known to be a PE32 file with a package whose
// manifest (record table and end marker included) ends at manifestEnd and
// whose records are given.
SignatureState ReadSignatureTable(ByteSource* image, uint64_t manifestEnd,
                                  const std::vector<PackageRecord>& records, SignatureTable* table);

// True when the image is a Windows program (PE32 or PE32+) whose security
// directory names a certificate table that lies inside the file: what a
// signing tool leaves.
bool IsSignedProgram(const std::vector<uint8_t>& image);
