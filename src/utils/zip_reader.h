#pragma once
// Reading zip archives (libzip): the entry names in central-directory order,
// byte for byte, and whole entries extracted into memory with their CRC-32
// and length checked.
//
// Only stored and deflated entries without encryption are extracted. An
// entry larger than kMaxEntrySize (declared or inflated) is refused, and the
// buffer grows with the data actually read, so a forged size in the archive
// cannot make the reader allocate. An entry that would inflate beyond both
// kMaxInflation times its compressed size and kInflationFloor bytes (no
// model file does; a zip bomb does) is refused with std::invalid_argument.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace mivo {

class ZipReader {
public:
    // Largest entry that is extracted (2 GiB).
    static constexpr uint64_t kMaxEntrySize = uint64_t{1} << 31;
    // Inflation refused: above this ratio of the compressed size and above
    // this size at once.
    static constexpr uint64_t kMaxInflation = 200;
    static constexpr uint64_t kInflationFloor = uint64_t{256} << 20;
    // Longest entry name that is listed; longer ones are reported and skipped.
    static constexpr size_t kMaxNameLength = 511;

    // An archive that could not be opened gives is_open() false, and
    // open_error() says why.
    static ZipReader open_file(const std::string& path);
    // The archive held in memory (copied, so `data` need not outlive it).
    static ZipReader open_memory(std::string_view data);

    ZipReader(ZipReader&& other) noexcept;
    ZipReader& operator=(ZipReader&& other) noexcept;
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;
    ~ZipReader();

    bool is_open() const { return archive_ != nullptr; }
    const std::string& open_error() const { return open_error_; }

    // The listed entry names, in archive order.
    const std::vector<std::string>& names() const { return names_; }
    // Indices whose names could not be listed (unreadable or too long).
    const std::vector<uint64_t>& skipped_indices() const { return skipped_; }

    // The first listed name that is listed again, or nothing.
    std::optional<std::string> duplicated_name() const;

    // Position of the first listed entry of that exact name.
    std::optional<size_t> find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name).has_value(); }

    // The whole uncompressed content of the first entry of that name, or
    // nothing when it is absent, of an unsupported method, encrypted, too
    // large, damaged, or fails its CRC or length check. An entry inflating
    // beyond the ratio above throws std::invalid_argument naming it.
    std::optional<std::string> extract(std::string_view name) const;
    // The same into `out`, whose memory is reused; false (and `out`
    // unspecified) where extract gives nothing, with the cause in `reason`
    // when one is given.
    bool extract_into(std::string_view name, std::string& out, std::string* reason = nullptr) const;

private:
    ZipReader() = default;
    void list_entries();
    void close();

    zip* archive_ = nullptr;
    std::string open_error_;
    std::string memory_;  // the bytes of an archive opened from memory
    uint64_t archive_size_ = 0;  // bytes of the whole archive
    std::vector<std::string> names_;
    std::vector<uint64_t> indices_;  // archive index of each listed name
    std::vector<uint64_t> skipped_;
};

}  // namespace mivo
