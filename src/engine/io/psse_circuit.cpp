/*
 * Fills a PSSeCircuit from the sections of a PSS/E RAW file, which arrive as lines grouped by
 * section name. PSSeCircuit29::parse sets the order: the case identification first, then one step
 * per kind of section, then two reports of what was not read or not numeric. A section step finds
 * its lines, decides how many of them form one record and hands them to a record reader. The
 * reader lists pointers to the record's members in the order the file writes them, so the position
 * in that list is the file format itself. Faults in the line structure end the parse with an
 * exception, while content that is merely skipped is logged as a warning.
 */
#include "engine/io/psse_circuit.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <span>
#include <stdexcept>

#include "engine/io/io_messages.h"
#include "utils/text_reading.h"

namespace mivo {

namespace {

using Fields = std::vector<PsseType>;

using SectionNames = std::span<const char* const>;

// The sections each reader reads: the names that real files announce and the
// older names, in the order the reader takes them.
constexpr const char* kBusSections[] = {"bus"};
constexpr const char* kAreaSections[] = {"area", "area data"};
constexpr const char* kAreaInterchangeSections[] = {"area interchange"};
constexpr const char* kInterAreaTransferSections[] = {"inter-area transfer"};
constexpr const char* kZoneSections[] = {"zone"};
constexpr const char* kOwnerSections[] = {"owner"};
constexpr const char* kLoadSections[] = {"load"};
// With several names, the order here is also the order of the records: a file that holds both
// "shunt" and "fixed shunt" gets the "fixed shunt" records first, wherever the two stand in the
// file.
constexpr const char* kFixedShuntSections[] = {"fixed shunt", "fixed bus shunt", "shunt"};
constexpr const char* kSwitchedShuntSections[] = {"switched shunt"};
constexpr const char* kGeneratorSections[] = {"generator", "unit"};
constexpr const char* kInductionMachineSections[] = {"induction machine"};
constexpr const char* kBranchSections[] = {"branch", "nontransformer branch"};
constexpr const char* kImpedanceCorrectionSections[] = {"impedance correction table", "impedance correction"};
constexpr const char* kTransformerSections[] = {"transformer"};
constexpr const char* kTwoTerminalDcSections[] = {"two-terminal dc line", "2-terminal dc line", "two-terminal dc"};
constexpr const char* kVscDcSections[] = {"vsc dc line", "voltage source converter"};
constexpr const char* kFactsSections[] = {"facts device", "facts control device"};
constexpr const char* kSwitchingDeviceSections[] = {"system switching device"};
constexpr const char* kMultiSectionLineSections[] = {"multi-section line", "multi-section line group",
                                                     "multi-section line grouping"};
constexpr const char* kSubstationSections[] = {"substation"};
constexpr const char* kGneSections[] = {"gne", "gne device"};
// The header lines: the case identification and the two titles.
constexpr const char* kHeaderSections[] = {"info", "comment", "comment2"};

// Every section that some reader reads; any other section of lines is named
// in a warning.
constexpr SectionNames kKnownSections[] = {
    kHeaderSections, kBusSections, kAreaSections, kAreaInterchangeSections, kInterAreaTransferSections,
    kZoneSections, kOwnerSections, kLoadSections, kFixedShuntSections, kSwitchedShuntSections, kGeneratorSections,
    kInductionMachineSections, kBranchSections, kImpedanceCorrectionSections, kTransformerSections,
    kTwoTerminalDcSections, kVscDcSections, kFactsSections, kSwitchingDeviceSections, kMultiSectionLineSections,
    kSubstationSections, kGneSections};

// Gives a null pointer for an absent section and a pointer to an empty deque for one that was
// announced without lines; some callers treat the two differently. The pointer refers into
// sections and holds no copy.
const std::deque<RawLine>* find_section(const RawSections& sections, const char* name) {
    const auto it = sections.find(name);
    return it == sections.end() ? nullptr : &it->second;
}

// `read` on the lines of each named section that the file holds, in order.
template <typename Read>
void for_each_section(const RawSections& sections, SectionNames names, Read read) {
    // The search does not stop at the first name found, so a file with both a current and an older
    // name has the lines of both read.
    for (const char* name : names)
        if (const auto* lines = find_section(sections, name)) read(*lines);
}

// Every line of each named section, in order, as one record of `list`.
template <typename List, typename Read>
void read_each_line(const RawSections& sections, SectionNames names, List& list, Read read) {
    for_each_section(sections, names, [&](const std::deque<RawLine>& lines) {
        // The record is constructed in the list first and then filled through the reference, so
        // members that the revision's layout does not list keep the values they were constructed
        // with.
        for (const auto& line : lines) read(list.emplace_back(), line);
    });
}

// Lists four owner and fraction pairs interleaved, as the records write them: O[0], F[0], O[1],
// F[1] and so on. Listing all owners first would put fractions into owner numbers.
void append_pairs(Fields& f, std::array<int32_t, 4>& o, std::array<double, 4>& frac) {
    for (std::size_t k = 0; k < 4; ++k) {
        f.emplace_back(&o[k]);
        f.emplace_back(&frac[k]);
    }
}

// Lists the members of a full winding line in file order. The result points into w, so w must stay
// where it is until the line has been read.
Fields winding_fields(PSSeWinding& w, int revision) {
    Fields f{&w.WINDV, &w.NOMV, &w.ANG};
    f.reserve(40);  // every field of the record, in one allocation
    // From revision 34 on, the three ratings RATA, RATB and RATC give way to the RATE array, and
    // NODE follows CONT. The nine members added after the branch come last in both layouts.
    if (revision >= 34) {
        for (auto& r : w.RATE) f.emplace_back(&r);
        f.insert(f.end(), {&w.COD, &w.CONT, &w.NODE});
    } else {
        f.insert(f.end(), {&w.RATA, &w.RATB, &w.RATC, &w.COD, &w.CONT});
    }
    f.insert(f.end(), {&w.RMA, &w.RMI, &w.VMA, &w.VMI, &w.NTP, &w.TAB, &w.CR, &w.CX, &w.CNXA});
    return f;
}

// Lists the first line of a transformer record: 12 leading members, 8 of owner pairs, then VECGRP
// and ZCOD, 22 in all. It is the same for two and three windings and takes no revision. The
// pointers refer into t, which must not move before the line is read.
Fields transformer_line1(PSSeTransformer& t) {
    Fields f{&t.I, &t.J, &t.K, &t.CKT, &t.CW, &t.CZ, &t.CM, &t.MAG1, &t.MAG2, &t.NMETR, &t.NAME, &t.STAT};
    f.reserve(40);  // every field of the record, in one allocation
    append_pairs(f, t.O, t.F);
    f.insert(f.end(), {&t.VECGRP, &t.ZCOD});
    return f;
}

// Lists one converter line of a vsc dc line. The layouts differ in NREG alone, which stands
// between REMOT and RMPCT from revision 35 on: 16 members there, 15 before. Without the split,
// RMPCT would take the value of NREG.
Fields vsc_converter_fields(PSSeVscConverter& c, int revision) {
    if (revision >= 35)
        return {&c.IBUS, &c.TYPE,  &c.MODE, &c.DCSET, &c.ACSET, &c.ALOSS, &c.BLOSS, &c.MINLOSS,
                &c.SMAX, &c.IMAX,  &c.PWF,  &c.MAXQ,  &c.MINQ,  &c.REMOT, &c.NREG,  &c.RMPCT};
    return {&c.IBUS, &c.TYPE, &c.MODE, &c.DCSET, &c.ACSET, &c.ALOSS, &c.BLOSS, &c.MINLOSS,
            &c.SMAX, &c.IMAX, &c.PWF,  &c.MAXQ,  &c.MINQ,  &c.REMOT, &c.RMPCT};
}

// A fault of the file's structure, named with the revision whose layout the
// reader assumed.
std::runtime_error structure_error(const std::string& message, int revision) {
    // Returns the exception instead of throwing it, so that each caller writes the throw itself
    // and the end of the path is visible there.
    return std::runtime_error(message + io_messages::kRawReadAsRevision + std::to_string(revision) + ")");
}

}  // namespace

// ---- case identification and the parse order ----

void log_number_problems(PSSeCircuit& c, const RawSections& sections) {
    // One problem with the line and section it belongs to. The pointers refer into sections, which
    // outlives the list.
    struct Noted {
        uint32_t line;
        const std::string* section;
        const RawNumberProblem* problem;
    };
    std::vector<Noted> noted;
    for (const auto& [name, lines] : sections)
        for (const RawLine& line : lines)
            for (const RawNumberProblem& p : line.problems) noted.push_back({line.number, &name, &p});
    // The sections are visited in the order of their container, not of the file; sorting by line
    // number brings the warnings into file order. The sort is stable, so several problems of one
    // line stay in the order in which the line lists them.
    std::stable_sort(noted.begin(), noted.end(), [](const Noted& a, const Noted& b) { return a.line < b.line; });
    for (const Noted& n : noted) {
        char stored[32];
        // std::to_chars writes no terminating zero, so the text is built from the range between
        // stored and the returned end.
        const auto end = std::to_chars(stored, stored + sizeof(stored), n.problem->stored).ptr;
        c.logger.add_warning(io_messages::kRawNotADecimalNumber, raw_line_label(n.line), n.problem->token,
                             std::string(stored, end), *n.section);
    }
}

// Warns once for each section that has lines but whose name is not in kKnownSections. A new
// section reader must have its names added to that table, or its section is reported as not read
// although it was. Sections without lines pass silently.
void log_sections_not_read(PSSeCircuit& c, const RawSections& sections) {
    const auto known = [](const std::string& name) {
        for (const SectionNames names : kKnownSections)
            for (const char* known_name : names)
                if (name == known_name) return true;
        return false;
    };
    std::vector<const RawSections::value_type*> unread;
    for (const auto& section : sections)
        if (!section.second.empty() && !known(section.first)) unread.push_back(&section);
    // Orders the warnings by the first line of each section, so they follow the file. Calling
    // front() needs a line to be there, which the selection above ensures by leaving out empty
    // sections.
    std::stable_sort(unread.begin(), unread.end(), [](const auto* a, const auto* b) {
        return a->second.front().number < b->second.front().number;
    });
    for (const auto* section : unread)
        c.logger.add_warning(io_messages::kRawSectionNotRead, section->first, std::to_string(section->second.size()),
                             "", "", raw_line_label(section->second.front().number));
}

// Reads the first header line into the case data. A missing header section and an empty one both
// throw, since no base power would be known.
void read_case_identification(PSSeCircuit& c, const RawSections& sections, int class_revision) {
    const auto* info = find_section(sections, kHeaderSections[0]);
    if (!info || info->empty()) throw std::runtime_error(io_messages::kRawNoCaseId);
    Fields f{&c.IC, &c.SBASE, &c.REV};
    // The three members after REV are listed from revision 31 on.
    if (class_revision >= 31) f.insert(f.end(), {&c.XFRRAT, &c.NXFRAT, &c.BASFRQ});
    read_raw_record(info->front(), f);
    // The revision of the reading class replaces the one just read from the file, so that REV
    // names the layout by which the case is read.
    c.REV = class_revision;
    // Every per-unit value of the case is on this base.
    if (!(c.SBASE > 0.0)) {
        // The condition is written as a negated comparison so that NaN is refused too: NaN > 0.0
        // is false, whereas a test for SBASE <= 0.0 would let it through.
        char text[32];
        const auto end = std::to_chars(text, text + sizeof(text), c.SBASE).ptr;
        throw std::invalid_argument(io_messages::kRawBaseNotPositive + std::string(text, end));
    }
}

namespace psse::versioned {

// Runs the steps in a fixed order, starting with the case identification, so that a file without a
// usable base power fails before its other sections are read. The three steps called as members
// are those for which a later revision's class has its own definition; the free functions take the
// circuit and choose their layout, where it varies, by revision. An exception from a step leaves
// the sections already read in the circuit and skips both reports at the end.
void PSSeCircuit29::parse(const RawSections& sections) {
    read_case_identification(*this, sections, version());
    parse_bus_section(*this, sections);
    parse_area_section(*this, sections);
    parse_inter_area_transfer_section(*this, sections);
    parse_area_interchange_section(*this, sections);
    parse_zone_section(*this, sections);
    parse_owner_section(*this, sections);
    parse_load_section(*this, sections);
    parse_fixed_shunt_section(*this, sections);
    parse_switched_shunt_section(*this, sections);
    parse_substations(sections);
    parse_generator_section(*this, sections);
    parse_induction_machine_section(*this, sections);
    parse_branch_section(*this, sections);
    parse_transformer_section(*this, sections);
    parse_impedance_corrections(sections);
    parse_two_terminal_dc_section(*this, sections);
    parse_vsc_dc_lines(sections);
    parse_facts_section(*this, sections);
    parse_switching_device_section(*this, sections);
    parse_multi_section_line_section(*this, sections);
    parse_gne_section(*this, sections);
    log_sections_not_read(*this, sections);
    log_number_problems(*this, sections);
}

// For revisions without substation data: the function called here accepts an absent or empty
// section and throws on one with lines.
void PSSeCircuit29::parse_substations(const RawSections& sections) { parse_substation_section(*this, sections); }
// Reads one table per line; PSSeCircuit35 has its own definition, because its tables run over
// several lines.
void PSSeCircuit29::parse_impedance_corrections(const RawSections& sections) {
    parse_impedance_correction_section(*this, sections);
}
void PSSeCircuit29::parse_vsc_dc_lines(const RawSections& sections) {
    // A vsc dc line is three lines in every revision that has it.
    parse_vsc_dc_section_v32(*this, sections);
}
// From this class on, the substation section is read, together with the nested blocks that follow
// each substation.
void PSSeCircuit34::parse_substations(const RawSections& sections) { parse_substation_section_v34(*this, sections); }
void PSSeCircuit35::parse_impedance_corrections(const RawSections& sections) {
    parse_impedance_correction_section_v35(*this, sections);
}

}  // namespace psse::versioned

// ---- buses and groupings ----

void read_bus_record(PSSeBus& r, const RawLine& line, int revision) {
    // Up to revision 30, GL and BL stand between IDE and AREA, and OWNER comes last. Later layouts
    // move the two to the end, put OWNER ahead of VM and VA and add four voltage limits. Reading
    // with the wrong layout would shift values into other members, for example GL into AREA.
    if (revision <= 30)
        read_raw_record(line, {&r.I, &r.NAME, &r.BASKV, &r.IDE, &r.GL, &r.BL, &r.AREA, &r.ZONE, &r.VM, &r.VA,
                               &r.OWNER});
    else
        read_raw_record(line, {&r.I, &r.NAME, &r.BASKV, &r.IDE, &r.AREA, &r.ZONE, &r.OWNER, &r.VM, &r.VA, &r.NVHI,
                               &r.NVLO, &r.EVHI, &r.EVLO, &r.GL, &r.BL});
}

void parse_bus_section(PSSeCircuit& c, const RawSections& sections) {
    const auto* lines = find_section(sections, kBusSections[0]);
    // The bus section is the one section whose absence ends the parse; an empty one passes and
    // gives no buses.
    if (!lines) throw std::runtime_error(io_messages::kRawNoBuses);
    // Declared outside the loop so that its storage is reused from line to line.
    std::vector<std::string_view> tokens;
    const int rev = c.revision();
    for (const auto& line : *lines) {
        // A bus record has more than one field.
        split_raw_views(line.text, tokens);
        // The test comes before emplace_back, so a line with fewer than two fields adds no bus at
        // all. A line holding just "0" is such a case.
        if (tokens.size() < 2) continue;
        read_bus_record(c.buses.emplace_back(), line, rev);
    }
}

void parse_area_section(PSSeCircuit& c, const RawSections& sections) {
    read_each_line(sections, kAreaSections, c.areas, [](PSSeArea& r, const RawLine& line) {
        read_raw_record(line, {&r.I, &r.ISW, &r.PDES, &r.PTOL, &r.ARNAME});
    });
}

// Uses the same record type and member order as the area section but keeps the records in a list
// of their own, so the two sources stay apart.
void parse_area_interchange_section(PSSeCircuit& c, const RawSections& sections) {
    read_each_line(sections, kAreaInterchangeSections, c.area_interchanges, [](PSSeArea& r, const RawLine& line) {
        read_raw_record(line, {&r.I, &r.ISW, &r.PDES, &r.PTOL, &r.ARNAME});
    });
}

void parse_inter_area_transfer_section(PSSeCircuit& c, const RawSections& sections) {
    read_each_line(sections, kInterAreaTransferSections, c.inter_area_transfers,
                   [](PSSeInterAreaTransfer& r, const RawLine& line) {
                       read_raw_record(line, {&r.ARFROM, &r.ARTO, &r.TRID, &r.PTRAN});
                   });
}

void parse_zone_section(PSSeCircuit& c, const RawSections& sections) {
    read_each_line(sections, kZoneSections, c.zones,
                   [](PSSeZone& r, const RawLine& line) { read_raw_record(line, {&r.I, &r.ZONAME}); });
}

void parse_owner_section(PSSeCircuit& c, const RawSections& sections) {
    read_each_line(sections, kOwnerSections, c.owners,
                   [](PSSeOwner& r, const RawLine& line) { read_raw_record(line, {&r.I, &r.OWNAME}); });
}

// ---- loads and shunts ----

void read_load_record(PSSeLoad& r, const RawLine& line) {
    // One order serves all revisions, so this reader takes no revision.
    read_raw_record(line, {&r.I, &r.ID, &r.STATUS, &r.AREA, &r.ZONE, &r.PL, &r.QL, &r.IP, &r.IQ, &r.YP, &r.YQ,
                           &r.OWNER, &r.SCALE, &r.INTRPT, &r.DGENP, &r.DGENQ, &r.DGENM, &r.LOADTYPE});
}

void read_fixed_shunt_record(PSSeFixedShunt& r, const RawLine& line) {
    read_raw_record(line, {&r.I, &r.ID, &r.STATUS, &r.GL, &r.BL});
}

// Builds the member list in three parts: a head that varies by revision, eight blocks of steps,
// and for revision 34 a closing NREG. RMPCT is absent from revision 29, ADJM and STAT appear from
// 32 on, and ID and an NREG within the head from 35 on.
void read_switched_shunt_record(PSSeSwitchedShunt& r, const RawLine& line, int revision) {
    Fields f;
    if (revision == 29)
        f = {&r.I, &r.MODSW, &r.VSWHI, &r.VSWLO, &r.SWREM, &r.RMIDNT, &r.BINIT};
    else if (revision <= 31)
        f = {&r.I, &r.MODSW, &r.VSWHI, &r.VSWLO, &r.SWREM, &r.RMPCT, &r.RMIDNT, &r.BINIT};
    else if (revision <= 34)
        f = {&r.I, &r.MODSW, &r.ADJM, &r.STAT, &r.VSWHI, &r.VSWLO, &r.SWREM, &r.RMPCT, &r.RMIDNT, &r.BINIT};
    else
        f = {&r.I,    &r.ID,   &r.MODSW, &r.ADJM,   &r.STAT,  &r.VSWHI,
             &r.VSWLO, &r.SWREM, &r.NREG, &r.RMPCT, &r.RMIDNT, &r.BINIT};
    // NAME stands between BINIT and the first block, so it must be added before the loop.
    if (revision == 36) f.emplace_back(&r.NAME);
    for (std::size_t k = 0; k < 8; ++k) {
        // A block is N and B up to revision 34, and S, N and B from 35 on. For revision 35 that
        // makes 12 + 8 * 3 = 36 members; for revision 34 it is 10 + 8 * 2 + 1 = 27.
        if (revision >= 35) f.emplace_back(&r.S[k]);
        f.emplace_back(&r.N[k]);
        f.emplace_back(&r.B[k]);
    }
    // In revision 34, NREG follows the last block, while from 35 on it is already part of the
    // head. Adding it in both places would list the member twice.
    if (revision == 34) f.emplace_back(&r.NREG);
    read_raw_record(line, f);
}

void parse_load_section(PSSeCircuit& c, const RawSections& sections) {
    read_each_line(sections, kLoadSections, c.loads, read_load_record);
}

void parse_fixed_shunt_section(PSSeCircuit& c, const RawSections& sections) {
    read_each_line(sections, kFixedShuntSections, c.fixed_shunts, read_fixed_shunt_record);
}

void parse_switched_shunt_section(PSSeCircuit& c, const RawSections& sections) {
    const int rev = c.revision();
    read_each_line(sections, kSwitchedShuntSections, c.switched_shunts,
                   [rev](PSSeSwitchedShunt& r, const RawLine& line) { read_switched_shunt_record(r, line, rev); });
}

// ---- generators and induction machines ----

void read_generator_record(PSSeGenerator& r, const RawLine& line, int revision) {
    Fields f{&r.I, &r.ID, &r.PG, &r.QG, &r.QT, &r.QB, &r.VS, &r.IREG};
    // NREG follows IREG directly, so it has to be added here, ahead of MBASE; the layout has 29
    // members with it and 28 without.
    if (revision >= 35) f.emplace_back(&r.NREG);
    f.insert(f.end(), {&r.MBASE, &r.ZR, &r.ZX, &r.RT, &r.XT, &r.GTAP, &r.STAT, &r.RMPCT, &r.PT, &r.PB});
    append_pairs(f, r.O, r.F);
    f.insert(f.end(), {&r.WMOD, &r.WPF});
    read_raw_record(line, f);
}

void parse_generator_section(PSSeCircuit& c, const RawSections& sections) {
    const int rev = c.revision();
    read_each_line(sections, kGeneratorSections, c.generators,
                   [rev](PSSeGenerator& r, const RawLine& line) { read_generator_record(r, line, rev); });
}

// A machine takes three lines when its first line has exactly 12 fields, and one line otherwise.
// The number of fields on each first line therefore decides where the next machine starts.
void parse_induction_machine_section(PSSeCircuit& c, const RawSections& sections) {
    const auto* lines = find_section(sections, kInductionMachineSections[0]);
    if (!lines) return;
    std::vector<std::string_view> tokens;
    const std::size_t n = lines->size();
    for (std::size_t p = 0; p < n;) {
        auto& r = c.induction_machines.emplace_back();
        // These 12 members are the complete first line, which is why the token count is compared
        // with 12 below. The list serves both forms.
        const Fields first{&r.I,     &r.ID,    &r.STAT,  &r.SCODE, &r.DCODE, &r.AREA,
                           &r.ZONE,  &r.OWNER, &r.TCODE, &r.BCODE, &r.MBASE, &r.RATEKV};
        split_raw_views((*lines)[p].text, tokens);
        if (tokens.size() == 12) {
            if (p + 2 >= n) {
                c.induction_machines.pop_back();
                throw structure_error(io_messages::kRawInductionIncomplete, c.revision());
            }
            assign_raw_views(tokens, first, &(*lines)[p]);
            read_raw_record((*lines)[p + 1],
                            {&r.PCODE, &r.PSET, &r.H,  &r.A,   &r.B,  &r.D,   &r.E,   &r.RA,  &r.XA,  &r.XM,  &r.R1,
                             &r.X1,    &r.R2,   &r.X2, &r.X3,  &r.E1, &r.SE1, &r.E2,  &r.SE2, &r.IA1, &r.IA2});
            read_raw_record((*lines)[p + 2], {&r.XAMULT});
            p += 3;
        } else {
            // The short form: its fields go to the leading members in order, and the members of
            // the second and third lines keep their constructed values.
            assign_raw_views(tokens, first, &(*lines)[p]);
            p += 1;
        }
    }
}

// ---- branches and impedance correction tables ----

void read_branch_record(PSSeBranch& r, const RawLine& line, int revision) {
    Fields f{&r.I, &r.J, &r.CKT, &r.R, &r.X, &r.B};
    f.reserve(40);  // every field of the record, in one allocation
    // From revision 34 on, NAME precedes the ratings and the RATE array replaces the three single
    // ones. From GI onwards the order is the same in both layouts.
    if (revision >= 34) {
        f.emplace_back(&r.NAME);
        for (auto& rate : r.RATE) f.emplace_back(&rate);
    } else {
        f.insert(f.end(), {&r.RATEA, &r.RATEB, &r.RATEC});
    }
    f.insert(f.end(), {&r.GI, &r.BI, &r.GJ, &r.BJ, &r.ST, &r.MET, &r.LEN});
    append_pairs(f, r.O, r.F);
    read_raw_record(line, f);
    r.line = line.number;
    // A negative bus number names the bus and marks that end as the metered one.
    constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
    // Must follow the reading of the record, because it overrides the MET value given there. A J
    // of -152 becomes 152 with MET = 2; if both numbers are negative, the second statement decides
    // and MET is 2. The lowest int32_t is left as it is, since its negation does not fit the type
    // and would be undefined behaviour.
    if (r.I < 0 && r.I != lowest) r.I = -r.I, r.MET = 1;
    if (r.J < 0 && r.J != lowest) r.J = -r.J, r.MET = 2;
}

void parse_branch_section(PSSeCircuit& c, const RawSections& sections) {
    const int rev = c.revision();
    read_each_line(sections, kBranchSections, c.branches,
                   [rev](PSSeBranch& r, const RawLine& line) { read_branch_record(r, line, rev); });
}

void parse_impedance_correction_section(PSSeCircuit& c, const RawSections& sections) {
    read_each_line(sections, kImpedanceCorrectionSections, c.impedance_corrections,
                   [](PSSeImpedanceCorrection& r, const RawLine& line) {
                       // The bus-independent table number comes first, then 11 points of T and F:
                       // 23 members on a single line.
                       Fields f{&r.I};
                       for (std::size_t k = 0; k < 11; ++k) {
                           f.emplace_back(&r.T[k]);
                           f.emplace_back(&r.F[k]);
                       }
                       read_raw_record(line, f);
                   });
}

void parse_impedance_correction_section_v35(PSSeCircuit& c, const RawSections& sections) {
    // A table runs over several lines of points T, Re F, Im F and ends with a
    // line whose last three values are 0.
    const auto ends_table = [](const std::vector<std::string_view>& tokens) {
        // Fewer than three fields cannot hold a closing point; the test also keeps the subtraction
        // below from wrapping around to a huge index.
        if (tokens.size() < 3) return false;
        for (std::size_t k = tokens.size() - 3; k < tokens.size(); ++k) {
            // A field that does not parse as a number counts as not zero, so such a line does not
            // end the table.
            const auto v = parse_double_exact(clean_raw_field(tokens[k]));
            if (!v || *v != 0.0) return false;
        }
        return true;
    };
    // Collects the fields of successive lines until the closing line and then assigns them as one
    // record. The collection is local to one call, so a table cannot continue from one named
    // section into the next.
    const auto read_table = [&](const std::deque<RawLine>& lines) {
        std::vector<std::string_view> tokens;
        // Holds views into the text of the lines, not copies, which works because the lines
        // outlive the call.
        std::vector<std::string_view> gathered;
        std::size_t first = 0;  // the table's first line
        for (std::size_t p = 0; p < lines.size(); ++p) {
            if (gathered.empty()) first = p;
            split_raw_views(lines[p].text, tokens);
            gathered.insert(gathered.end(), tokens.begin(), tokens.end());
            if (!ends_table(tokens)) {
                // The last line of the section did not close its table, so the end of the table is
                // unknown and the file is refused.
                if (p + 1 == lines.size()) throw structure_error(io_messages::kRawImpedanceTermination, c.revision());
                continue;
            }
            auto& r = c.impedance_corrections.emplace_back();
            Fields f{&r.I};
            // A point has three values here, giving 1 + 11 * 3 = 34 members. The closing zeros are
            // among the gathered fields: a table of two points yields 1 + 6 + 3 = 10 fields, and
            // the zeros land in the third point.
            for (std::size_t k = 0; k < 11; ++k) f.insert(f.end(), {&r.T[k], &r.F[k], &r.FI[k]});
            assign_raw_views(gathered, f, &lines[first]);
            gathered.clear();
        }
    };
    for_each_section(sections, kImpedanceCorrectionSections, read_table);
}

// ---- transformers ----

PSSeTransformer read_two_winding_transformer_record(const RawLine& line1, const RawLine& line2,
                                                    const RawLine& line3, const RawLine& line4,
                                                    int revision) {
    // Four lines make the record. The third describes winding 1 in full, while the fourth gives
    // just WINDV and NOMV of winding 2; the rest of w[1] and all of w[2] keep their constructed
    // values.
    PSSeTransformer t;
    t.windings = 2;
    t.line = line1.number;
    read_raw_record(line1, transformer_line1(t));
    read_raw_record(line2, {&t.R1_2, &t.X1_2, &t.SBASE1_2});
    read_raw_record(line3, winding_fields(t.w[0], revision));
    read_raw_record(line4, {&t.w[1].WINDV, &t.w[1].NOMV});
    return t;
}

PSSeTransformer read_three_winding_transformer_record(const RawLine& line1, const RawLine& line2,
                                                      const RawLine& line3, const RawLine& line4,
                                                      const RawLine& line5, int revision) {
    // Five lines make the record: the second holds the data of all three winding pairs and the
    // star point, and each of the last three describes one winding in full.
    PSSeTransformer t;
    t.windings = 3;
    t.line = line1.number;
    read_raw_record(line1, transformer_line1(t));
    read_raw_record(line2, {&t.R1_2, &t.X1_2, &t.SBASE1_2, &t.R2_3, &t.X2_3, &t.SBASE2_3, &t.R3_1, &t.X3_1,
                            &t.SBASE3_1, &t.VMSTAR, &t.ANSTAR});
    read_raw_record(line3, winding_fields(t.w[0], revision));
    read_raw_record(line4, winding_fields(t.w[1], revision));
    read_raw_record(line5, winding_fields(t.w[2], revision));
    return t;
}

// Walks over records of different lengths. The third field of a first line, K, tells whether the
// record has a third winding and thus where the next record begins.
void parse_transformer_section(PSSeCircuit& c, const RawSections& sections) {
    const auto* lines = find_section(sections, kTransformerSections[0]);
    if (!lines) return;
    const int rev = c.revision();
    const std::size_t n = lines->size();
    std::vector<std::string_view> tokens;
    for (std::size_t i = 0; i < n;) {
        split_raw_views((*lines)[i].text, tokens);
        // Stays 0 when the line has fewer than three fields, so such a record counts as one of two
        // windings.
        int32_t k = 0;
        if (tokens.size() >= 3) assign_raw_views({tokens[2]}, {&k});
        const std::size_t need = k != 0 ? 5 : 4;
        if (i + need > n) throw structure_error(io_messages::kRawTransformerIncomplete, rev);
        const auto& l = *lines;
        if (k != 0)
            c.transformers.push_back(read_three_winding_transformer_record(l[i], l[i + 1], l[i + 2], l[i + 3], l[i + 4],
                                                                          rev));
        else
            c.transformers.push_back(read_two_winding_transformer_record(l[i], l[i + 1], l[i + 2], l[i + 3], rev));
        i += need;
    }
}

// ---- dc lines and FACTS devices ----

PSSeTwoTerminalDcLine read_two_terminal_dc_record(const RawLine& line1, const RawLine& line2,
                                                  const RawLine& line3) {
    // The second and third lines have the same 17-member layout, once for the members ending in R
    // and once for those ending in I.
    PSSeTwoTerminalDcLine r;
    r.line = line1.number;
    read_raw_record(line1, {&r.NAME, &r.MDC, &r.RDC, &r.SETVL, &r.VSCHD, &r.VCMOD, &r.RCOMP, &r.DELTI, &r.METER,
                            &r.DCVMIN, &r.CCCITMX, &r.CCCACC});
    read_raw_record(line2, {&r.IPR, &r.NBR, &r.ANMXR, &r.ANMNR, &r.RCR, &r.XCR, &r.EBASR, &r.TRR, &r.TAPR, &r.TMXR,
                            &r.TMNR, &r.STPR, &r.ICR, &r.IFR, &r.ITR, &r.IDR, &r.XCAPR});
    read_raw_record(line3, {&r.IPI, &r.NBI, &r.ANMXI, &r.ANMNI, &r.RCI, &r.XCI, &r.EBASI, &r.TRI, &r.TAPI, &r.TMXI,
                            &r.TMNI, &r.STPI, &r.ICI, &r.IFI, &r.ITI, &r.IDI, &r.XCAPI});
    return r;
}

void parse_two_terminal_dc_section(PSSeCircuit& c, const RawSections& sections) {
    for_each_section(sections, kTwoTerminalDcSections, [&](const std::deque<RawLine>& lines) {
        // The count is checked per named section before its first record is read: 7 lines throw at
        // once and do not give two lines of equipment and a remainder. It also keeps i + 2 within
        // the deque.
        if (lines.size() % 3 != 0)
            throw structure_error(io_messages::kRawTwoTerminalRows + std::to_string(lines.size()), c.revision());
        for (std::size_t i = 0; i < lines.size(); i += 3)
            c.two_terminal_dc_lines.push_back(read_two_terminal_dc_record(lines[i], lines[i + 1], lines[i + 2]));
    });
}

PSSeVscDcLine read_vsc_dc_record_v32(const RawLine& line1, const RawLine& line2, const RawLine& line3,
                                     int revision) {
    PSSeVscDcLine r;
    r.line = line1.number;
    // The first line is common to all revisions; the revision matters for the two converter lines
    // alone.
    Fields f{&r.NAME, &r.MDC, &r.RDC};
    append_pairs(f, r.O, r.F);
    read_raw_record(line1, f);
    read_raw_record(line2, vsc_converter_fields(r.converter1, revision));
    read_raw_record(line3, vsc_converter_fields(r.converter2, revision));
    return r;
}

void parse_vsc_dc_section(PSSeCircuit& c, const RawSections& sections) { parse_vsc_dc_section_v32(c, sections); }

void parse_vsc_dc_section_v32(PSSeCircuit& c, const RawSections& sections) {
    const int rev = c.revision();
    for_each_section(sections, kVscDcSections, [&](const std::deque<RawLine>& lines) {
        // The same rule as for two-terminal lines: a section whose line count is not a multiple of
        // 3 is refused as a whole, before any of its records is stored.
        if (lines.size() % 3 != 0) throw structure_error(io_messages::kRawVscRows + std::to_string(lines.size()), rev);
        for (std::size_t i = 0; i < lines.size(); i += 3)
            c.vsc_dc_lines.push_back(read_vsc_dc_record_v32(lines[i], lines[i + 1], lines[i + 2], rev));
    });
}

PSSeFactsDevice read_facts_record(const RawLine& line) {
    PSSeFactsDevice r;
    r.line = line.number;
    read_raw_record(line, {&r.NAME, &r.I,    &r.J,    &r.MODE, &r.PDES,  &r.QDES, &r.VSET,
                           &r.SHMX, &r.TRMX, &r.VTMN, &r.VTMX, &r.VSMX,  &r.IMX,  &r.LINX,
                           &r.RMPCT, &r.OWNER, &r.SET1, &r.SET2, &r.VSREF, &r.REMOT, &r.MNAME});
    return r;
}

void parse_facts_section(PSSeCircuit& c, const RawSections& sections) {
    for_each_section(sections, kFactsSections, [&](const std::deque<RawLine>& lines) {
        for (const auto& line : lines) c.facts_devices.push_back(read_facts_record(line));
    });
}

// ---- switching devices, multi-section lines, substations, GNE ----

PSSeSwitchingDevice read_switching_device_record(const RawLine& line, int revision) {
    // The check sits in the record reader, so an older file with an empty section of this name
    // passes and the first actual line throws.
    if (revision < 34) throw structure_error(io_messages::kRawSwitchingVersion, revision);
    PSSeSwitchingDevice r;
    std::vector<std::string_view> tokens;
    split_raw_views(line.text, tokens);
    // Two layouts are told apart by the number of fields. Exactly 11 means the short one, with
    // NAME and STYPE ahead of the states, X after them and three ratings; METERED is not part of
    // it. Another count is read in the long layout, with X fourth, the whole RATE array next and
    // NAME last.
    if (tokens.size() == 11) {
        assign_raw_views(tokens, {&r.I, &r.J, &r.CKT, &r.NAME, &r.STYPE, &r.STAT, &r.NSTAT, &r.X, &r.RATE[0],
                                  &r.RATE[1], &r.RATE[2]},
                         &line);
    } else {
        Fields f{&r.I, &r.J, &r.CKT, &r.X};
        for (auto& rate : r.RATE) f.emplace_back(&rate);
        f.insert(f.end(), {&r.STAT, &r.NSTAT, &r.METERED, &r.STYPE, &r.NAME});
        assign_raw_views(tokens, f, &line);
    }
    return r;
}

void parse_switching_device_section(PSSeCircuit& c, const RawSections& sections) {
    const auto* lines = find_section(sections, kSwitchingDeviceSections[0]);
    if (!lines) return;
    const int rev = c.revision();
    for (const auto& line : *lines) c.switching_devices.push_back(read_switching_device_record(line, rev));
}

void parse_multi_section_line_section(PSSeCircuit& c, const RawSections& sections) {
    for_each_section(sections, kMultiSectionLineSections, [&](const std::deque<RawLine>& lines) {
        // The lines are kept as they are, without being split into members; several named sections
        // are appended one after another.
        c.multi_section_lines.insert(c.multi_section_lines.end(), lines.begin(), lines.end());
    });
}

PSSeSubstation read_substation_record(const RawLine& line, int revision) {
    if (revision < 34) throw structure_error(io_messages::kRawSubstationVersion, revision);
    PSSeSubstation r;
    read_raw_record(line, {&r.IS, &r.NAME, &r.LATI, &r.LONG, &r.SRG});
    return r;
}

void parse_substation_section(PSSeCircuit& c, const RawSections& sections) {
    const auto* lines = find_section(sections, kSubstationSections[0]);
    if (!lines || lines->empty()) return;
    throw structure_error(io_messages::kRawSubstationVersion, c.revision());
}

// Stores the first line of each substation and passes over the three blocks below it. For a
// substation line, two node lines and four zero records, the first three zero records close the
// blocks and the fourth ends the section. Lines that run out inside a block end the walk without
// an error.
void parse_substation_section_v34(PSSeCircuit& c, const RawSections& sections) {
    const auto* lines = find_section(sections, kSubstationSections[0]);
    if (!lines) return;
    const auto& l = *lines;
    const std::size_t n = l.size();
    std::size_t i = 0;
    bool skipped = false;
    bool stop = false;
    while (i < n && !stop) {
        if (l[i].empty()) {
            ++i;
            continue;
        }
        // A zero record where a substation would start closes the whole section; lines after it
        // are not looked at.
        if (is_zero_record(l[i].text)) break;
        c.substations.push_back(read_substation_record(l[i], c.revision()));
        ++i;
        // Node, switching device and terminal blocks, each closed by a zero record.
        for (int block = 0; block < 3 && !stop; ++block) {
            if (i >= n) {
                stop = true;
                break;
            }
            // Blocks are not read, just counted off by their closing records. An empty block
            // consists of its zero record alone and does not set skipped, so a file with empty
            // blocks gives no warning.
            while (i < n && !is_zero_record(l[i].text)) {
                ++i;
                skipped = true;
            }
            if (i >= n) stop = true;
            else ++i;
        }
    }
    // Logged once for the whole section, however many lines were passed over.
    if (skipped) c.logger.add_warning(io_messages::kRawSubstationSkipped);
}

void parse_gne_section(PSSeCircuit& c, const RawSections& sections) {
    bool found = false;
    for_each_section(sections, kGneSections, [&](const std::deque<RawLine>& lines) {
        found = true;
        // Keeps the raw lines in groups of five without interpreting them. The end is capped at
        // the section's size, so 12 lines give groups of 5, 5 and 2.
        for (std::size_t i = 0; i < lines.size(); i += 5) {
            const std::size_t end = std::min(lines.size(), i + 5);
            c.gne_devices.emplace_back(lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(end));
        }
    });
    // One warning is logged when a section of this kind is present, even if it has no lines.
    if (found) c.logger.add_warning(io_messages::kRawGneNotConverted);
}

}  // namespace mivo
