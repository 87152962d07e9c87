/*
 * Wraps a libzip archive handle. Both open functions return a reader whether or not they succeed;
 * on success they list the entries once, and lookups then work on that list rather than on the
 * archive. Extraction finds a name's position, maps it to the archive index, checks the entry's
 * record before any data is opened, then inflates in chunks and compares length and CRC with the
 * record. The handle belongs to one reader at a time and is given up on a move.
 */
#include "utils/zip_reader.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

namespace mivo {

namespace {

std::string libzip_text(zip_error_t* error) {
    const char* text = zip_error_strerror(error);
    return text ? std::string(text) : std::string("unknown error");
}

std::string libzip_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text is copied out before zip_error_fini, which may release the string that libzip
    // returned.
    std::string text = libzip_text(&error);
    zip_error_fini(&error);
    return text;
}

// The methods a zip may name and this reader does not inflate.
std::string method_text(int32_t method) {
    constexpr int32_t kZstd = 93;  // not named by every libzip
    const char* name = method == ZIP_CM_BZIP2 ? "bzip2"
                       : method == ZIP_CM_LZMA ? "lzma"
                       : method == kZstd       ? "zstd"
                       : method == ZIP_CM_XZ   ? "xz"
                                               : nullptr;
    std::string text = "compression method " + std::to_string(method);
    if (name) text += std::string(" (") + name + ")";
    return text + " not supported (only stored and deflated entries are read)";
}

}  // namespace

ZipReader ZipReader::open_file(const std::string& path) {
    ZipReader reader;
    // libzip takes an empty file for an empty archive; it holds no zip.
    std::error_code size_error;
    const auto size = std::filesystem::file_size(path, size_error);
    if (size_error) {
        reader.open_error_ = size_error.message();
        return reader;
    }
    if (size == 0) {
        reader.open_error_ = "the file is empty";
        return reader;
    }
    // Kept for extract_into, which uses it as the upper bound of any entry's compressed size.
    reader.archive_size_ = size;
    int error = 0;
    reader.archive_ = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (reader.archive_)
        reader.list_entries();
    else
        reader.open_error_ = libzip_text(error);
    return reader;
}

ZipReader ZipReader::open_memory(std::string_view data) {
    ZipReader reader;
    if (data.empty()) {
        reader.open_error_ = "the file is empty";
        return reader;
    }
    // libzip reads straight from this copy and does not own it (the 0 passed below), so memory_
    // has to live as long as archive_.
    reader.memory_.assign(data.data(), data.size());
    reader.archive_size_ = data.size();
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(reader.memory_.data(), reader.memory_.size(), 0, &error);
    if (source) {
        reader.archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
        // zip_open_from_source takes over the source only when it succeeds; after a failure it
        // still has to be freed here.
        if (!reader.archive_) zip_source_free(source);
    }
    if (!reader.archive_) reader.open_error_ = libzip_text(&error);
    zip_error_fini(&error);
    if (reader.archive_) reader.list_entries();
    return reader;
}

// The source's handle becomes null, so its destructor discards nothing and the archive is released
// once.
ZipReader::ZipReader(ZipReader&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)),
      open_error_(std::move(other.open_error_)),
      memory_(std::move(other.memory_)),
      archive_size_(other.archive_size_),
      names_(std::move(other.names_)),
      indices_(std::move(other.indices_)),
      skipped_(std::move(other.skipped_)) {}

ZipReader& ZipReader::operator=(ZipReader&& other) noexcept {
    if (this != &other) {
        // The old archive goes first: without this its handle would leak, and it may still read
        // from the memory_ that is replaced below.
        close();
        archive_ = std::exchange(other.archive_, nullptr);
        open_error_ = std::move(other.open_error_);
        memory_ = std::move(other.memory_);
        archive_size_ = other.archive_size_;
        names_ = std::move(other.names_);
        indices_ = std::move(other.indices_);
        skipped_ = std::move(other.skipped_);
    }
    return *this;
}

ZipReader::~ZipReader() { close(); }

void ZipReader::close() {
    // zip_discard releases the archive without writing anything back; the null set afterwards
    // makes a second close() do nothing.
    if (archive_) zip_discard(archive_);
    archive_ = nullptr;
}

// Fills names_ and indices_ in step, so names_[k] is the name of archive entry indices_[k]. The
// two numberings part once an entry is skipped: with entry 1 of three unlisted, indices_ is {0, 2}
// and skipped_ is {1}.
void ZipReader::list_entries() {
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        // Raw bytes, no encoding conversion.
        const size_t length = name ? std::strlen(name) : 0;
        if (!name || length > kMaxNameLength) {
            skipped_.push_back(static_cast<uint64_t>(i));
            continue;
        }
        names_.emplace_back(name, length);
        indices_.push_back(static_cast<uint64_t>(i));
    }
}

// Linear search in archive order. The result is a position in names_, which is not the archive
// index when entries were skipped; extract_into translates it through indices_.
std::optional<size_t> ZipReader::find(std::string_view name) const {
    const auto it = std::find(names_.begin(), names_.end(), name);
    if (it == names_.end()) return std::nullopt;
    return static_cast<size_t>(it - names_.begin());
}

std::optional<std::string> ZipReader::duplicated_name() const {
    // The views point into names_, so only they are sorted and the archive order stays intact for
    // the loop below.
    std::vector<std::string_view> sorted(names_.begin(), names_.end());
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) return std::nullopt;
    // The first in archive order of the names listed twice.
    for (const auto& name : names_) {
        // A range longer than one means the name repeats. For the names b, a, a, b this returns b,
        // although a comes first in the sorted list.
        const auto [first, last] = std::equal_range(sorted.begin(), sorted.end(), std::string_view(name));
        if (last - first > 1) return name;
    }
    return std::nullopt;
}

std::optional<std::string> ZipReader::extract(std::string_view name) const {
    std::string content;
    if (!extract_into(name, content)) return std::nullopt;
    return content;
}

// Each refusal returns through fail, which stores the cause if the caller asked for it. The one
// exception is the inflation limit, which throws and leaves reason untouched.
bool ZipReader::extract_into(std::string_view name, std::string& content, std::string* reason) const {
    content.clear();
    const auto fail = [&](std::string text) {
        if (reason) *reason = std::move(text);
        return false;
    };
    if (!archive_) return fail("the archive is not open");
    const auto position = find(name);
    if (!position) return fail("no such entry");
    const zip_uint64_t index = indices_[*position];

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, index, 0, &st) != 0) return fail(libzip_text(zip_get_error(archive_)));
    const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    // libzip flags which fields of the record it could fill in; the checks below would otherwise
    // judge values that were not set.
    if ((st.valid & needed) != needed) return fail("the entry's record lacks its size, checksum or method");
    if (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE) return fail(method_text(st.comp_method));
    if (st.encryption_method != ZIP_EM_NONE) return fail("encrypted entries are not read");
    if (st.size > kMaxEntrySize)
        return fail("declared size " + std::to_string(st.size) + " bytes, above the " +
                    std::to_string(kMaxEntrySize) + " bytes read");
    // The compressed size, bounded by the archive's own (a forged one cannot raise it).
    const uint64_t compressed = std::min<uint64_t>((st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0, archive_size_);
    // Both limits must be passed. 300 MiB from 1 MiB is refused, being above the 256 MiB floor and
    // above 200 MiB; 300 MiB from 2 MiB is accepted, as the ratio allows 400 MiB. An unknown
    // compressed size counts as 0, so anything above the floor is refused. The earlier cap on the
    // bounded st.size does not bound the product, which depends on the archive size.
    if (st.size > kInflationFloor && st.size > kMaxInflation * compressed)
        throw std::invalid_argument("Zip entry " + std::string(name) + " would inflate to " + std::to_string(st.size) +
                                    " bytes from " + std::to_string(compressed) +
                                    " compressed bytes, beyond what a model file reaches: refused");

    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (!file) return fail(libzip_text(zip_get_error(archive_)));
    uLong crc = crc32(0L, Z_NULL, 0);
    char chunk[65536];
    std::string failure;
    // Errors leave the loop by break rather than by return, so that the file is closed on every
    // path that reaches its end.
    for (;;) {
        const zip_int64_t got = zip_fread(file, chunk, sizeof(chunk));
        if (got < 0) {
            // The error text is taken while the file is open, since the error object belongs to
            // it.
            failure = libzip_text(zip_file_get_error(file));
            break;
        }
        if (got == 0) break;
        // Checked before appending, so content does not grow past the declared size even if the
        // stream goes on.
        if (content.size() + static_cast<size_t>(got) > st.size) {
            failure = "the data is longer than the declared " + std::to_string(st.size) + " bytes";
            break;
        }
        content.append(chunk, static_cast<size_t>(got));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk), static_cast<uInt>(got));
    }
    zip_fclose(file);
    if (!failure.empty()) return fail(std::move(failure));
    // The loop only caught data that was too long; this catches a stream that ended early.
    if (content.size() != st.size)
        return fail("the data ends after " + std::to_string(content.size()) + " of the declared " +
                    std::to_string(st.size) + " bytes");
    if (crc != st.crc) return fail("CRC error");
    return true;
}

}  // namespace mivo
