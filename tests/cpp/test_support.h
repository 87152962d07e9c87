#pragma once
// Small helpers shared by the C++ tests.

#include <exception>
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

}  // namespace mivo::testing_support
