/*
 * Assembles an installer from a stub, the saver, the data file, the uninstaller and media files.
 * It first checks the name, the licence, each media suffix and every installed name. It then
 * copies each input into a PendingRecord and compresses the ones whose encoded form is smaller.
 * The result is the stub up to its manifest offset, then the manifest (licence length and text,
 * name field, media number base), a record table ended by an all-zero record, and the stored data
 * in record order. Optional callbacks report progress and sign the programs before packing and the
 * finished installer after it.
 */
#include "build_package.h"

#include "codec/store_decision.h"

#include <cctype>
#include <cstring>
#include <unordered_map>

#include "format/manifest.h"
#include "format/naming.h"
#include "format/pe_locator.h"
#include "package_limits.h"
#include "package_records.h"
#include "package_view.h"

namespace {

// Writes the low byte first, then the high byte (little-endian).
void PutLe16(std::vector<uint8_t>* out, uint16_t v)
{
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

// One input on its way into the table. unpackedSize stays 0, meaning stored raw, unless Encode
// keeps a smaller encoded form. suffix is padded with spaces, and programs and the data file carry
// a blank suffix and the ' ' kindMarker.
struct PendingRecord {
    std::string source;
    std::vector<uint8_t> stored;  // the input's bytes, until it is encoded
    uint32_t unpackedSize;
    char suffix[SUFFIX_FIELD_SIZE];
    uint8_t kindMarker;
};

const char kHexDigits[] = "0123456789ABCDEF";

// How a character the user typed is shown in a message.
std::string ShowCharacter(unsigned char c)
{
    if (c < 0x20 || c == 0x7F)
        return std::string("the control character 0x") + kHexDigits[c >> 4] + kHexDigits[c & 15];
    return std::string("'") + static_cast<char>(c) + "'";
}

// The start of a long value, for messages.
std::string Shorten(const std::string& text)
{
    return text.size() <= 40 ? text : text.substr(0, 32) + "...";
}

// Converts the name to the stored field, then holds it to the rules every
// reader of the package applies.
bool CheckName(const BuildRequest& request, char field[NAME_FIELD_SIZE], Failure* failure)
{
    std::string said = request.nameOrigin + " \"" + Shorten(request.name) + "\": ";
    std::string name;
    TextProblem problem;
    if (!ToWindows1252(request.name, request.encoding, false, &name, &problem)) {
        // A name is one line: its character's place is enough.
        if (!problem.character.empty())
            return Fail(failure, FAULT_REQUEST,
                        said + "the screen-saver name holds " + problem.character + " (character " +
                            std::to_string(problem.column) + "), " WINDOWS_1252_LACKS);
        return Fail(failure, FAULT_REQUEST, said + problem.message);
    }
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
    // Zero-filling first leaves the field padded with zero bytes after the name.
    std::memset(field, 0, NAME_FIELD_SIZE);
    std::memcpy(field, name.data(), name.size());
    return true;
}

// The input's bytes, or the failure that kept them from being gathered.
bool Gathered(const NamedBytes& input, Failure* failure)
{
    return input.unreadable.empty() || Fail(failure, FAULT_FILE, input.unreadable);
}

// The licence as stored: Windows-1252 with CR LF line ends, at most 65535
// bytes once converted.
bool ConvertLicence(const BuildRequest& request, std::vector<uint8_t>* licence, Failure* failure)
{
    licence->clear();
    if (request.licence.name.empty())
        return true;
    if (!Gathered(request.licence, failure))
        return false;
    const std::vector<uint8_t>& raw = request.licence.bytes;
    std::string stored;
    TextProblem problem;
    if (!ToWindows1252(std::string(raw.begin(), raw.end()), request.encoding, true, &stored, &problem))
        return Fail(failure, FAULT_REQUEST, request.licence.name + ": " + problem.message);
    if (stored.size() > 0xFFFF)
        return Fail(failure, FAULT_REQUEST,
                    request.licence.name + ": the licence text is " + std::to_string(stored.size()) +
                        " bytes long as stored (Windows-1252, CR LF line ends); at most 65535 fit");
    licence->assign(stored.begin(), stored.end());
    return true;
}

// Works in this order: convert, check the length against SUFFIX_FIELD_SIZE, pad with spaces, test
// a probe record with IsSafeNameSuffix, reject forbidden characters, then reject a trailing dot.
// record is filled before the later checks, so it is partly set when one of them fails.
bool SetSuffix(const MediaBytes& media, TextEncoding encoding, PendingRecord* record, Failure* failure)
{
    std::string said = media.origin + ": the name suffix \"" + media.suffix + "\" ";
    std::string suffix;
    TextProblem problem;
    if (!ToWindows1252(media.suffix, encoding, false, &suffix, &problem))
        return Fail(failure, FAULT_REQUEST,
                    said + (problem.character.empty() ? "cannot be stored: " + problem.message
                                                      : "holds " + problem.character + ", " WINDOWS_1252_LACKS));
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
    // Trailing spaces are trimmed only for the dot test; the stored field keeps its padding.
    while (!suffix.empty() && suffix.back() == ' ')
        suffix.pop_back();
    if (!suffix.empty() && suffix.back() == '.')
        return Fail(failure, FAULT_REQUEST, said + "ends in a dot, which Windows drops from file names");
    return true;
}

// Windows sees two names that differ only in case as one file, so one
// record would overwrite another in the data folder.
bool CheckNamesDifferBeyondCase(const BuildRequest& request, const char nameField[NAME_FIELD_SIZE],
                                const std::vector<PendingRecord>& records, Failure* failure)
{
    std::vector<std::string> names = {INSTALL_LOG_FILE_NAME};
    std::vector<std::string> origins = {"the install log"};
    // Each name in upper case, to the index of its first holder: one look-up
    // per record, however many media files the build packs.
    std::unordered_map<std::string, size_t> upper = {{UpperWindows1252(INSTALL_LOG_FILE_NAME), 0}};
    for (uint32_t i = RECORD_DATA_FILE; i < records.size(); ++i) {
        PackageRecord record = {};
        std::memcpy(record.nameSuffix, records[i].suffix, SUFFIX_FIELD_SIZE);
        record.kindMarker = records[i].kindMarker;
        char name[PATH_BUFFER_SIZE];
        if (!RecordFileName(i, &record, request.mediaNumberBase, nameField, name, sizeof name))
            return Fail(failure, FAULT_REQUEST, records[i].source + ": its installed name would be too long");
        // Media records are named by their origin, at index i - RECORD_FIRST_MEDIA in
        // request.media.
        std::string said = i == RECORD_DATA_FILE ? "the data file" : i == RECORD_UNINSTALLER
                                                                         ? "the uninstaller"
                                                                         : request.media[i - RECORD_FIRST_MEDIA].origin;
        // names and origins grow together, so names.size() is the index the new name is about to
        // take. If emplace finds the key already held, held.first gives the first holder.
        auto held = upper.emplace(UpperWindows1252(name), names.size());
        if (!held.second) {
            size_t j = held.first->second;
            return Fail(failure, FAULT_REQUEST,
                        said + ": installs as " + Windows1252ToUtf8(name) + ", which differs from " +
                            Windows1252ToUtf8(names[j]) + " (" + origins[j] + ") only in case; Windows sees one file");
        }
        names.push_back(name);
        origins.push_back(said);
    }
    return true;
}

// Copies the input's bytes and marks them raw (unpackedSize 0) until Encode decides otherwise. A
// file of MAX_UNPACKED_SIZE bytes or more, or an empty one, is refused.
bool TakeRecord(const NamedBytes& input, PendingRecord* record, Failure* failure)
{
    if (!Gathered(input, failure))
        return false;
    if (input.bytes.size() > MAX_UNPACKED_SIZE)
        return Fail(failure, FAULT_REQUEST, input.name + ": files of 2 GiB or more cannot be packaged");
    // A stored size of 0 would end the table.
    if (input.bytes.empty())
        return Fail(failure, FAULT_REQUEST, input.name + ": an empty file cannot be packaged (its record would "
                                                         "end the file table)");
    record->stored = input.bytes;
    record->source = input.name;
    record->unpackedSize = 0;
    return true;
}

// Progress of the whole build, fed by the encoder one input at a time.
struct BuildProgress {
    const BuildCallbacks* callbacks;
    uint64_t before;  // bytes of the inputs already encoded
    uint64_t size;    // bytes of the input being encoded
    uint64_t total;
    std::string label;
};

// Scales the encoder's fraction done to the size of the current input. For example, with 1000
// bytes before it, a 400-byte input and the encoder at 50 of 100, it reports 1200. A total of 0
// counts as no progress.
void AdvanceBuild(void* context, uint64_t done, uint64_t total)
{
    BuildProgress* p = static_cast<BuildProgress*>(context);
    p->callbacks->progress(p->before + (total == 0 ? 0 : done * p->size / total), p->total, p->label);
}

// Keeps the encoded form when it is smaller than the input. An input a
// fast trial finds already compressed (a photo) is stored raw without
// spending the encoder's time on it.
void Encode(const BuildRequest& request, PendingRecord* record, BuildProgress* progress)
{
    if (request.storeRaw || !CompressionPays(record->stored.data(), record->stored.size()))
        return;
    EncodeProgress hook = {AdvanceBuild, progress};
    std::vector<uint8_t> packed = EncodePackedFile(record->stored.data(), record->stored.size(), request.level,
                                                   progress->callbacks->progress ? &hook : nullptr);
    // The encoded form is kept only when it is non-empty and smaller than the input. Setting
    // unpackedSize to the original size is what marks the record compressed.
    if (!packed.empty() && packed.size() < record->stored.size()) {
        record->unpackedSize = static_cast<uint32_t>(record->stored.size());
        record->stored.swap(packed);
    }
}

// The saver and the uninstaller as the signing hook returns them.
bool SignPrograms(const BuildRequest& request, const BuildCallbacks& callbacks, NamedBytes signedPrograms[2],
                  Failure* failure)
{
    // Index 0 is the saver and index 1 the uninstaller. Signing stops at the first failure.
    const NamedBytes* programs[2] = {&request.saver, &request.uninstaller};
    for (int i = 0; i < 2; ++i) {
        signedPrograms[i].name = programs[i]->name;
        if (!callbacks.sign(i == 0 ? SIGN_SAVER : SIGN_UNINSTALLER, *programs[i], &signedPrograms[i].bytes,
                            failure))
            return false;
    }
    return true;
}

// Signs the finished installer and reads it back: a signing tool that
// leaves bytes this toolkit cannot read leaves no installer.
bool SignInstaller(const BuildRequest& request, const BuildCallbacks& callbacks, std::vector<uint8_t>* installer,
                   Failure* failure)
{
    // The signed bytes replace the installer only after they parse, carry a signature and decode
    // every record; on failure installer is left as it was.
    NamedBytes unsignedInstaller = {request.outputName, *installer, ""};
    std::vector<uint8_t> signedBytes;
    if (!callbacks.sign(SIGN_INSTALLER, unsignedInstaller, &signedBytes, failure))
        return false;
    MemorySource memory;
    PackageView view;
    if (!OpenPackage(MakeMemorySource(&memory, signedBytes.data(), signedBytes.size()), request.outputName, &view,
                     failure))
        return false;
    std::string detail;
    if (view.signatureState != SIGNATURE_PRESENT || FirstDamagedRecord(view, &detail) >= 0)
        return Fail(failure, FAULT_DAMAGED, request.outputName + ": the signing command left an installer that is "
                                                                 "not signed or no longer reads as built");
    installer->swap(signedBytes);
    return true;
}

}  // namespace

// Takes the last dot only when it comes after the last slash or backslash, and upper-cases the
// suffix with its dot. "a/pic.jpg" gives ".JPG", while "dir.x/readme" gives "" because that dot
// lies in a folder name.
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

bool BuildPackage(const BuildRequest& request, std::vector<uint8_t>* installer, std::vector<BuiltRecord>* built,
                  Failure* failure, const BuildCallbacks& callbacks)
{
    // A reader takes a larger table for damage, so none is ever written.
    if (request.media.size() > MAX_MEDIA_FILES)
        return Fail(failure, FAULT_REQUEST,
                    "build: " + std::to_string(request.media.size()) + " media files; at most " +
                        std::to_string(MAX_MEDIA_FILES) + " fit in one installer (media numbers have four digits)");
    NamedBytes signedPrograms[2];
    // The programs are signed before the stub is even checked, so a failing signing hook refuses
    // the build first.
    if (callbacks.sign && !SignPrograms(request, callbacks, signedPrograms, failure))
        return false;
    if (!Gathered(request.stub, failure))
        return false;
    const std::vector<uint8_t>& stub = request.stub.bytes;
    MemorySource memory;
    ByteSource source = MakeMemorySource(&memory, stub.data(), stub.size());
    ManifestLocation location = {};
    PackageStatus status = LocateManifest(&source, &location);
    if (status != PACKAGE_OK)
        return Fail(failure, FAULT_DAMAGED,
                    request.stub.name + ": not an installer stub: " + PackageStatusText(status));

    char nameField[NAME_FIELD_SIZE];
    std::vector<uint8_t> licence;
    if (!CheckName(request, nameField, failure) || !ConvertLicence(request, &licence, failure))
        return false;

    // With a signing hook the signed saver and uninstaller replace the originals; the data file is
    // never signed. Media inputs are appended below, in step with their records.
    std::vector<const NamedBytes*> inputs = {callbacks.sign ? &signedPrograms[0] : &request.saver, &request.data,
                                             callbacks.sign ? &signedPrograms[1] : &request.uninstaller};
    std::vector<PendingRecord> records;
    for (const NamedBytes* input : inputs) {
        PendingRecord r = {};
        std::memset(r.suffix, ' ', SUFFIX_FIELD_SIZE);
        r.kindMarker = ' ';
        r.source = input->name;
        records.push_back(std::move(r));
    }
    for (const MediaBytes& media : request.media) {
        PendingRecord r = {};
        if (!SetSuffix(media, request.encoding, &r, failure))
            return false;
        r.source = media.file.name;
        records.push_back(std::move(r));
        inputs.push_back(&media.file);
    }
    // Installed names are checked before any input's bytes are copied.
    if (!CheckNamesDifferBeyondCase(request, nameField, records, failure))
        return false;
    // The sum of the raw input sizes is the denominator for every progress report.
    uint64_t total = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (!TakeRecord(*inputs[i], &records[i], failure))
            return false;
        total += records[i].stored.size();
    }

    BuildProgress encoding = {&callbacks, 0, 0, total, ""};
    for (PendingRecord& r : records) {
        encoding.size = r.stored.size();
        encoding.label = r.source;
        if (callbacks.progress)
            callbacks.progress(encoding.before, total, encoding.label);
        Encode(request, &r, &encoding);
        // before advances by the raw input size, not the stored one, so the progress ends exactly
        // at total.
        encoding.before += encoding.size;
    }
    if (callbacks.progress)
        callbacks.progress(total, total, "");

    // The head: the stub up to the LASTRES data, then the manifest.
    std::vector<uint8_t> out(stub.begin(), stub.begin() + location.manifestOffset);
    PutLe16(&out, static_cast<uint16_t>(licence.size()));
    out.insert(out.end(), licence.begin(), licence.end());
    out.insert(out.end(), nameField, nameField + NAME_FIELD_SIZE);
    PutLe16(&out, request.mediaNumberBase);
    // The data begins after one table entry per record plus the terminating zero entry. With three
    // records, the first data offset is the head's size plus 4 × RECORD_SIZE.
    uint64_t offset = out.size() + RECORD_SIZE * (records.size() + 1);
    for (const PendingRecord& r : records) {
        PackageRecord record = {};
        record.dataOffset = static_cast<uint32_t>(offset);
        record.storedSize = static_cast<uint32_t>(r.stored.size());
        record.unpackedSize = r.unpackedSize;
        std::memcpy(record.nameSuffix, r.suffix, SUFFIX_FIELD_SIZE);
        record.kindMarker = r.kindMarker;
        uint8_t raw[RECORD_SIZE];
        SerializeRecord(&record, raw);
        out.insert(out.end(), raw, raw + RECORD_SIZE);
        offset += r.stored.size();
        // Checked after each record's data is counted, so every offset written, and the end of the
        // file, stays below 2 GiB.
        if (offset > 0x7FFFFFFF)
            return Fail(failure, FAULT_REQUEST, request.outputName + ": the installer would be 2 GiB or larger");
    }
    // The all-zero record has a stored size of 0, which ends the table for readers.
    out.insert(out.end(), RECORD_SIZE, 0);
    for (const PendingRecord& r : records)
        out.insert(out.end(), r.stored.begin(), r.stored.end());
    // The loader maps the resource section's raw data from the file; a tiny
    // package must not leave the file shorter than that.
    if (out.size() < stub.size())
        out.resize(stub.size(), 0);
    // Signing comes last so that it covers the finished bytes, padding included.
    if (callbacks.sign && !SignInstaller(request, callbacks, &out, failure))
        return false;
    installer->swap(out);
    built->clear();
    // built reports each record's stored size, together with unpackedSize, which is 0 for a record
    // stored raw.
    for (size_t i = 0; i < records.size(); ++i)
        built->push_back({records[i].source,
                          static_cast<uint32_t>(records[i].stored.size()), records[i].unpackedSize});
    return true;
}
