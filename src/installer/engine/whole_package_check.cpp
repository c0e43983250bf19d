/*
 * Runs the manifest and table check first, then reopens the package so the handle sits on the
 * manifest, whose offset the stream verifier needs. The status of the first failing step is
 * returned.
 */
#include "installer/engine/whole_package_check.h"

#include "codec/verify_records.h"
#include "installer/engine/extract_packed_file.h"
#include "installer/engine/open_package.h"

PackageStatus CheckWholePackage(PackageSummary* summary)
{
    PackageStatus status = CheckOwnPackage(summary);
    if (status != PACKAGE_OK)
        return status;
    HFILE file = OpenPackage();
    if (file == HFILE_ERROR)
        return PACKAGE_CANNOT_OPEN;
    ByteSource source = MakeHandleSource(&file);
    uint64_t manifestOffset = source.tell(source.context);
    status = VerifyCompressedRecords(&g_decoder, &source, static_cast<uint32_t>(manifestOffset), &summary->badRecord);
    _lclose(file);
    return status;
}
