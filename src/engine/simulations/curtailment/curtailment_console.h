#pragma once
// One console line of the curtailment study: the pieces written with the
// stream's default number format in the classic locale, ended by a line
// feed, and flushed to standard output as one write.

#include <locale>
#include <sstream>
#include <utility>

#include "utils/console.h"

namespace mivo {

template <typename... Parts>
void console_line(Parts&&... parts) {
    std::ostringstream os;
    os.imbue(std::locale::classic());
    (os << ... << std::forward<Parts>(parts));
    os << '\n';
    write_stdout(os.str());
}

}  // namespace mivo
