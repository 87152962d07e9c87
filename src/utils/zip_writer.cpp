/*
 * Keeps deflated entries in memory along with the offset at which each local header will stand,
 * and turns them into a zip file on request. Adding an entry does all size checks and advances the
 * running offset; writing relies on those offsets and must therefore emit the entries in the order
 * they were added, without gaps. The central directory and end record are built first, so an
 * archive that is too large is refused before the disk is touched. Writing leaves the entries
 * unchanged.
 */
#include "utils/zip_writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <stdexcept>

namespace mivo {

namespace {

// Sizes and offsets must stay below this value, not just reach it: the zip format reserves all
// ones in a 32-bit field for zip64.
constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();
constexpr size_t kMaxEntries = 0xFFFF;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndRecordSize = 22;

// Zip numbers are little-endian, so the low byte goes first whatever the host's byte order: 0x0800
// is written as 00 08.
void put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t v) {
    // The low half first keeps the order: 0x04034b50 comes out as 50 4B 03 04, the "PK" signature.
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Raw deflate (no zlib header) at level 1; false when zlib fails.
bool deflate_level1(std::string_view in, std::string& out) {
    z_stream s{};
    if (deflateInit2(&s, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    // deflateBound gives the worst-case size, which lets a single deflate call with Z_FINISH take
    // the whole input; any result but Z_STREAM_END counts as failure.
    out.resize(deflateBound(&s, static_cast<uLong>(in.size())));
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    // The cast loses nothing, because add() refuses content of kMax32 bytes or more before it
    // calls this.
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&s, Z_FINISH);
    const size_t produced = s.total_out;
    deflateEnd(&s);
    if (rc != Z_STREAM_END) return false;
    out.resize(produced);
    return true;
}

// MS-DOS time and date of now, as zip headers store them.
void dos_time_date(uint32_t& time, uint32_t& date) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // The year is stored as an offset from 1980, so an earlier clock is raised to 1980 to keep the
    // field from going negative.
    const int year = std::max(t.tm_year + 1900, 1980);
    // Hours take the top five bits, minutes six and half-seconds five: 13:45:30 gives 26624 + 1440
    // + 15 = 28079. Odd seconds are rounded down.
    time = static_cast<uint32_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    date = static_cast<uint32_t>(((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

bool is_ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Opens a new, unique file next to path (mode 0666 less the umask).
int open_temporary(const std::string& path, std::string& temp_path) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The process id separates processes and the atomic counter separates threads and
        // attempts. O_EXCL makes an existing file an error, and only that error leads to another
        // try.
        temp_path = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
        const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool write_all(int fd, const std::string& data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        // write may accept fewer bytes than asked, so the loop moves on by what was taken; a call
        // interrupted by a signal is repeated.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// The entry is built in a local variable, and next_offset_ and entries_ change only after the last
// check, so a refusal leaves the archive as it was.
void ZipWriter::add(const std::string& name, std::string_view content) {
    const auto refuse = [&] { throw std::runtime_error("Failed to add " + name + " to zip archive"); };
    if (name.size() > 0xFFFF || content.size() >= kMax32 || entries_.size() >= kMaxEntries)
        refuse();
    Entry entry;
    entry.name = name;
    if (!deflate_level1(content, entry.data)) refuse();
    // Where the next local header will start. A first entry with a 5-byte name and 100 deflated
    // bytes ends at 30 + 5 + 100 = 135.
    const uint64_t entry_end = next_offset_ + kLocalHeaderSize + name.size() + entry.data.size();
    if (entry.data.size() >= kMax32 || entry_end >= kMax32) refuse();
    // The checksum covers the uncompressed content, as the format requires, not the deflated data.
    entry.crc = static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(content.data()),
                                            static_cast<uInt>(content.size())));
    entry.raw_size = static_cast<uint32_t>(content.size());
    entry.offset = static_cast<uint32_t>(next_offset_);
    next_offset_ = entry_end;
    entries_.push_back(std::move(entry));
}

void ZipWriter::write(const std::string& path) const {
    uint32_t dos_time = 0, dos_date = 0;
    dos_time_date(dos_time, dos_date);

    // Central directory and end record, built and checked before the file.
    std::string central;
    for (const auto& e : entries_) {
        const uint32_t flags = is_ascii(e.name) ? 0 : 0x0800;  // UTF-8 names
        put32(central, 0x02014b50);
        put16(central, (3 << 8) | 20);  // made by: Unix, zip 2.0
        put16(central, 20);
        put16(central, flags);
        put16(central, 8);  // deflate
        put16(central, dos_time);
        put16(central, dos_date);
        put32(central, e.crc);
        put32(central, static_cast<uint32_t>(e.data.size()));
        put32(central, e.raw_size);
        put16(central, static_cast<uint32_t>(e.name.size()));
        // No extra field, no comment, disk 0 and no internal attributes.
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0100644u << 16);  // regular file, rw-r--r--
        put32(central, e.offset);
        central += e.name;
    }
    // Bounding the whole file also keeps the directory's size and offset within their 32-bit
    // fields below.
    if (next_offset_ + central.size() + kEndRecordSize >= kMax32)
        throw std::runtime_error("Failed to finalize zip archive: " + path);
    std::string end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, static_cast<uint32_t>(entries_.size()));
    put16(end, static_cast<uint32_t>(entries_.size()));
    put32(end, static_cast<uint32_t>(central.size()));
    put32(end, static_cast<uint32_t>(next_offset_));
    put16(end, 0);

    std::error_code ec;
    const std::filesystem::path target(path);
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    std::string temp_path;
    // A failure to create the parent folders is reported in the same way as a failure to open the
    // file.
    const int fd = ec ? -1 : open_temporary(path, temp_path);
    if (fd < 0) throw std::runtime_error("Failed to create zip archive: " + path);

    bool ok = true;
    std::string header;
    for (const auto& e : entries_) {
        // The fixed part must come to kLocalHeaderSize (30) bytes and agree with the central
        // record, or the offsets computed in add() would point to the wrong places.
        header.clear();
        put32(header, 0x04034b50);
        put16(header, 20);
        put16(header, is_ascii(e.name) ? 0 : 0x0800);
        put16(header, 8);
        put16(header, dos_time);
        put16(header, dos_date);
        put32(header, e.crc);
        put32(header, static_cast<uint32_t>(e.data.size()));
        put32(header, e.raw_size);
        put16(header, static_cast<uint32_t>(e.name.size()));
        put16(header, 0);
        header += e.name;
        // Once a write fails, ok short-circuits the remaining ones.
        ok = ok && write_all(fd, header) && write_all(fd, e.data);
    }
    ok = ok && write_all(fd, central) && write_all(fd, end);
    // close stands first so that it runs even after a failed write; it can also report a write
    // error that surfaced late.
    ok = (::close(fd) == 0) && ok;
    // The rename comes only after a successful close. Both names are in one folder, so it replaces
    // the target in a single step.
    if (ok) ok = std::rename(temp_path.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(temp_path.c_str());
        throw std::runtime_error("Failed to finalize zip archive: " + path);
    }
}

void zip_add_entry(ZipWriter& archive, const ZipEntry& entry) { archive.add(entry.first, entry.second); }

void write_zip_archive(const std::string& path, const ZipEntryList& entries) {
    ZipWriter archive;
    for (const auto& entry : entries) zip_add_entry(archive, entry);
    archive.write(path);
}

}  // namespace mivo
