/*
 * Maps each PackageStatus to the short message shown for it, as a static string the caller does
 * not free.
 */
#include "format/package_status.h"

// The switch names every enumerator. The final return is reached only for a value outside the
// enumeration, such as an integer cast to PackageStatus.
const char* PackageStatusText(PackageStatus status)
{
    switch (status) {
    case PACKAGE_OK: return "the package is intact";
    case PACKAGE_CANNOT_OPEN: return "the file cannot be opened";
    case PACKAGE_NOT_PE: return "not a Windows executable";
    case PACKAGE_NO_RESOURCES: return "the executable has no resource section";
    case PACKAGE_BAD_RESOURCES: return "the resource directory points outside the file";
    case PACKAGE_TRUNCATED: return "the manifest is cut short";
    case PACKAGE_BAD_NAME: return "the screen-saver name is missing or cannot name a file";
    case PACKAGE_NO_END_MARKER: return "the file table has no end marker";
    case PACKAGE_DATA_PAST_END: return "a packaged file lies past the end of the installer (truncated download?)";
    case PACKAGE_SIZE_TOO_LARGE: return "a packaged file declares a size of 2 GiB or more";
    case PACKAGE_BAD_SUFFIX: return "a media file name would leave the data folder";
    case PACKAGE_BAD_STREAM: return "the compressed data of a packaged file is damaged";
    case PACKAGE_OVERLAPPING_DATA: return "two packaged files share stored bytes";
    case PACKAGE_REPEATED_NAME: return "two packaged files install under one name";
    case PACKAGE_TOO_MANY_RECORDS: return "its file table lists more files than any build packs";
    }
    return "unknown package status";
}
