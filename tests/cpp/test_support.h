#pragma once
// Small helpers shared by the C++ tests.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace mivo::testing_support {

// The what() text of the exception that f throws, or "" when it throws none.
template <typename F>
std::string error_text(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// A directory of its own under the system's temporary folder, removed with
// everything in it at the end of the scope: tests running at once (ctest -j,
// or two clones on one machine) never share a file.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "mivo_test_XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot create a directory like " + tmpl);
        path = tmpl;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // Writes `text` to the file `name` in the directory; returns its path.
    std::string write(const std::string& name, const std::string& text) const {
        const auto file = path / name;
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }
};

// Nanoseconds since the epoch of the system clock, the clock that the engine's
// tic() and toc() read. A time they measure is checked against readings taken
// before and after the event, never against a fixed bound, so that a busy
// machine that holds the test up between two calls changes nothing.
inline int64_t system_clock_ns() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

// The seconds of a count of nanoseconds, computed as toc() computes them.
inline double seconds_of(int64_t ns) { return static_cast<double>(ns) / 1e9; }

}  // namespace mivo::testing_support
