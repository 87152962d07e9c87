/*
 * Turns a RAW file into a grid: the header line picks the revision, the revision picks the case
 * class, the case parses the sections and the conversion builds the grid. Messages gather in the
 * case's own logger and are appended to the caller's on return and on exception alike. A missing
 * file or header gives nullopt, while a failed parse or conversion leaves as an exception.
 */
#include "engine/io/psse_reader.h"

#include <filesystem>
#include <memory>

#include "engine/io/io_messages.h"
#include "engine/io/psse_circuit.h"
#include "engine/io/psse_raw_text.h"
#include "engine/io/psse_to_grid.h"

namespace mivo {

namespace {

using namespace psse::versioned;

// The switch has no case for 33: it shares the default with unlisted numbers. The caller therefore
// passes the normalised revision; a raw 40 would get the layout of 33 here, not that of 36.
std::unique_ptr<PSSeCircuit29> make_case(int revision) {
    switch (revision) {
        case 29: return std::make_unique<PSSeCircuit29>();
        case 30: return std::make_unique<PSSeCircuit30>();
        case 31: return std::make_unique<PSSeCircuit31>();
        case 32: return std::make_unique<PSSeCircuit32>();
        case 34: return std::make_unique<PSSeCircuit34>();
        case 35: return std::make_unique<PSSeCircuit35>();
        case 36: return std::make_unique<PSSeCircuit36>();
        default: return std::make_unique<PSSeCircuit33>();
    }
}

std::string last_path_component(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// `sections` must hold "info" with at least one line: at() throws when the key is missing, and
// front() needs a non-empty list. Both run before the try block, so nothing is logged for them.
MultiCircuit read_psse_sections(const RawSections& sections, const std::string& name, Logger* logger) {
    const std::string& info = sections.at("info").front();
    const RawRevision revision = read_raw_revision(info);
    const int requested = revision.requested;
    auto psse_case = make_case(normalized_raw_revision(info));
    // The layout of every record follows the revision: say where it came from
    // when the header has no REV field.
    if (revision.source == RawRevision::Source::HeaderText)
        psse_case->logger.add_info(io_messages::kRawRevisionFromHeaderText, "", std::to_string(requested));
    else if (revision.source == RawRevision::Source::IgnoredHeaderText)
        psse_case->logger.add_warning(io_messages::kRawRevisionTextIgnored, "", revision.header_text,
                                      std::to_string(requested));
    else if (revision.source == RawRevision::Source::Default)
        psse_case->logger.add_warning(io_messages::kRawRevisionNotGiven, "", "", std::to_string(requested));
    try {
        psse_case->parse(sections);
        // `requested` is the number before normalising, so a header that asks for 28 is compared
        // as 28, not as 33.
        if (psse_case->version() != requested)
            psse_case->logger.add_warning(io_messages::kRawVersionNormalized, "", std::to_string(requested),
                                          std::to_string(psse_case->version()));
        MultiCircuit grid = psse_to_multicircuit(*psse_case, 1, name);
        if (logger) logger->append_logger(psse_case->logger);
        return grid;
    } catch (...) {
        // The entries logged so far explain the failure.
        if (logger) logger->append_logger(psse_case->logger);
        throw;
    }
}

std::optional<MultiCircuit> read_psse_raw(const std::string& file_name, Logger* logger) {
    std::error_code ec;
    // A check that itself fails sets `ec` and is not taken as a missing file; the read goes on to
    // the header test below.
    if (!std::filesystem::exists(file_name, ec) && !ec) {
        if (logger) logger->add_error(io_messages::kFileNotFoundEntry, file_name);
        return std::nullopt;
    }
    const RawSections sections = parse_raw_sections(file_name);
    // An empty or unreadable file has no header line to read the revision from.
    if (!sections.count("info")) {
        if (logger) logger->add_error(io_messages::kRawNoCaseId, file_name);
        return std::nullopt;
    }
    return read_psse_sections(sections, last_path_component(file_name), logger);
}

}  // namespace mivo
