/*
 * Passes the view's length to fwrite, so the text needs no terminating null and may contain null
 * bytes.
 */
#include "utils/console.h"

#include <cstdio>

namespace mivo {

void write_stdout(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void write_stderr(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace mivo
