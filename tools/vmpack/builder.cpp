/*
 * Builds an installer by appending a manifest and the files to pack to an installer stub.
 * BuildInstaller reads the stub, finds its manifest offset with LocateManifest, and checks the
 * name and licence. PrepareRecord turns the saver, data and uninstaller files, then each media
 * input, into PendingRecords, with SetSuffix filling the name suffix for media. The head is the
 * stub up to that offset, then the licence length and text, the name field, the media number base,
 * one record per file and an all-zero record; the stored data follow in record order.
 * WriteFileAtomically writes it all to "<output>.part" and renames it only when every write and
 * the close succeeded.
 */
#include "builder.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "package/manifest.h"
#include "package/pe_locator.h"
#include "package_file.h"

namespace {

void PutLe16(std::vector<uint8_t>* out, uint16_t v)
{
    // Low byte first: 18 becomes 0x12 0x00.
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

struct PendingRecord {
    std::string source;
    std::vector<uint8_t> stored;
    // 0 when the bytes are stored raw, otherwise the size before packing.
    uint32_t unpackedSize;
    // Blank-padded to the full field, with no terminator.
    char suffix[SUFFIX_FIELD_SIZE];
    uint8_t kindMarker;
};

bool PrepareRecord(const std::string& path, const BuildOptions& options, PendingRecord* record,
                   std::string* error)
{
    std::vector<uint8_t> raw;
    if (!ReadWholeFile(path, &raw, error))
        return false;
    if (raw.size() > MAX_UNPACKED_SIZE) {
        *error = path + ": files of 2 GiB or more cannot be packaged";
        return false;
    }
    record->source = path;
    record->unpackedSize = 0;
    // An empty file is stored raw: a stored size of 0 would end the table.
    if (!options.storeRaw && !raw.empty()) {
        std::vector<uint8_t> packed = EncodePackedFile(raw.data(), raw.size(), options.level);
        // Packed bytes are kept only when the encoder returned some and they are strictly smaller
        // than the file; otherwise the file is stored raw.
        if (!packed.empty() && packed.size() < raw.size()) {
            record->unpackedSize = static_cast<uint32_t>(raw.size());
            record->stored.swap(packed);
            return true;
        }
    }
    record->stored.swap(raw);
    return true;
}

bool SetSuffix(const MediaInput& media, PendingRecord* record, std::string* error)
{
    // A suffix of exactly SUFFIX_FIELD_SIZE characters fills the field with no padding. Shorter
    // ones are padded with spaces, so ".WAV" is followed by spaces.
    if (media.suffix.size() > SUFFIX_FIELD_SIZE) {
        *error = media.path + ": name suffix \"" + media.suffix + "\" is longer than 15 characters";
        return false;
    }
    std::memset(record->suffix, ' ', SUFFIX_FIELD_SIZE);
    std::memcpy(record->suffix, media.suffix.data(), media.suffix.size());
    record->kindMarker = media.kindMarker;
    // The probe holds the same padded bytes the package record will hold, so the check sees the
    // suffix as the installer will.
    PackageRecord probe = {};
    std::memcpy(probe.nameSuffix, record->suffix, SUFFIX_FIELD_SIZE);
    if (!IsSafeNameSuffix(&probe)) {
        *error = media.path + ": name suffix \"" + media.suffix + "\" would leave the data folder";
        return false;
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& head,
                         const std::vector<PendingRecord>& records, size_t padding, std::string* error)
{
    std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        *error = temporary + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(head.data(), 1, head.size(), file) == head.size();
    // Because of ok &&, nothing more is written after the first failed write.
    for (const PendingRecord& r : records)
        ok = ok && std::fwrite(r.stored.data(), 1, r.stored.size(), file) == r.stored.size();
    for (size_t i = 0; ok && i < padding; ++i)
        ok = std::fputc(0, file) != EOF;
    // The file is closed even after a failure. The close's own result also counts, since it writes
    // out any buffered data.
    ok = (std::fclose(file) == 0) && ok;
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok) {
        *error = path + ": cannot write the installer: " + std::strerror(errno);
        std::remove(temporary.c_str());
    }
    return ok;
}

}  // namespace

std::string DefaultMediaSuffix(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    size_t dot = path.find_last_of('.');
    // The dot must come after the last '/' or '\\': "dir.v2/readme" gives "", "chime.wav" gives
    // ".WAV", and "a.tar.gz" gives ".GZ".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string suffix = path.substr(dot);
    for (char& c : suffix)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return suffix;
}

bool BuildInstaller(const BuildOptions& options, std::vector<BuiltRecord>* built, std::string* error)
{
    PackageView stub;
    if (!ReadWholeFile(options.stubPath, &stub.bytes, error))
        return false;
    MemorySource memory;
    ByteSource source = MakeMemorySource(&memory, stub.bytes.data(), stub.bytes.size());
    PackageStatus status = LocateManifest(&source, &stub.location);
    if (status != PACKAGE_OK) {
        *error = options.stubPath + ": not an installer stub: " + PackageStatusText(status);
        return false;
    }

    char nameField[NAME_FIELD_SIZE] = {};
    // The name must leave room for a terminating zero; the rest of the field stays zero.
    if (options.name.size() >= NAME_FIELD_SIZE) {
        *error = "the screen-saver name is longer than 259 characters";
        return false;
    }
    std::memcpy(nameField, options.name.data(), options.name.size());
    if (!IsUsableScreenSaverName(nameField)) {
        *error = "the screen-saver name \"" + options.name + "\" cannot name a file";
        return false;
    }
    std::vector<uint8_t> licence;
    if (!options.licencePath.empty()) {
        if (!ReadWholeFile(options.licencePath, &licence, error))
            return false;
        if (licence.size() > 0xFFFF) {
            *error = options.licencePath + ": the licence text is longer than 65535 bytes";
            return false;
        }
    }

    std::vector<PendingRecord> records;
    // The fixed files come first, in this order, before any media; record order is also the order
    // of the data in the file.
    const std::string fixed[3] = {options.screenSaverPath, options.dataPath, options.uninstallerPath};
    for (const std::string& path : fixed) {
        PendingRecord r = {};
        // Fixed files get an all-space suffix and ' ' as their kind marker.
        std::memset(r.suffix, ' ', SUFFIX_FIELD_SIZE);
        r.kindMarker = ' ';
        if (!PrepareRecord(path, options, &r, error))
            return false;
        records.push_back(std::move(r));
    }
    for (const MediaInput& media : options.media) {
        PendingRecord r = {};
        // The suffix is checked before the file is read, so a bad suffix fails without any file
        // read.
        if (!SetSuffix(media, &r, error) || !PrepareRecord(media.path, options, &r, error))
            return false;
        records.push_back(std::move(r));
    }
    for (const PendingRecord& r : records) {
        if (r.stored.empty()) {
            *error = r.source + ": an empty file cannot be packaged (its record would end the table)";
            return false;
        }
    }

    // The head: the stub up to the LASTRES data, then the manifest.
    std::vector<uint8_t> head(stub.bytes.begin(), stub.bytes.begin() + stub.location.manifestOffset);
    PutLe16(&head, static_cast<uint16_t>(licence.size()));
    head.insert(head.end(), licence.begin(), licence.end());
    head.insert(head.end(), nameField, nameField + NAME_FIELD_SIZE);
    PutLe16(&head, options.mediaNumberBase);
    // The first data byte follows the head, every record and the terminating record, hence + 1.
    // With 4 records the data start at head size + 5 * RECORD_SIZE.
    uint64_t offset = head.size() + RECORD_SIZE * (records.size() + 1);
    for (const PendingRecord& r : records) {
        PackageRecord record = {};
        // The casts can cut values above 32 bits. Offsets only grow, so the check on the final
        // offset below refuses before anything is written whenever any cast would cut.
        record.dataOffset = static_cast<uint32_t>(offset);
        record.storedSize = static_cast<uint32_t>(r.stored.size());
        record.unpackedSize = r.unpackedSize;
        std::memcpy(record.nameSuffix, r.suffix, SUFFIX_FIELD_SIZE);
        record.kindMarker = r.kindMarker;
        uint8_t raw[RECORD_SIZE];
        SerializeRecord(&record, raw);
        head.insert(head.end(), raw, raw + RECORD_SIZE);
        offset += r.stored.size();
    }
    head.insert(head.end(), RECORD_SIZE, 0);
    if (offset > 0x7FFFFFFF) {
        *error = "the installer would be 2 GiB or larger";
        return false;
    }
    // The loader maps the resource section's raw data from the file; a tiny
    // package must not leave the file shorter than that.
    uint64_t sectionEnd = stub.bytes.size();
    // Here offset is the whole file's length. With a 40000-byte stub and a package ending at
    // 36000, 4000 zero bytes are added.
    size_t padding = offset < sectionEnd ? static_cast<size_t>(sectionEnd - offset) : 0;
    if (!WriteFileAtomically(options.outputPath, head, records, padding, error))
        return false;
    // built is filled only on success, one entry per record in record order.
    built->clear();
    for (const PendingRecord& r : records)
        built->push_back({r.source, static_cast<uint32_t>(r.stored.size()), r.unpackedSize});
    return true;
}
