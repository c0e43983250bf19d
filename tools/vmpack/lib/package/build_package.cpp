#include "package/build_package.h"

#include "codec/store_decision.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>

#include "format/manifest.h"
#include "format/naming.h"
#include "format/pe_locator.h"
#include "package/package_limits.h"
#include "package/package_records.h"
#include "package/package_view.h"
#include "media/photo_conversion.h"
#include "media/picture_check.h"

namespace {

void PutLe16(std::vector<uint8_t>* out, uint16_t v)
{
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

struct PendingRecord {
    std::string source;
    uint32_t storedSize;
    uint32_t unpackedSize;        // 0 when stored raw
    std::string note;             // what was done to a converted picture
    uint32_t convertedSize;       // its JPEG's size, 0 when not converted
    char suffix[SUFFIX_FIELD_SIZE];
    uint8_t kindMarker;
};

// Raw bytes go out in pieces of this size: the most of a photo held at once.
const size_t kCopyPiece = 1 << 20;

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
    std::memset(field, 0, NAME_FIELD_SIZE);
    std::memcpy(field, name.data(), name.size());
    return true;
}

// The failure that kept the input from being found, if any.
bool Gathered(const NamedInput& input, Failure* failure)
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
    std::vector<uint8_t> raw;
    if (!ReadInputWhole(request.licence, MAX_LICENCE_FILE_SIZE, &raw, failure))
        return false;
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
        std::string said = i == RECORD_DATA_FILE ? "the data file" : i == RECORD_UNINSTALLER
                                                                         ? "the uninstaller"
                                                                         : request.media[i - RECORD_FIRST_MEDIA].origin;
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

// Checks what is known of an input before it is read: that it was found,
// is not larger than a record holds, and is not empty.
bool TakeRecord(const NamedInput& input, PendingRecord* record, Failure* failure)
{
    if (!Gathered(input, failure))
        return false;
    if (input.size > MAX_UNPACKED_SIZE)
        return Fail(failure, FAULT_REQUEST, input.name + ": files of 2 GiB or more cannot be packaged");
    // A stored size of 0 would end the table.
    if (input.size == 0)
        return Fail(failure, FAULT_REQUEST, input.name + ": an empty file cannot be packaged (its record would "
                                                         "end the file table)");
    record->source = input.name;
    record->unpackedSize = 0;
    return true;
}

// Where the installer is being written, and how far.
struct Output {
    const InstallerWriter* writer;
    const std::string* name;  // the installer, as messages name it
    uint64_t offset;          // where the next record's bytes go
};

bool Put(Output* out, uint64_t offset, const uint8_t* bytes, size_t n, Failure* failure)
{
    return n == 0 || out->writer->write(offset, bytes, n, failure);
}

// Appends a record's stored bytes after those written so far.
bool Append(Output* out, const uint8_t* bytes, size_t n, Failure* failure)
{
    if (out->offset + n > 0x7FFFFFFF)
        return Fail(failure, FAULT_REQUEST, *out->name + ": the installer would be 2 GiB or larger");
    if (!Put(out, out->offset, bytes, n, failure))
        return false;
    out->offset += n;
    return true;
}

// Copies size bytes of the open input from position through the writer,
// a piece at a time.
bool CopyThrough(InputReading* reading, uint64_t position, uint64_t size, Output* out,
                 std::vector<uint8_t>* piece, Failure* failure, uint64_t at = UINT64_MAX,
                 JpegEndSearch* search = nullptr)
{
    piece->resize(kCopyPiece);
    for (uint64_t done = 0; done < size;) {
        size_t n = size - done < kCopyPiece ? static_cast<size_t>(size - done) : kCopyPiece;
        if (!ReadInputAt(reading, position + done, piece->data(), n, failure))
            return false;
        if (search)
            SearchJpegEnd(search, piece->data(), n);
        bool written = at == UINT64_MAX ? Append(out, piece->data(), n, failure)
                                        : Put(out, at + done, piece->data(), n, failure);
        if (!written)
            return false;
        done += n;
    }
    return true;
}

// The fast trial's sample of the open input: a few pieces, never the whole
// of a large file.
bool TrialSays(InputReading* reading, uint64_t size, Failure* failure, bool* pays)
{
    const uint64_t sampleSize = uint64_t(STORE_TRIAL_PIECES) * STORE_TRIAL_PIECE_SIZE;
    std::vector<uint8_t> sample(static_cast<size_t>(size <= sampleSize ? size : sampleSize));
    if (size <= sampleSize) {
        if (!ReadInputAt(reading, 0, sample.data(), sample.size(), failure))
            return false;
    } else {
        for (uint32_t i = 0; i < STORE_TRIAL_PIECES; ++i)
            if (!ReadInputAt(reading, StoreTrialPieceOffset(size, i), sample.data() + i * STORE_TRIAL_PIECE_SIZE,
                             STORE_TRIAL_PIECE_SIZE, failure))
                return false;
    }
    *pays = CompressionPays(sample.data(), sample.size());
    return true;
}

// A JPEG whose search found no end-of-image marker is refused as a
// damaged picture, in the words of the check of a whole file.
bool JpegEnds(const NamedInput& input, const JpegEndSearch* search, Failure* failure)
{
    return search == nullptr || search->found ||
           Fail(failure, FAULT_REQUEST, input.name + ": cannot be decoded as a JPEG picture: " + JPEG_NO_END);
}

// A picture the plan marked for conversion, as the JPEG it becomes: read
// whole (a photo file is at most MAX_CONVERTED_FILE), converted, and let
// go, so one picture's pixels at a time are held.
bool ConvertRecord(const MediaBytes& media, NamedInput* converted, PendingRecord* record, Failure* failure)
{
    std::vector<uint8_t> bytes;
    if (!ReadInputWhole(media.file, MAX_CONVERTED_FILE, &bytes, failure))
        return false;
    ConvertedPhoto photo;
    std::string problem;
    if (!ConvertPhoto(bytes.data(), bytes.size(), media.conversion.fit, &photo, &problem))
        return Fail(failure, FAULT_REQUEST, media.file.name + ": cannot be converted to JPEG: " + problem);
    record->note = ConversionNote(photo);
    record->convertedSize = static_cast<uint32_t>(photo.jpeg.size());
    *converted = MemoryInput(media.file.name, std::move(photo.jpeg));
    return true;
}

// The saver and the uninstaller as the signing hook returns them, each
// then an input in memory.
bool SignPrograms(const BuildRequest& request, const BuildCallbacks& callbacks, NamedInput signedPrograms[2],
                  Failure* failure)
{
    const NamedInput* programs[2] = {&request.saver, &request.uninstaller};
    for (int i = 0; i < 2; ++i) {
        NamedBytes program = {programs[i]->name, {}};
        std::vector<uint8_t> signedBytes;
        if (!ReadInputWhole(*programs[i], MAX_UNPACKED_SIZE, &program.bytes, failure) ||
            !callbacks.sign(i == 0 ? SIGN_SAVER : SIGN_UNINSTALLER, program, &signedBytes, failure))
            return false;
        signedPrograms[i] = MemoryInput(programs[i]->name, std::move(signedBytes));
    }
    return true;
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

// What a build in progress holds between its steps. It lives on the heap
// and never moves: inputs may point at signedPrograms.
struct BuildState {
    const BuildRequest* request;
    const BuildCallbacks* callbacks;
    NamedInput signedPrograms[2];
    ManifestLocation location = {};
    std::vector<const NamedInput*> inputs;
    std::vector<PendingRecord> records;
    std::vector<uint8_t> manifest;  // its record table is added last
    uint64_t tableAt = 0;
    Output out = {};
    std::vector<uint8_t> piece;
    uint64_t total = 0;   // bytes of every input
    uint64_t before = 0;  // bytes of the inputs already packed
    size_t next = 0;      // the record packed next
    // The record being encoded, a piece of its input a step.
    bool encoding = false;
    size_t current = 0;
    NamedInput converted;  // the JPEG a converted picture became
    InputReading reading;
    uint64_t done = 0;     // input bytes handed to the encoder
    PackedFileEncoder encoder;
    std::vector<uint8_t> stream;  // encoded bytes not yet written
    bool streaming = false;       // the record is written encoded as it goes
    // A JPEG larger than the head the plan checked is searched for its end
    // marker as its pieces pass, read once.
    JpegEndSearch search;
    bool searching = false;
};
BuildSession::BuildSession() = default;
BuildSession::~BuildSession() = default;

bool StartBuild(const BuildRequest& request, const InstallerWriter& writer, const BuildCallbacks& callbacks,
                BuildSession* session, Failure* failure)
{
    session->state.reset(new BuildState());
    BuildState& b = *session->state;
    b.request = &request;
    b.callbacks = &callbacks;
    // A reader takes a larger table for damage, so none is ever written.
    if (request.media.size() > MAX_MEDIA_FILES)
        return Fail(failure, FAULT_REQUEST,
                    "build: " + std::to_string(request.media.size()) + " media files; at most " +
                        std::to_string(MAX_MEDIA_FILES) + " fit in one installer (media numbers have four digits)");
    if (callbacks.sign && !SignPrograms(request, callbacks, b.signedPrograms, failure))
        return false;
    InputReading stub;
    if (!OpenInput(request.stub, &stub, failure))
        return false;
    PackageStatus status = LocateManifest(&stub.opened.source, &b.location);
    if (status != PACKAGE_OK)
        return Fail(failure, FAULT_DAMAGED,
                    request.stub.name + ": not an installer stub: " + PackageStatusText(status));
    CloseInput(&stub);

    char nameField[NAME_FIELD_SIZE];
    std::vector<uint8_t> licence;
    if (!CheckName(request, nameField, failure) || !ConvertLicence(request, &licence, failure))
        return false;

    b.inputs = {callbacks.sign ? &b.signedPrograms[0] : &request.saver, &request.data,
                callbacks.sign ? &b.signedPrograms[1] : &request.uninstaller};
    for (const NamedInput* input : b.inputs) {
        PendingRecord r = {};
        std::memset(r.suffix, ' ', SUFFIX_FIELD_SIZE);
        r.kindMarker = ' ';
        r.source = input->name;
        b.records.push_back(std::move(r));
    }
    for (const MediaBytes& media : request.media) {
        PendingRecord r = {};
        if (!SetSuffix(media, request.encoding, &r, failure))
            return false;
        r.source = media.file.name;
        b.records.push_back(std::move(r));
        b.inputs.push_back(&media.file);
    }
    if (!CheckNamesDifferBeyondCase(request, nameField, b.records, failure))
        return false;
    uint64_t total = 0;
    for (size_t i = 0; i < b.records.size(); ++i) {
        if (!TakeRecord(*b.inputs[i], &b.records[i], failure))
            return false;
        total += b.inputs[i]->size;
    }

    // The stub up to its LASTRES data, then the manifest: its size is known
    // now, its record table only once every record is packed.
    PutLe16(&b.manifest, static_cast<uint16_t>(licence.size()));
    b.manifest.insert(b.manifest.end(), licence.begin(), licence.end());
    b.manifest.insert(b.manifest.end(), nameField, nameField + NAME_FIELD_SIZE);
    PutLe16(&b.manifest, request.mediaNumberBase);
    b.tableAt = b.location.manifestOffset + b.manifest.size();
    b.out = {&writer, &request.outputName, b.tableAt + RECORD_SIZE * (b.records.size() + 1)};
    if (!OpenInput(request.stub, &stub, failure) ||
        !CopyThrough(&stub, 0, b.location.manifestOffset, &b.out, &b.piece, failure, 0))
        return false;
    CloseInput(&stub);
    b.total = total;
    return true;
}

namespace {

// A record's encoded bytes are held until this many: a record that does
// not come out smaller than its input is then stored raw instead. Past it,
// they go out as they come, and the record stays encoded whatever its end
// brings (the fast trial found the input compressible, so it shrinks).
const size_t kHeldStream = 8 << 20;

void ShowProgress(BuildState* b, uint64_t done)
{
    if (b->callbacks->progress)
        b->callbacks->progress(b->before + done, b->total, b->records[b->current].source);
}

// Opens the next record's input and decides how it is stored: an input the
// fast trial finds already compressed (a photo) is copied through in
// pieces without spending the encoder's time on it; one that compresses
// is encoded by the steps after this one.
bool BeginRecord(BuildState* b, Failure* failure)
{
    const BuildRequest& request = *b->request;
    const size_t i = b->current = b->next++;
    ShowProgress(b, 0);
    const MediaBytes* media = i >= RECORD_FIRST_MEDIA ? &request.media[i - RECORD_FIRST_MEDIA] : nullptr;
    b->converted = NamedInput();
    if (media && media->conversion.convert && !ConvertRecord(*media, &b->converted, &b->records[i], failure))
        return false;
    const NamedInput& input = b->converted.open ? b->converted : *b->inputs[i];
    PendingRecord* record = &b->records[i];
    b->search = JpegEndSearch();
    b->search.from = media ? media->conversion.jpegEndFrom : 0;
    b->searching = !b->converted.open && b->search.from != 0;
    if (!OpenInput(input, &b->reading, failure))
        return false;
    bool pays = false;
    if (!request.storeRaw && !TrialSays(&b->reading, input.size, failure, &pays))
        return false;
    record->storedSize = static_cast<uint32_t>(input.size);
    if (!pays) {
        if (!CopyThrough(&b->reading, 0, input.size, &b->out, &b->piece, failure, UINT64_MAX,
                         b->searching ? &b->search : nullptr) ||
            !CheckInputEnds(&b->reading, failure) || !JpegEnds(input, b->searching ? &b->search : nullptr, failure))
            return false;
        CloseInput(&b->reading);
        b->before += input.size;
        return true;
    }
    b->encoding = true;
    b->done = 0;
    b->stream.clear();
    b->streaming = false;
    StartEncoding(&b->encoder, request.level);
    return true;
}

// Writes the encoded bytes held once they are too many to hold, and from
// then on every time.
bool SendStream(BuildState* b, Failure* failure)
{
    PendingRecord* record = &b->records[b->current];
    if (!b->streaming) {
        if (b->stream.size() <= kHeldStream)
            return true;
        b->streaming = true;
        record->storedSize = 0;
    }
    if (!Append(&b->out, b->stream.data(), b->stream.size(), failure))
        return false;
    record->storedSize += static_cast<uint32_t>(b->stream.size());
    b->stream.clear();
    return true;
}

// Encodes the next piece of the record's input; the last one ends the
// record.
bool EncodeNextPiece(BuildState* b, Failure* failure)
{
    const NamedInput& input = *b->reading.input;
    PendingRecord* record = &b->records[b->current];
    size_t n = static_cast<size_t>(std::min<uint64_t>(kCopyPiece, input.size - b->done));
    b->piece.resize(kCopyPiece);
    if (!ReadInputAt(&b->reading, b->done, b->piece.data(), n, failure))
        return false;
    if (b->searching)
        SearchJpegEnd(&b->search, b->piece.data(), n);
    EncodeMore(&b->encoder, b->piece.data(), n, &b->stream);
    b->done += n;
    if (!SendStream(b, failure))
        return false;
    if (b->done < input.size) {
        ShowProgress(b, b->done);
        return true;
    }
    if (!CheckInputEnds(&b->reading, failure) || !JpegEnds(input, b->searching ? &b->search : nullptr, failure))
        return false;
    FinishEncoding(&b->encoder, &b->stream);
    b->encoding = false;
    b->before += input.size;
    if (b->streaming) {
        if (!SendStream(b, failure))
            return false;
        record->unpackedSize = static_cast<uint32_t>(input.size);
    } else if (b->stream.size() < input.size) {
        if (!Append(&b->out, b->stream.data(), b->stream.size(), failure))
            return false;
        record->storedSize = static_cast<uint32_t>(b->stream.size());
        record->unpackedSize = static_cast<uint32_t>(input.size);
    } else if (!CopyThrough(&b->reading, 0, input.size, &b->out, &b->piece, failure)) {
        return false;
    }
    CloseInput(&b->reading);
    std::vector<uint8_t>().swap(b->stream);
    return true;
}

}  // namespace

bool PackNextRecord(BuildSession* session, bool* more, Failure* failure)
{
    BuildState& b = *session->state;
    *more = false;
    if (b.encoding) {
        if (!EncodeNextPiece(&b, failure))
            return false;
    } else if (b.next < b.records.size()) {
        if (!BeginRecord(&b, failure))
            return false;
    }
    *more = b.encoding || b.next < b.records.size();
    return true;
}

bool FinishBuild(BuildSession* session, std::vector<BuiltRecord>* built, Failure* failure)
{
    BuildState& b = *session->state;
    const BuildRequest& request = *b.request;
    if (b.callbacks->progress)
        b.callbacks->progress(b.total, b.total, "");

    // The loader maps the resource section's raw data from the file; a tiny
    // package must not leave the file shorter than the stub.
    if (b.out.offset < request.stub.size) {
        std::vector<uint8_t> zeros(static_cast<size_t>(request.stub.size - b.out.offset), 0);
        if (!Append(&b.out, zeros.data(), zeros.size(), failure))
            return false;
    }
    uint64_t offset = b.tableAt + RECORD_SIZE * (b.records.size() + 1);
    for (const PendingRecord& r : b.records) {
        PackageRecord record = {};
        record.dataOffset = static_cast<uint32_t>(offset);
        record.storedSize = r.storedSize;
        record.unpackedSize = r.unpackedSize;
        std::memcpy(record.nameSuffix, r.suffix, SUFFIX_FIELD_SIZE);
        record.kindMarker = r.kindMarker;
        uint8_t raw[RECORD_SIZE];
        SerializeRecord(&record, raw);
        b.manifest.insert(b.manifest.end(), raw, raw + RECORD_SIZE);
        offset += r.storedSize;
    }
    b.manifest.insert(b.manifest.end(), RECORD_SIZE, 0);
    if (!Put(&b.out, b.location.manifestOffset, b.manifest.data(), b.manifest.size(), failure))
        return false;
    built->clear();
    for (const PendingRecord& r : b.records)
        built->push_back({r.source, r.storedSize, r.unpackedSize, r.note, r.convertedSize});
    return true;
}

bool BuildPackage(const BuildRequest& request, const InstallerWriter& writer, std::vector<BuiltRecord>* built,
                  Failure* failure, const BuildCallbacks& callbacks)
{
    BuildSession session;
    if (!StartBuild(request, writer, callbacks, &session, failure))
        return false;
    for (bool more = true; more;)
        if (!PackNextRecord(&session, &more, failure))
            return false;
    return FinishBuild(&session, built, failure);
}

bool CheckSignedInstaller(const ByteSource& installer, const std::string& shownAs, Failure* failure)
{
    PackageView view;
    if (!OpenPackage(installer, shownAs, &view, failure))
        return false;
    std::string detail;
    if (view.signatureState != SIGNATURE_PRESENT || FirstDamagedRecord(view, &detail) >= 0)
        return Fail(failure, FAULT_DAMAGED, shownAs + ": the signing command left an installer that is "
                                                      "not signed or no longer reads as built");
    return true;
}

bool BuildPackage(const BuildRequest& request, std::vector<uint8_t>* installer, std::vector<BuiltRecord>* built,
                  Failure* failure, const BuildCallbacks& callbacks)
{
    std::vector<uint8_t> out;
    InstallerWriter writer;
    writer.write = [&out](uint64_t offset, const uint8_t* bytes, size_t n, Failure*) {
        if (out.size() < offset + n)
            out.resize(static_cast<size_t>(offset + n));
        std::memcpy(out.data() + offset, bytes, n);
        return true;
    };
    std::vector<BuiltRecord> records;
    if (!BuildPackage(request, writer, &records, failure, callbacks))
        return false;
    if (callbacks.sign) {
        // A signing tool that leaves bytes this toolkit cannot read leaves
        // no installer.
        std::vector<uint8_t> signedBytes;
        NamedBytes unsignedInstaller = {request.outputName, std::move(out)};
        if (!callbacks.sign(SIGN_INSTALLER, unsignedInstaller, &signedBytes, failure))
            return false;
        MemorySource memory;
        if (!CheckSignedInstaller(MakeMemorySource(&memory, signedBytes.data(), signedBytes.size()),
                                  request.outputName, failure))
            return false;
        out.swap(signedBytes);
    }
    installer->swap(out);
    built->swap(records);
    return true;
}
