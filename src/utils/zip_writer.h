#pragma once
// Zip archives of result tables, written with zlib (deflate, level 1).
//
// Entries are compressed and checked in memory as they are added; the file
// is written only when the archive is complete, to a temporary file in the
// target's folder that replaces the target on success. A failure therefore
// leaves neither a partial archive nor a damaged earlier one.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "utils/csv_writer.h"

namespace mivo {

class ZipWriter {
public:
    // Deflates content under name. Throws std::runtime_error
    // "Failed to add <name> to zip archive" when the entry cannot be stored
    // (sizes beyond the classic zip format, too many entries).
    void add(const std::string& name, std::string_view content);

    // Writes the archive to path, creating missing parent folders.
    // Throws "Failed to create zip archive: <path>" when the file cannot be
    // created and "Failed to finalize zip archive: <path>" when writing fails.
    void write(const std::string& path) const;

    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::string name;
        std::string data;  // deflated
        uint32_t crc = 0;
        uint32_t raw_size = 0;
        uint32_t offset = 0;  // of the local header
    };
    std::vector<Entry> entries_;
    uint64_t next_offset_ = 0;
};

void zip_add_entry(ZipWriter& archive, const ZipEntry& entry);

// Writes all entries, in order, as one archive at path.
void write_zip_archive(const std::string& path, const ZipEntryList& entries);

}  // namespace mivo
