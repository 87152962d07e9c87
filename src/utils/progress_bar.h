#pragma once
// Console progress bar that workers advance after each finished item.

#include <cstdint>
#include <mutex>
#include <string>

namespace mivo {

class ProgressBar {
public:
    ProgressBar(uint64_t total, std::string label, bool silent = false);

    // Counts one item, then draws when the line differs from the one drawn
    // last (many items per percent would otherwise redraw the same line).
    void tick();
    // Draws without counting.
    void redraw();

    uint64_t count() const;

    // The line drawn for a count: "\r%3d%% [<dots><blanks>] <label>".
    std::string line(uint64_t count) const;

private:
    void draw_locked();

    uint64_t total_;
    uint64_t count_ = 0;
    int width_ = 50;
    std::string fill_ = std::string(50, '.');
    std::string label_;
    std::string drawn_;  // the line drawn last
    bool silent_;
    mutable std::mutex mutex_;
};

}  // namespace mivo
