/*
 * Reads a package held whole in view->bytes. ReadPackageView wraps those bytes in a memory source,
 * locates the manifest and lets CheckPackage judge it. It then fills the header, trimmed name,
 * licence and record list, and refuses overlapping records or repeated file names. HoldsNoPackage
 * and RecordFileNameOf work on the same view.
 */
#include "package_view.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "common/bounded_text.h"
#include "format/naming.h"
#include "text_1252.h"

PackageStatus ReadPackageView(PackageView* view)
{
    MemorySource memory;
    ByteSource source = MakeMemorySource(&memory, view->bytes.data(), view->bytes.size());
    view->location = ManifestLocation();
    PackageStatus status = LocateManifest(&source, &view->location);
    if (status != PACKAGE_OK)
        return status;
    status = CheckPackage(&source, &view->summary);
    if (status != PACKAGE_OK)
        return status;
    SeekTo(&source, view->location.manifestOffset);
    ReadManifestHeader(&source, &view->header);
    char name[NAME_FIELD_SIZE];
    std::memcpy(name, view->header.screenSaverName, NAME_FIELD_SIZE);
    TrimTrailingBlanks(name);
    view->name = name;
    // The licence is taken straight from the held bytes, two past the manifest start, without a
    // read through the source, so the source stays just after the header.
    const char* text = reinterpret_cast<const char*>(view->bytes.data()) + view->location.manifestOffset + 2;
    view->licence.assign(text, view->header.licenceLength);
    view->records.clear();
    for (;;) {
        PackageRecord record;
        bool atEnd = false;
        // Record reading continues from where the header read left the source, and its status goes
        // unchecked once CheckPackage has passed.
        ReadRecord(&source, &record, &atEnd);
        if (atEnd)
            break;
        view->records.push_back(record);
    }
    std::vector<StoredExtent> extents;
    for (uint32_t i = 0; i < view->records.size(); ++i) {
        const PackageRecord& r = view->records[i];
        extents.push_back({r.dataOffset, uint64_t(r.dataOffset) + r.storedSize, i});
    }
    status = FindOverlappingRecords(extents.data(), extents.size(), &view->summary.badRecord);
    if (status != PACKAGE_OK)
        return status;
    // Two files of one name (Windows ignores case) would be written one
    // over the other; the builder never packs them.
    std::unordered_map<std::string, uint32_t> names;
    for (uint32_t i = 0; i < view->records.size(); ++i) {
        char name[PATH_BUFFER_SIZE];
        if (!RecordFileName(i, &view->records[i], view->header.mediaNumberBase, view->name.c_str(), name,
                            sizeof name))
            continue;
        // Names are keyed upper-cased, so a case-only difference clashes, and badRecord is the
        // later record.
        if (!names.emplace(UpperWindows1252(name), i).second) {
            view->summary.badRecord = i;
            return PACKAGE_REPEATED_NAME;
        }
    }
    return PACKAGE_OK;
}

bool HoldsNoPackage(const PackageView& view)
{
    uint32_t start = view.location.manifestOffset;
    // An offset of 0, or one past the bytes, answers false; an offset equal to the size leaves
    // nothing to scan and answers true.
    if (start == 0 || start > view.bytes.size())
        return false;
    for (size_t i = start; i < view.bytes.size(); ++i)
        if (view.bytes[i] != 0)
            return false;
    return true;
}

std::string RecordFileNameOf(const PackageView& view, uint32_t index)
{
    char name[PATH_BUFFER_SIZE];
    if (!RecordFileName(index, &view.records[index], view.header.mediaNumberBase,
                        view.name.c_str(), name, sizeof name))
        return std::string();
    return Windows1252ToUtf8(name);
}
