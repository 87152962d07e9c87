#pragma once
// The cores this process may run on: its CPU affinity, fewer than the
// machine's threads under taskset or a container's CPU set. The benchmarks
// size their parallel runs with it so that a per-worker figure is not
// divided among cores the process cannot use.

#include <sched.h>

#include "utils/parallel.h"

namespace mivo::bench {

// The number of CPUs in the process's affinity mask; the hardware thread
// count when the mask cannot be read.
inline unsigned usable_cores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    return hardware_threads();
}

}  // namespace mivo::bench
