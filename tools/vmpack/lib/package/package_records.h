// The records of an opened package: restored through the installer's own
// decoder (or copied, when stored raw) into a sink or into bytes, checked
// one by one or all together.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codec/decoder.h"
#include "request/exit_status.h"
#include "package/package_view.h"

// Told, as a record is restored, about how many of its bytes are done.
using RecordProgress = std::function<void(uint64_t done)>;

// Restores record index into sink. Sound means exactly the declared size,
// from exactly the stored bytes.
bool RestoreRecord(const PackageView& view, uint32_t index, ByteSink* sink, DecodeReport* report,
                   const RecordProgress& progress = RecordProgress());

// What is wrong with a record that did not restore soundly.
std::string DamageDetail(const PackageRecord& record, const DecodeReport& report);

// "<shownAs>: record <i> (<name>) <what is wrong>", for a record that did
// not restore soundly.
std::string RecordDamageMessage(const PackageView& view, const std::string& shownAs, uint32_t index,
                                const DecodeReport& report);

// The index of the first record that does not restore soundly, or -1.
int FirstDamagedRecord(const PackageView& view, std::string* detail);

struct RecordCheck {
    uint32_t index;
    std::string name;    // installed as
    bool sound;
    std::string detail;  // "raw, N bytes", "decoded N bytes from M stored", or what is wrong
};

// Restores every record to nowhere, in order. progress is told the bytes
// done of the whole package (installed sizes) and the record's name; each
// record's outcome goes to checked. Returns the number of damaged records.
uint32_t VerifyRecords(const PackageView& view,
                       const std::function<void(uint64_t done, const std::string& name)>& progress,
                       const std::function<void(const RecordCheck& check)>& checked);

// Restores one record into *bytes. A damaged record (FAULT_DAMAGED) names
// the installer as shownAs.
bool ExtractRecord(const PackageView& view, const std::string& shownAs, uint32_t index, std::vector<uint8_t>* bytes,
                   Failure* failure, const RecordProgress& progress = RecordProgress());
