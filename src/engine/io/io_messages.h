#pragma once
// Texts of the messages and errors of the file readers.

namespace mivo::io_messages {

// Reader choice by file ending.
inline constexpr const char* kUnrecognizedFormat = "Unrecognized file format :( ->";
inline constexpr const char* kModelArchiveNotBuilt = "Model archive reader is not built yet";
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
