// Decodes every compressed record of a package to nowhere, so that a
// damaged stream is found before the installer writes its first byte
// rather than half-way through the installation.
#pragma once
#include <cstdint>

#include "codec/decoder.h"
#include "format/byte_source.h"
#include "format/package_status.h"

// The manifest must already have passed CheckPackage. Returns PACKAGE_OK,
// PACKAGE_OVERLAPPING_DATA (two records share stored bytes, checked before
// anything is decoded) or PACKAGE_BAD_STREAM, with the failing record's
// index in *badRecord.
PackageStatus VerifyCompressedRecords(DecodeContext* context, ByteSource* source, uint32_t manifestOffset,
                                      uint32_t* badRecord);
