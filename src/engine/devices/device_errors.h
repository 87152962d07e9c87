#pragma once
// Error texts of the device model that more than one place throws, and the
// checks that throw them.

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace mivo::device_errors {

// A time-step count below zero given to a device constructor.
inline constexpr const char* kNegativeTimeSteps = "The number of time steps must not be negative";

// An association that links no catalogue object (an empty pointer, or a
// link variant holding no alternative at all): it has no key.
inline constexpr const char* kAssociationWithoutObject = "Somehow we got here :(";

// A base power of zero (or not finite) given to a change of base.
inline constexpr const char* kInvalidBasePower = "The base power must be finite and non-zero";

// The profile length for a time-step count given as a signed integer.
inline size_t checked_time_steps(int64_t nt) {
    if (nt < 0) throw std::invalid_argument(kNegativeTimeSteps);
    return static_cast<size_t>(nt);
}

}  // namespace mivo::device_errors
