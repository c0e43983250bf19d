#include "builder.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output_files.h"
#include "format/naming.h"
#include "format/manifest.h"
#include "format/pe_locator.h"
#include "open_file.h"
#include "package_view.h"
#include "path_names.h"

namespace {

void PutLe16(std::vector<uint8_t>* out, uint16_t v)
{
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

struct PendingRecord {
    std::string source;
    std::vector<uint8_t> stored;  // the file as read, until it is encoded
    uint32_t unpackedSize;
    char suffix[SUFFIX_FIELD_SIZE];
    uint8_t kindMarker;
};

// How a character the user typed is shown in a message.
std::string ShowCharacter(unsigned char c)
{
    char text[40];
    if (c < 0x20 || c == 0x7F)
        std::snprintf(text, sizeof text, "the control character 0x%02X", c);
    else
        std::snprintf(text, sizeof text, "'%c'", c);
    return text;
}

// The start of a long value, for messages.
std::string Shorten(const std::string& text)
{
    return text.size() <= 40 ? text : text.substr(0, 32) + "...";
}

// Converts the name to the stored field, then holds it to the rules every
// reader of the package applies.
bool CheckName(const BuildOptions& options, char field[NAME_FIELD_SIZE], Failure* failure)
{
    std::string said = options.nameOrigin + " \"" + Shorten(options.name) + "\": ";
    std::string name;
    TextProblem problem;
    if (!ToWindows1252(options.name, options.encoding, false, &name, &problem))
        return Fail(failure, FAULT_REQUEST, said + problem.message);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    said += "the screen-saver name ";
    // Counted as stored, after the conversion: one byte a character.
    if (name.size() > MaxScreenSaverNameLength())
        return Fail(failure, FAULT_REQUEST,
                    said + "is " + std::to_string(name.size()) + " characters long; at most " +
                        std::to_string(MaxScreenSaverNameLength()) + " fit, so that \"<name>.scr\" is a file " +
                        "name of at most " + std::to_string(MAX_FILE_NAME_LENGTH) + " characters");
    size_t where;
    switch (FindScreenSaverNameProblem(name.c_str(), &where)) {
    case NAME_OK:
        break;
    case NAME_EMPTY:
        return Fail(failure, FAULT_REQUEST, said + "is empty");
    case NAME_TOO_LONG:  // measured above, with its limit in the message
        break;
    case NAME_ENDS_IN_DOT:
        return Fail(failure, FAULT_REQUEST, said + "ends in a dot, which Windows drops from file names");
    case NAME_BAD_CHARACTER:
        return Fail(failure, FAULT_REQUEST,
                    said + "holds " + ShowCharacter(static_cast<unsigned char>(name[where])) +
                        ", which Windows does not allow in file names");
    case NAME_RESERVED_DEVICE:
        return Fail(failure, FAULT_REQUEST,
                    said + "is a device name Windows reserves (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with "
                           "any extension)");
    }
    std::memset(field, 0, NAME_FIELD_SIZE);
    std::memcpy(field, name.data(), name.size());
    return true;
}

// The licence as stored: Windows-1252 with CR LF line ends, at most 65535
// bytes once converted.
bool ReadLicence(const BuildOptions& options, std::vector<uint8_t>* licence, Failure* failure)
{
    licence->clear();
    if (options.licencePath.empty())
        return true;
    std::vector<uint8_t> raw;
    std::string error;
    // Each stored byte comes from at most three bytes of UTF-8, after a
    // byte-order mark: a larger file cannot fit, and is not read.
    const uint64_t longest = 3 * uint64_t(0xFFFF) + 3;
    uint64_t size = 0;
    if (!ReadWholeFile(options.licencePath, &raw, &error, longest, &size)) {
        if (size > longest)
            return Fail(failure, FAULT_REQUEST, options.licencePath + ": the licence file is " +
                                                    std::to_string(size) + " bytes long; at most 65535 fit as "
                                                                           "stored");
        return Fail(failure, FAULT_FILE, error);
    }
    std::string stored;
    TextProblem problem;
    if (!ToWindows1252(std::string(raw.begin(), raw.end()), options.encoding, true, &stored, &problem))
        return Fail(failure, FAULT_REQUEST, options.licencePath + ": " + problem.message);
    if (stored.size() > 0xFFFF)
        return Fail(failure, FAULT_REQUEST,
                    options.licencePath + ": the licence text is " + std::to_string(stored.size()) +
                        " bytes long as stored (Windows-1252, CR LF line ends); at most 65535 fit");
    licence->assign(stored.begin(), stored.end());
    return true;
}

bool SetSuffix(const MediaInput& media, TextEncoding encoding, PendingRecord* record, Failure* failure)
{
    std::string said = media.origin + ": the name suffix \"" + media.suffix + "\" ";
    std::string suffix;
    TextProblem problem;
    if (!ToWindows1252(media.suffix, encoding, false, &suffix, &problem))
        return Fail(failure, FAULT_REQUEST, said + "holds " + problem.message);
    if (suffix.size() > SUFFIX_FIELD_SIZE)
        return Fail(failure, FAULT_REQUEST, said + "is longer than 15 characters");
    std::memset(record->suffix, ' ', SUFFIX_FIELD_SIZE);
    std::memcpy(record->suffix, suffix.data(), suffix.size());
    record->kindMarker = media.kindMarker;
    PackageRecord probe = {};
    std::memcpy(probe.nameSuffix, record->suffix, SUFFIX_FIELD_SIZE);
    if (!IsSafeNameSuffix(&probe))
        return Fail(failure, FAULT_REQUEST, said + "would leave the data folder");
    for (char c : suffix)
        if (IsForbiddenInFileName(static_cast<unsigned char>(c)))
            return Fail(failure, FAULT_REQUEST,
                        said + "holds " + ShowCharacter(static_cast<unsigned char>(c)) +
                            ", which Windows does not allow in file names");
    while (!suffix.empty() && suffix.back() == ' ')
        suffix.pop_back();
    if (!suffix.empty() && suffix.back() == '.')
        return Fail(failure, FAULT_REQUEST, said + "ends in a dot, which Windows drops from file names");
    return true;
}

// Windows sees two names that differ only in case as one file, so one
// record would overwrite another in the data folder.
bool CheckNamesDifferBeyondCase(const BuildOptions& options, const char nameField[NAME_FIELD_SIZE],
                                const std::vector<PendingRecord>& records, Failure* failure)
{
    std::vector<std::string> names = {INSTALL_LOG_FILE_NAME};
    std::vector<std::string> origins = {"the install log"};
    for (uint32_t i = RECORD_DATA_FILE; i < records.size(); ++i) {
        PackageRecord record = {};
        std::memcpy(record.nameSuffix, records[i].suffix, SUFFIX_FIELD_SIZE);
        record.kindMarker = records[i].kindMarker;
        char name[PATH_BUFFER_SIZE];
        if (!RecordFileName(i, &record, options.mediaNumberBase, nameField, name, sizeof name))
            return Fail(failure, FAULT_REQUEST, records[i].source + ": its installed name would be too long");
        std::string said = i == RECORD_DATA_FILE ? "the data file" : i == RECORD_UNINSTALLER ? "the uninstaller"
                                                                                            : options.media[i - 3].origin;
        for (size_t j = 0; j < names.size(); ++j)
            if (UpperWindows1252(names[j]) == UpperWindows1252(name))
                return Fail(failure, FAULT_REQUEST,
                            said + ": installs as " + Windows1252ToUtf8(name) + ", which differs from " +
                                Windows1252ToUtf8(names[j]) + " (" + origins[j] +
                                ") only in case; Windows sees one file");
        names.push_back(name);
        origins.push_back(said);
    }
    return true;
}

bool ReadRecord(const std::string& path, PendingRecord* record, Failure* failure)
{
    std::string error;
    uint64_t size = 0;
    if (!ReadWholeFile(path, &record->stored, &error, MAX_UNPACKED_SIZE, &size)) {
        if (size > MAX_UNPACKED_SIZE)
            return Fail(failure, FAULT_REQUEST, path + ": files of 2 GiB or more cannot be packaged");
        return Fail(failure, FAULT_FILE, error);
    }
    // A stored size of 0 would end the table.
    if (record->stored.empty())
        return Fail(failure, FAULT_REQUEST, path + ": an empty file cannot be packaged (its record would end the "
                                                   "file table)");
    record->source = path;
    record->unpackedSize = 0;
    return true;
}

// Progress of the whole build, fed by the encoder one file at a time.
struct BuildProgress {
    Progress* bar;
    uint64_t before;  // bytes of the files already encoded
    uint64_t size;    // bytes of the file being encoded
    std::string label;
};

void AdvanceBuild(void* context, uint64_t done, uint64_t total)
{
    BuildProgress* p = static_cast<BuildProgress*>(context);
    ShowProgress(p->bar, p->before + (total == 0 ? 0 : done * p->size / total), p->label);
}

// Keeps the encoded form when it is smaller than the file.
void Encode(const BuildOptions& options, PendingRecord* record, BuildProgress* progress)
{
    if (options.storeRaw)
        return;
    EncodeProgress hook = {AdvanceBuild, progress};
    std::vector<uint8_t> packed = EncodePackedFile(record->stored.data(), record->stored.size(), options.level,
                                                   progress->bar != nullptr ? &hook : nullptr);
    if (!packed.empty() && packed.size() < record->stored.size()) {
        record->unpackedSize = static_cast<uint32_t>(record->stored.size());
        record->stored.swap(packed);
    }
}

std::vector<InputFile> InputsOf(const BuildOptions& options)
{
    std::vector<InputFile> inputs = {{"--stub", options.stubPath}, {"--saver", options.screenSaverPath},
                                     {"--data", options.dataPath}, {"--uninstaller", options.uninstallerPath},
                                     {"--licence", options.licencePath}, {"--from", options.iniPath}};
    for (const MediaInput& media : options.media)
        inputs.push_back({"--media", media.path});
    return inputs;
}

}  // namespace

std::string DefaultMediaSuffix(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string suffix = path.substr(dot);
    for (char& c : suffix)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return suffix;
}

bool BuildInstaller(const BuildOptions& options, std::vector<BuiltRecord>* built, Failure* failure,
                    Progress* progress, const SignHook& sign)
{
    if (!CheckOutputIsNoInput(options.outputPath, InputsOf(options), failure))
        return false;
    PackageView stub;
    std::string error;
    if (!ReadWholeFile(options.stubPath, &stub.bytes, &error, MAX_UNPACKED_SIZE))
        return Fail(failure, FAULT_FILE, error);
    MemorySource memory;
    ByteSource source = MakeMemorySource(&memory, stub.bytes.data(), stub.bytes.size());
    PackageStatus status = LocateManifest(&source, &stub.location);
    if (status != PACKAGE_OK)
        return Fail(failure, FAULT_DAMAGED, options.stubPath + ": not an installer stub: " + PackageStatusText(status));

    char nameField[NAME_FIELD_SIZE];
    std::vector<uint8_t> licence;
    if (!CheckName(options, nameField, failure) || !ReadLicence(options, &licence, failure))
        return false;

    std::vector<PendingRecord> records;
    const std::string fixed[3] = {options.screenSaverPath, options.dataPath, options.uninstallerPath};
    for (const std::string& path : fixed) {
        PendingRecord r = {};
        std::memset(r.suffix, ' ', SUFFIX_FIELD_SIZE);
        r.kindMarker = ' ';
        records.push_back(std::move(r));
        records.back().source = path;
    }
    for (const MediaInput& media : options.media) {
        PendingRecord r = {};
        if (!SetSuffix(media, options.encoding, &r, failure))
            return false;
        r.source = media.path;
        records.push_back(std::move(r));
    }
    if (!CheckNamesDifferBeyondCase(options, nameField, records, failure))
        return false;
    uint64_t total = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        PendingRecord& r = records[i];
        if (i == RECORD_DATA_FILE && !options.generatedData.empty()) {
            r.stored.assign(options.generatedData.begin(), options.generatedData.end());
            r.source = "(slideshow playlist written by vmpack)";
        }
        else if (!ReadRecord(r.source, &r, failure))
            return false;
        bool program = i == RECORD_SCREEN_SAVER || i == RECORD_UNINSTALLER;
        if (sign && program && !sign(i == RECORD_SCREEN_SAVER ? SIGN_SAVER : SIGN_UNINSTALLER, r.source, &r.stored,
                                     failure))
            return false;
        total += r.stored.size();
    }
    if (progress != nullptr)
        progress->total = total;

    BuildProgress encoding = {progress, 0, 0, ""};
    for (PendingRecord& r : records) {
        encoding.size = r.stored.size();
        encoding.label = FileNameOfPath(r.source);
        ShowProgress(progress, encoding.before, encoding.label);
        Encode(options, &r, &encoding);
        encoding.before += encoding.size;
    }
    ShowProgress(progress, total, "");

    // The head: the stub up to the LASTRES data, then the manifest.
    std::vector<uint8_t> head(stub.bytes.begin(), stub.bytes.begin() + stub.location.manifestOffset);
    PutLe16(&head, static_cast<uint16_t>(licence.size()));
    head.insert(head.end(), licence.begin(), licence.end());
    head.insert(head.end(), nameField, nameField + NAME_FIELD_SIZE);
    PutLe16(&head, options.mediaNumberBase);
    uint64_t offset = head.size() + RECORD_SIZE * (records.size() + 1);
    for (const PendingRecord& r : records) {
        PackageRecord record = {};
        record.dataOffset = static_cast<uint32_t>(offset);
        record.storedSize = static_cast<uint32_t>(r.stored.size());
        record.unpackedSize = r.unpackedSize;
        std::memcpy(record.nameSuffix, r.suffix, SUFFIX_FIELD_SIZE);
        record.kindMarker = r.kindMarker;
        uint8_t raw[RECORD_SIZE];
        SerializeRecord(&record, raw);
        head.insert(head.end(), raw, raw + RECORD_SIZE);
        offset += r.stored.size();
        if (offset > 0x7FFFFFFF)
            return Fail(failure, FAULT_REQUEST, options.outputPath + ": the installer would be 2 GiB or larger");
    }
    head.insert(head.end(), RECORD_SIZE, 0);
    // The loader maps the resource section's raw data from the file; a tiny
    // package must not leave the file shorter than that.
    uint64_t sectionEnd = stub.bytes.size();
    size_t padding = offset < sectionEnd ? static_cast<size_t>(sectionEnd - offset) : 0;
    // A signed installer is put together in memory and signed there, so the
    // output takes its name only once it is signed and checked.
    std::vector<uint8_t> whole;
    if (sign) {
        whole = head;
        for (const PendingRecord& r : records)
            whole.insert(whole.end(), r.stored.begin(), r.stored.end());
        whole.insert(whole.end(), padding, 0);
        if (!sign(SIGN_INSTALLER, options.outputPath, &whole, failure))
            return false;
    }
    bool written = WriteFileReplacing(options.outputPath, [&](FILE* file, Failure* writing) {
        bool ok;
        if (sign) {
            ok = std::fwrite(whole.data(), 1, whole.size(), file) == whole.size();
        } else {
            ok = std::fwrite(head.data(), 1, head.size(), file) == head.size();
            for (const PendingRecord& r : records)
                ok = ok && std::fwrite(r.stored.data(), 1, r.stored.size(), file) == r.stored.size();
            for (size_t i = 0; ok && i < padding; ++i)
                ok = std::fputc(0, file) != EOF;
        }
        return ok || Fail(writing, FAULT_FILE, options.outputPath + ": cannot write: " + std::strerror(errno));
    }, failure);
    if (!written)
        return false;
    built->clear();
    for (const PendingRecord& r : records)
        built->push_back({r.source, static_cast<uint32_t>(r.stored.size()), r.unpackedSize});
    return true;
}
