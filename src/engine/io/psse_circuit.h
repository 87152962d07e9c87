/*
 * Holds the records of one case and, through a chain of classes for revisions 29 to 36, selects
 * the section readers that fill it. parse_raw_text splits a file into named sections; a revision
 * class takes them in parse, and the free functions work on the shared lists through a PSSeCircuit
 * reference. Later classes replace only the protected hooks they override and inherit the rest.
 * normalized_raw_revision yields 29 to 36, so each result has its class. The two logging functions
 * come after the readers, because reading is what records number problems on the lines.
 */
#pragma once
// A parsed PSS/E RAW case: the case identification fields and one list of
// records per kind, in file order, with the case's own log. The revision
// classes choose the readers that differ between format revisions.

#include <deque>
#include <string>
#include <vector>

#include "engine/io/psse_raw_text.h"
#include "engine/io/psse_records.h"
#include "utils/logger.h"

namespace mivo {

// Has no virtual functions, not even a destructor: delete a revision object through PSSeCircuit29
// or its own type, not through a pointer to this base.
class PSSeCircuit {
public:
    int IC = 0;
    // The shared field reader leaves a number target as it was when its field is empty or past the
    // line's end, so "0,,33" read into IC, SBASE and REV keeps 100 here.
    double SBASE = 100.0;
    double REV = 33.0;
    double XFRRAT = 0.0;
    double NXFRAT = 0.0;
    double BASFRQ = 50.0;

    // Appending to a deque keeps references to earlier records valid, which a vector would not;
    // iterators are still invalidated.
    std::deque<PSSeArea> areas;
    std::deque<PSSeZone> zones;
    std::deque<PSSeOwner> owners;
    std::deque<PSSeBus> buses;
    std::deque<PSSeLoad> loads;
    std::deque<PSSeFixedShunt> fixed_shunts;
    std::deque<PSSeGenerator> generators;
    std::deque<PSSeBranch> branches;
    std::deque<PSSeTransformer> transformers;
    std::deque<PSSeFactsDevice> facts_devices;
    std::deque<PSSeInductionMachine> induction_machines;
    std::deque<PSSeArea> area_interchanges;
    std::deque<PSSeInterAreaTransfer> inter_area_transfers;
    std::deque<PSSeSubstation> substations;
    std::deque<PSSeSwitchedShunt> switched_shunts;
    std::deque<PSSeSwitchingDevice> switching_devices;
    std::deque<PSSeTwoTerminalDcLine> two_terminal_dc_lines;
    std::deque<PSSeVscDcLine> vsc_dc_lines;
    std::deque<PSSeImpedanceCorrection> impedance_corrections;
    std::deque<std::string> multi_section_lines;
    std::deque<std::vector<std::string>> gne_devices;
    Logger logger;

    // Drops the fraction, so 34.9 gives 34. REV must be finite and within int range, since the
    // cast is undefined otherwise.
    int revision() const { return static_cast<int>(REV); }
};

namespace psse::versioned {

class PSSeCircuit29 : public PSSeCircuit {
public:
    virtual ~PSSeCircuit29() = default;
    virtual void parse(const RawSections& sections);
    virtual int version() const { return 29; }

protected:
    // Serves 29 to 33; PSSeCircuit34 replaces it for itself and its descendants.
    virtual void parse_substations(const RawSections& sections);
    // Serves 29 to 34; PSSeCircuit35 replaces it from there on.
    virtual void parse_impedance_corrections(const RawSections& sections);
    virtual void parse_vsc_dc_lines(const RawSections& sections);
};

class PSSeCircuit30 : public PSSeCircuit29 {
public:
    int version() const override { return 30; }
};

// From 31 on, section_order has a fixed shunt section and puts switched shunts after the facts
// devices; 29 and 30 share the earlier order.
class PSSeCircuit31 : public PSSeCircuit30 {
public:
    int version() const override { return 31; }
};

class PSSeCircuit32 : public PSSeCircuit31 {
public:
    int version() const override { return 32; }
};

// Also the class number for unsupported low revisions: normalized_raw_revision turns 28 or less
// into 33.
class PSSeCircuit33 : public PSSeCircuit32 {
public:
    int version() const override { return 33; }
};

// Section order changes here too: system-wide data comes first, and switching device and
// substation sections are added. 35 and 36 keep that order.
class PSSeCircuit34 : public PSSeCircuit33 {
public:
    int version() const override { return 34; }

protected:
    void parse_substations(const RawSections& sections) override;
};

class PSSeCircuit35 : public PSSeCircuit34 {
public:
    int version() const override { return 35; }

protected:
    void parse_impedance_corrections(const RawSections& sections) override;
};

// Revisions of 37 and above are normalized to 36.
class PSSeCircuit36 : public PSSeCircuit35 {
public:
    int version() const override { return 36; }
};

}  // namespace psse::versioned

// Section readers: each appends the records of its sections to the case.
// After them, one warning per section of lines that no reader reads (its
// name, line count and first line), then one per number field that was not
// a decimal number, each in the order of the file's lines.
void log_sections_not_read(PSSeCircuit& c, const RawSections& sections);
// Call it after the record readers: assign_views adds a problem to the line as it reads, for
// example "12abc" stored as 12. Empty fields add none, and out-of-range numbers throw instead.
void log_number_problems(PSSeCircuit& c, const RawSections& sections);
// The class revision is passed in because a PSSeCircuit reference cannot reach version().
void read_case_identification(PSSeCircuit& c, const RawSections& sections, int class_revision);
void parse_bus_section(PSSeCircuit& c, const RawSections& sections);
void parse_area_section(PSSeCircuit& c, const RawSections& sections);
void parse_inter_area_transfer_section(PSSeCircuit& c, const RawSections& sections);
void parse_area_interchange_section(PSSeCircuit& c, const RawSections& sections);
void parse_zone_section(PSSeCircuit& c, const RawSections& sections);
void parse_owner_section(PSSeCircuit& c, const RawSections& sections);
void parse_load_section(PSSeCircuit& c, const RawSections& sections);
void parse_fixed_shunt_section(PSSeCircuit& c, const RawSections& sections);
void parse_switched_shunt_section(PSSeCircuit& c, const RawSections& sections);
void parse_substation_section(PSSeCircuit& c, const RawSections& sections);
// For revisions 34 to 36 parse_raw_text keeps bare "0" lines in the substation section, as they
// close its blocks; only a "0" whose comment begins a different section ends it.
void parse_substation_section_v34(PSSeCircuit& c, const RawSections& sections);
void parse_generator_section(PSSeCircuit& c, const RawSections& sections);
void parse_induction_machine_section(PSSeCircuit& c, const RawSections& sections);
void parse_branch_section(PSSeCircuit& c, const RawSections& sections);
void parse_transformer_section(PSSeCircuit& c, const RawSections& sections);
void parse_impedance_correction_section(PSSeCircuit& c, const RawSections& sections);
void parse_impedance_correction_section_v35(PSSeCircuit& c, const RawSections& sections);
void parse_two_terminal_dc_section(PSSeCircuit& c, const RawSections& sections);
void parse_vsc_dc_section(PSSeCircuit& c, const RawSections& sections);
void parse_vsc_dc_section_v32(PSSeCircuit& c, const RawSections& sections);
void parse_facts_section(PSSeCircuit& c, const RawSections& sections);
void parse_switching_device_section(PSSeCircuit& c, const RawSections& sections);
void parse_multi_section_line_section(PSSeCircuit& c, const RawSections& sections);
void parse_gne_section(PSSeCircuit& c, const RawSections& sections);

// Record readers.
void read_bus_record(PSSeBus& r, const RawLine& line, int revision);
void read_load_record(PSSeLoad& r, const RawLine& line);
void read_fixed_shunt_record(PSSeFixedShunt& r, const RawLine& line);
void read_switched_shunt_record(PSSeSwitchedShunt& r, const RawLine& line, int revision);
void read_generator_record(PSSeGenerator& r, const RawLine& line, int revision);
void read_branch_record(PSSeBranch& r, const RawLine& line, int revision);
// Consumes four lines where the three-winding reader consumes five; choosing the wrong one shifts
// the start of the records that follow.
PSSeTransformer read_two_winding_transformer_record(const RawLine& line1, const RawLine& line2,
                                                    const RawLine& line3, const RawLine& line4,
                                                    int revision);
PSSeTransformer read_three_winding_transformer_record(const RawLine& line1, const RawLine& line2,
                                                      const RawLine& line3, const RawLine& line4,
                                                      const RawLine& line5, int revision);
PSSeVscDcLine read_vsc_dc_record_v32(const RawLine& line1, const RawLine& line2, const RawLine& line3,
                                     int revision);
PSSeTwoTerminalDcLine read_two_terminal_dc_record(const RawLine& line1, const RawLine& line2,
                                                  const RawLine& line3);
PSSeFactsDevice read_facts_record(const RawLine& line);
PSSeSwitchingDevice read_switching_device_record(const RawLine& line, int revision);
PSSeSubstation read_substation_record(const RawLine& line, int revision);

}  // namespace mivo
