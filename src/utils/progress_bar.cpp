/*
 * Turns a count of finished items into a text bar on stdout. The count and the last drawn line
 * share one mutex, held through the write, so ticks from several threads draw in counting order.
 */
#include "utils/progress_bar.h"

#include <algorithm>
#include <cstdio>

#include "utils/console.h"

namespace mivo {

ProgressBar::ProgressBar(uint64_t total, std::string label, bool silent)
    : total_(total), label_(std::move(label)), silent_(silent) {}

std::string ProgressBar::line(uint64_t count) const {
    // Single precision as the bar has always drawn; a total of 0 or a count
    // past the total is held within [0, 1].
    float x = total_ == 0 ? 1.0f : static_cast<float>(count) / static_cast<float>(total_);
    x = std::clamp(x, 0.0f, 1.0f);
    const int percent = static_cast<int>(100 * x);
    // Truncated like the percentage: 1 of 3 gives 33%, 16 dots and 34 blanks.
    const int filled = static_cast<int>(x * static_cast<float>(width_));
    char head[16];
    const int n = std::snprintf(head, sizeof(head), "\r%3d%% [", percent);
    std::string out(head, static_cast<size_t>(n));
    out.append(fill_, 0, static_cast<size_t>(filled));
    // The clamp above keeps this difference from going negative and wrapping to a huge length.
    out.append(static_cast<size_t>(width_ - filled), ' ');
    out += "] ";
    out += label_;
    return out;
}

// The caller must hold mutex_, which is not recursive.
void ProgressBar::draw_locked() {
    if (silent_) return;
    drawn_ = line(count_);
    write_stdout(drawn_);
}

void ProgressBar::tick() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    // drawn_ starts empty, so the first tick draws even at 0%.
    if (silent_ || line(count_) == drawn_) return;
    draw_locked();
}

void ProgressBar::redraw() {
    std::lock_guard<std::mutex> lock(mutex_);
    draw_locked();
}

uint64_t ProgressBar::count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

}  // namespace mivo
