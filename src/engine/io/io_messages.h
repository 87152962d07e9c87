#pragma once
// Texts of the messages and errors of the file readers.

namespace mivo::io_messages {

// Reader choice by file ending.
inline constexpr const char* kUnrecognizedFormat = "Unrecognized file format :( ->";
// PSS/E RAW reader.
inline constexpr const char* kPsseTypeAlternative = "Unrecognized PsseType alternative:(";
inline constexpr const char* kRawNoBuses = "No buses in the .raw file! :(";
inline constexpr const char* kRawNoCaseId = "No case identification data in the .raw file";
inline constexpr const char* kRawInductionIncomplete = "Raw induction machine data is incomplete";
inline constexpr const char* kRawImpedanceTermination = "Impedance correction table termination not found";
inline constexpr const char* kRawTransformerIncomplete = "Raw transformer data is incomplete";
inline constexpr const char* kRawTwoTerminalRows =
    "Raw files must contain exactly 3 rows per two-terminal dc line object, the file contains ";
inline constexpr const char* kRawVscRows = "Raw files must contain exactly 3 rows per vsc dc line object, the file contains ";
inline constexpr const char* kRawSwitchingVersion = "Unsupported PSSE system switching device version";
inline constexpr const char* kRawSubstationVersion = "Unsupported PSSE substation version";
inline constexpr const char* kRawSubstationSkipped = "PSSE 34+ substation node/switch/terminal records were skipped";
inline constexpr const char* kRawGneNotConverted = "GNE data is parsed but not converted";
// A section of the file that no reader reads: its name is the entry's device.
inline constexpr const char* kRawSectionNotRead = "Section not read";
inline constexpr const char* kRawVersionNormalized = "PSSE version normalized to supported range";
// A header without a REV field: the revision its text names (the entry's
// value), or the default when it names none (the expected value).
inline constexpr const char* kRawRevisionFromHeaderText = "PSSE revision read from the header text";
inline constexpr const char* kRawRevisionNotGiven = "PSSE revision not given in the header";
// A header text that names a revision outside 29 to 36, or no number: what it
// names (the entry's value) is ignored for the default (the expected value).
inline constexpr const char* kRawRevisionTextIgnored =
    "PSSE revision in the header text not supported, the default used";
// Closes the text of an error of the file's structure, which the layout of
// its revision decides: the revision that the reader read it as.
inline constexpr const char* kRawReadAsRevision = " (read as revision ";
inline constexpr const char* kRawLoadBusMissing = "Load bus is missing! ";
inline constexpr const char* kRawGeneratorBusMissing = "Generator bus is missing! ";
inline constexpr const char* kRawShuntBusMissing = "Shunt bus is missing! ";
inline constexpr const char* kRawSwitchedShuntBusMissing = "Switched shunt bus is missing! ";
inline constexpr const char* kRawInvalidTransformer = "Invalid transformer ";
inline constexpr const char* kRawInvalidBranch = "Invalid branch ";
inline constexpr const char* kRawInvalidUpfc = "Invalid upfc ";
inline constexpr const char* kRawInvalidSwitch = "Invalid switch ";
inline constexpr const char* kRawSwitchBusMissing = "Switch bus is missing! ";
inline constexpr const char* kRawVscNoPowerControl = "VSC dc line without a power-controlling converter";
inline constexpr const char* kRawTransformerNotFinite = "Transformer value not finite, default used";
inline constexpr const char* kRawBaseNotPositive = "The case's base power SBASE must be above 0, the file gives ";
inline constexpr const char* kRawNotADecimalNumber = "Number field is not a decimal number";
inline constexpr const char* kRawNumberOutOfRange = "Number out of the range of a double in a RAW record: ";
inline constexpr const char* kRawIntegerOutOfRange = "Number out of the range of a 32-bit integer in a RAW record: ";
inline constexpr const char* kRawRecordBusMissing = "Record names a bus that no bus record defines";
inline constexpr const char* kRawTransformerRatioNotPositive = "Transformer winding ratio not positive, 1 used";

// MATPOWER parse.
inline constexpr const char* kMatpowerUnableToOpen = "Unable to open MATPOWER file";
// A case without one of the tables every case holds (an empty table is one);
// the path is the entry's device.
inline constexpr const char* kMatpowerNoBusData = "No bus data";
inline constexpr const char* kMatpowerNoGeneratorData = "No generator data";
inline constexpr const char* kMatpowerNoBranchData = "No branch data";
inline constexpr const char* kMatpowerBaseNotPositive = "MATPOWER baseMVA must be a finite number above 0, the file gives ";
inline constexpr const char* kInvalidCostRow = "Invalid generator cost row";
inline constexpr const char* kPiecewiseCosts = "Piecewise linear generator costs are not converted to quadratic form";
inline constexpr const char* kUnsupportedCurveModel = "Unsupported curve model";
inline constexpr const char* kNoCurvePoints = "No curve points declared";
inline constexpr const char* kCostsTruncated = "Polynomial generator costs above second order are truncated";
inline constexpr const char* kConvertedOhms = "Converted Ohms to p.u.";
inline constexpr const char* kConvertedKw = "Converted kW to MW";
// An assignment to an mpc table that the reader does not use (the table is
// the entry's device), and a statement of the script that would change the
// case and is not run (the statement is the entry's value).
inline constexpr const char* kMatpowerTableNotRead = "MATPOWER table not read";
inline constexpr const char* kMatpowerStatementNotRun = "MATPOWER statement not run";
// The script returns before its end: what follows is not read (the line of
// the return is the entry's value).
inline constexpr const char* kMatpowerAfterReturn = "MATPOWER statements after return not run";

// MATPOWER conversion.
inline constexpr const char* kGeneratorBusMissing = "Generator bus is missing";
inline constexpr const char* kBranchBusMissing = "Branch bus is missing";
inline constexpr const char* kConverterBusMissing = "Converter bus is missing";
inline constexpr const char* kDcBranchBusMissing = "DC branch bus is missing";
inline constexpr const char* kBranchAsLine = "Branch as line";
inline constexpr const char* kBranchAsTransformer = "Branch as 2w transformer";
inline constexpr const char* kBranchAsConverter = "Branch as converter";
inline constexpr const char* kConvertedToDcLine = "Converted to DC line";
inline constexpr const char* kDcBranchAsLine = "DC branch as line";
inline constexpr const char* kDcBranchAsTransformer = "DC branch as 2w transformer";
inline constexpr const char* kDcLineBusMissing = "DC line bus is missing";
inline constexpr const char* kDcLineAsHvdc = "DC line as HVDC link";
inline constexpr const char* kDcLineLossNotModelled = "DC line losses not modelled at this set point";
// A branch from a bus to itself adds to its bus the admittance it amounts to
// (the branch name is the entry's device).
inline constexpr const char* kBranchToItselfAsShunt = "Branch from a bus to itself as shunt";

}  // namespace mivo::io_messages

namespace mivo::io_messages {

// Model archive.
inline constexpr const char* kFileNotFound = "File not found! ";
// The log entry of a missing model archive or RAW file (the path is its device).
inline constexpr const char* kFileNotFoundEntry = "File not found";
inline constexpr const char* kFailedToOpenZip = "Failed to open ZIP file: ";
inline constexpr const char* kFailedToGetName = "Failed to get name of file at index ";
inline constexpr const char* kFailedToExtract = "Failed to extract file from ZIP: ";
// The log entries of an archive that is not read (the reason is the entry's
// value): one that cannot be opened (its path is the device), an entry that
// cannot be extracted, parsed or is not of its form (the entry is the device),
// an entry name or JSON member name given twice.
inline constexpr const char* kFailedToOpenZipEntry = "Failed to open ZIP file";
inline constexpr const char* kFailedToExtractEntry = "Failed to extract file from ZIP";
inline constexpr const char* kEntryNotJson = "Failed to parse JSON entry";
inline constexpr const char* kEntryForm = "JSON entry of the wrong form";
inline constexpr const char* kDuplicateZipEntry = "ZIP entry given twice";
inline constexpr const char* kDuplicateJsonKey = "JSON member given twice";
// An entry name that could not be listed (its index is the entry's value).
inline constexpr const char* kNameNotListed = "ZIP entry name not read, entry skipped";
inline constexpr const char* kOldVersion =
    "Only Quenlo models formatted from 5 and up are supported :/ \nOpen the file in Quenlo 5.x.x and save it for the "
    "ultimate conversion greatness.\n";
// The log entry of the version gate (the version text is its value).
inline constexpr const char* kOldVersionEntry = "Only Quenlo models formatted from 5 and up are supported";
inline constexpr const char* kMultiverseEntry = "multiverse/metadata.json";
inline constexpr const char* kMultiverseParse = "Failed to parse multiverse metadata";
inline constexpr const char* kMultiverseStructure = "Invalid multiverse metadata structure";
inline constexpr const char* kMultiverseRootIdtag = "Missing root circuit idtag in multiverse metadata";
inline constexpr const char* kMultiverseManyRoots = "Multiple multiverse roots found, using the first one";
inline constexpr const char* kMultiverseNoRoot = "No root node found in multiverse metadata";
inline constexpr const char* kMultiverseDetected = "Multiverse archive detected, loading root node only";
// An archive whose model directory (the entry's value) holds no ".model"
// entry: nothing in it is a model (the path is the entry's device).
inline constexpr const char* kNoModelEntry = "No model entry in the archive";
inline constexpr const char* kNonIntegerTime = "Array contains non-integer elements";
inline constexpr const char* kModelBaseNotPositive = "The model's base power Sbase must be a finite number above 0, the file gives ";
inline constexpr const char* kDeviceWithoutBus = "Device without a bus, left out of the compiled circuit";

// JSON values and profile records.
inline constexpr const char* kNonStringMember = "Skipping non-string JSON member";
inline constexpr const char* kNotAProfile = "This is not a profile :(";
inline constexpr const char* kStoul = "stoul";
inline constexpr const char* kNotAnArray = "The provided rapidjson::Value is not an array.";
inline constexpr const char* kNotADouble = "Array element is not a double.";
inline constexpr const char* kValuesPastEnd = "Profile values past the number of time steps were dropped";
inline constexpr const char* kPowerFactorZero = "Power factor 0 leaves Q unchanged";
inline constexpr const char* kQProfileSize = "Trying to set Q profile with a different array size!";
inline constexpr const char* kInvalidAssociation = "Skipping invalid association";
inline constexpr const char* kMalformedTechnology = "Skipping malformed technology association";

}  // namespace mivo::io_messages
