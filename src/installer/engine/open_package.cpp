/*
 * Wraps the installer's own executable in a byte source and finds the manifest inside it.
 * OpenPackage and CheckOwnPackage each open a fresh handle, build a source with MakeHandleSource
 * and pass it to the manifest locator. ReadScreenSaverName then reads the header from the position
 * OpenPackage leaves. Every function closes the handle it opened, except OpenPackage, whose caller
 * owns the returned handle.
 */
#include "installer/engine/open_package.h"

#include <cstring>

#include "format/pe_locator.h"

static size_t HandleRead(void* context, void* buffer, size_t n)
{
    UINT got = _lread(*static_cast<HFILE*>(context), buffer, static_cast<UINT>(n));
    // A failed read is reported as zero bytes, which callers see as the end of the data.
    return got == static_cast<UINT>(HFILE_ERROR) ? 0 : got;
}

static bool HandleSeek(void* context, uint64_t position)
{
    // _llseek takes a signed 32-bit offset, so positions past 0x7FFFFFFF are refused rather than
    // wrapped.
    if (position > 0x7FFFFFFF)
        return false;
    return _llseek(*static_cast<HFILE*>(context), static_cast<LONG>(position), FILE_BEGIN) ==
           static_cast<LONG>(position);
}

static uint64_t HandleTell(void* context)
{
    LONG here = _llseek(*static_cast<HFILE*>(context), 0, FILE_CURRENT);
    return here < 0 ? 0 : static_cast<uint64_t>(here);
}

ByteSource MakeHandleSource(HFILE* file)
{
    ByteSource source = {HandleRead, HandleSeek, HandleTell, 0, file};
    // The size is measured by seeking to the end, and the handle is then put back where it was, so
    // a handle positioned on the manifest stays there.
    LONG here = _llseek(*file, 0, FILE_CURRENT);
    LONG end = _llseek(*file, 0, FILE_END);
    _llseek(*file, here, FILE_BEGIN);
    source.size = end < 0 ? 0 : static_cast<uint64_t>(end);
    return source;
}

// The running executable, opened for reading with no sharing restriction.
static HFILE OpenOwnExecutable()
{
    char path[256];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A length equal to the buffer size means the path was cut off, so it is refused.
    if (length == 0 || length >= sizeof path)
        return HFILE_ERROR;
    return _lopen(path, OF_SHARE_DENY_NONE);
}

HFILE OpenPackage()
{
    HFILE file = OpenOwnExecutable();
    if (file == HFILE_ERROR)
        return HFILE_ERROR;
    ByteSource source = MakeHandleSource(&file);
    ManifestLocation location;
    if (LocateManifest(&source, &location) != PACKAGE_OK) {
        _lclose(file);
        return HFILE_ERROR;
    }
    return file;
}

void ReadScreenSaverName(char name[NAME_FIELD_SIZE])
{
    HFILE file = OpenPackage();
    if (file == HFILE_ERROR)
        return;
    ByteSource source = MakeHandleSource(&file);
    ManifestHeader header;
    if (ReadManifestHeader(&source, &header) == PACKAGE_OK)
        std::memcpy(name, header.screenSaverName, NAME_FIELD_SIZE);
    _lclose(file);
}

PackageStatus CheckOwnPackage(PackageSummary* summary)
{
    // The summary is zeroed first, so a caller sees an empty summary on every failure.
    std::memset(summary, 0, sizeof *summary);
    HFILE file = OpenOwnExecutable();
    if (file == HFILE_ERROR)
        return PACKAGE_CANNOT_OPEN;
    ByteSource source = MakeHandleSource(&file);
    ManifestLocation location;
    // Unlike OpenPackage, this returns the locator's own status rather than a bare HFILE_ERROR.
    PackageStatus status = LocateManifest(&source, &location);
    if (status == PACKAGE_OK)
        status = CheckPackage(&source, summary);
    _lclose(file);
    return status;
}
