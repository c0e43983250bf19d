// What a reader can say about a package. Anything but PACKAGE_OK means the
// package is damaged (or absent) and must not be used to write files.
#pragma once

enum PackageStatus {
    PACKAGE_OK = 0,
    PACKAGE_CANNOT_OPEN,       // the executable could not be opened
    PACKAGE_NOT_PE,            // no DOS/PE header where one must be
    PACKAGE_NO_RESOURCES,      // no ".rsrc" section among the section headers
    PACKAGE_BAD_RESOURCES,     // the resource walk leaves the file
    PACKAGE_TRUNCATED,         // the manifest ends before its fields do
    PACKAGE_BAD_NAME,          // the screen-saver name cannot name a file
    PACKAGE_NO_END_MARKER,     // the record table runs into the end of file
    PACKAGE_DATA_PAST_END,     // a record's stored bytes lie past end of file
    PACKAGE_SIZE_TOO_LARGE,    // unpackedSize of 2^31 or more
    PACKAGE_BAD_SUFFIX,        // a media name would leave the data folder
    PACKAGE_BAD_STREAM,        // a compressed file does not decode to its size
    PACKAGE_OVERLAPPING_DATA,  // two records share stored bytes
    PACKAGE_REPEATED_NAME,     // two records install under one name (in any case)
    PACKAGE_TOO_MANY_RECORDS,  // more records than any build writes
};

// A short English sentence for the status, without a final full stop.
const char* PackageStatusText(PackageStatus status);
