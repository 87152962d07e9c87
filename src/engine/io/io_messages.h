#pragma once
// Texts of the messages and errors of the file readers.

namespace mivo::io_messages {

// Reader choice by file ending.
inline constexpr const char* kUnrecognizedFormat = "Unrecognized file format :( ->";
inline constexpr const char* kRawNotBuilt = "PSS/E RAW reader is not built yet";

// MATPOWER parse.
inline constexpr const char* kMatpowerUnableToOpen = "Unable to open MATPOWER file";
inline constexpr const char* kMatpowerNoBusData = "No bus data";
inline constexpr const char* kInvalidCostRow = "Invalid generator cost row";
inline constexpr const char* kPiecewiseCosts = "Piecewise linear generator costs are not converted to quadratic form";
inline constexpr const char* kUnsupportedCurveModel = "Unsupported curve model";
inline constexpr const char* kNoCurvePoints = "No curve points declared";
inline constexpr const char* kCostsTruncated = "Polynomial generator costs above second order are truncated";
inline constexpr const char* kConvertedOhms = "Converted Ohms to p.u.";
inline constexpr const char* kConvertedKw = "Converted kW to MW";
inline constexpr const char* kOhmsPhrase = "Ohms to p.u.";
inline constexpr const char* kKwPhrase = "kW to MW";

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

}  // namespace mivo::io_messages

namespace mivo::io_messages {

// Model archive.
inline constexpr const char* kFileNotFound = "File not found! ";
inline constexpr const char* kFailedToOpenZip = "Failed to open ZIP file: ";
inline constexpr const char* kFailedToGetName = "Failed to get name of file at index ";
inline constexpr const char* kFailedToExtract = "Failed to extract file from ZIP: ";
inline constexpr const char* kOldVersion =
    "Only Quenlo models formatted from 5 and up are supported :/ \nOpen the file in Quenlo 5.x.x and save it for the "
    "ultimate conversion greatness.\n";
inline constexpr const char* kMultiverseEntry = "multiverse/metadata.json";
inline constexpr const char* kMultiverseParse = "Failed to parse multiverse metadata";
inline constexpr const char* kMultiverseStructure = "Invalid multiverse metadata structure";
inline constexpr const char* kMultiverseRootIdtag = "Missing root circuit idtag in multiverse metadata";
inline constexpr const char* kMultiverseManyRoots = "Multiple multiverse roots found, using the first one";
inline constexpr const char* kMultiverseNoRoot = "No root node found in multiverse metadata";
inline constexpr const char* kMultiverseDetected = "Multiverse archive detected, loading root node only";
inline constexpr const char* kNonIntegerTime = "Array contains non-integer elements";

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
