/*
 * Turns a build's named inputs into bytes. OpenInput runs the input's open function into an
 * InputReading. ReadInputAt reads exact ranges and reports any shortfall, or any range past the
 * recorded size, as the input having changed. CheckInputEnds makes sure nothing follows that size,
 * and CloseInput runs the close hook and resets the reading. ReadInputWhole and ReadInputHead each
 * open, read and close in one call.
 */
#include "package/build_input.h"

#include <memory>

namespace {

// Holds the bytes and the reading position for as long as an opened
// memory input lives.
struct MemoryReading {
    // The reading's own share keeps the bytes alive while its source reads them, even after the
    // NamedInput that held them is gone.
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    MemorySource memory;
};

std::string Changed(const NamedInput& input)
{
    return input.name + ": changed while it was read (it no longer holds the " + std::to_string(input.size) +
           " bytes it held when the build began)";
}

}  // namespace

NamedInput MemoryInput(const std::string& name, std::vector<uint8_t> bytes)
{
    NamedInput input;
    input.name = name;
    input.size = bytes.size();
    std::shared_ptr<const std::vector<uint8_t>> held = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    // Each open makes a fresh MemoryReading, so two readings of one input keep separate positions
    // over the same shared bytes.
    input.open = [held](OpenedInput* opened, std::string*) {
        std::shared_ptr<MemoryReading> reading = std::make_shared<MemoryReading>();
        reading->bytes = held;
        opened->source = MakeMemorySource(&reading->memory, held->data(), held->size());
        // The close does nothing but hold the reading, and with it the source's context, until
        // CloseInput drops it.
        opened->close = [reading]() {};
        return true;
    };
    return input;
}

InputReading::~InputReading()
{
    CloseInput(this);
}

bool OpenInput(const NamedInput& input, InputReading* reading, Failure* failure)
{
    // Closing first lets one InputReading be reused for another input without leaving the previous
    // one open.
    CloseInput(reading);
    reading->input = &input;
    if (!input.unreadable.empty())
        return Fail(failure, FAULT_FILE, input.unreadable);
    std::string why;
    if (!input.open || !input.open(&reading->opened, &why))
        return Fail(failure, FAULT_FILE, why.empty() ? input.name + ": cannot be opened" : why);
    reading->isOpen = true;
    return true;
}

void CloseInput(InputReading* reading)
{
    if (reading->isOpen && reading->opened.close)
        reading->opened.close();
    // Resetting drops the close function and whatever it captured, so a second CloseInput does
    // nothing.
    reading->opened = OpenedInput();
    reading->isOpen = false;
}

bool ReadInputAt(InputReading* reading, uint64_t position, uint8_t* buffer, size_t n, Failure* failure)
{
    ByteSource* source = &reading->opened.source;
    // A 100-byte input read at 96 for 8 bytes fails here, before any read.
    if (!reading->isOpen || position + n > reading->input->size)
        return Fail(failure, FAULT_FILE, Changed(*reading->input));
    // Seeking only when the source is elsewhere lets pieces read in order go without a seek.
    if (source->tell(source->context) != position && !SeekTo(source, position))
        return Fail(failure, FAULT_FILE, Changed(*reading->input));
    // A reader may deliver less than asked before its end (a slice at a time).
    size_t got = 0;
    while (got < n) {
        size_t more = source->read(source->context, buffer + got, n - got);
        if (more == 0)
            return Fail(failure, FAULT_FILE, Changed(*reading->input));
        got += more;
    }
    return true;
}

bool CheckInputEnds(InputReading* reading, Failure* failure)
{
    ByteSource* source = &reading->opened.source;
    uint8_t extra;
    // A differing size, or a byte readable at the recorded size, means the input grew.
    if (source->size != reading->input->size ||
        (SeekTo(source, reading->input->size) && source->read(source->context, &extra, 1) != 0))
        return Fail(failure, FAULT_FILE, Changed(*reading->input));
    return true;
}

bool ReadInputWhole(const NamedInput& input, uint64_t limit, std::vector<uint8_t>* bytes, Failure* failure)
{
    bytes->clear();
    // An unreadable input skips the limit so that OpenInput reports its own message.
    if (input.unreadable.empty() && input.size > limit)
        return Fail(failure, FAULT_FILE, TooLargeMessage(input.name, input.size, limit));
    InputReading reading;
    if (!OpenInput(input, &reading, failure))
        return false;
    bytes->resize(static_cast<size_t>(input.size));
    if (!ReadInputAt(&reading, 0, bytes->data(), bytes->size(), failure) || !CheckInputEnds(&reading, failure)) {
        bytes->clear();
        return false;
    }
    return true;
}

bool ReadInputHead(const NamedInput& input, size_t limit, std::vector<uint8_t>* head, Failure* failure)
{
    head->clear();
    InputReading reading;
    if (!OpenInput(input, &reading, failure))
        return false;
    // A 10-byte input with a limit of 4096 reads all 10 bytes.
    head->resize(input.size < limit ? static_cast<size_t>(input.size) : limit);
    if (!ReadInputAt(&reading, 0, head->data(), head->size(), failure)) {
        head->clear();
        return false;
    }
    return true;
}
