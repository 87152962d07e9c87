/*
 * Defines fixed texts as inline constexpr pointers, so that the sources including them share one
 * wording and one definition of each.
 */
#pragma once
// Texts of the power-flow log entries and errors that several places use.

namespace mivo::pf_messages {

// The wording rules out NaN and infinity as well as zero and negative values.
inline constexpr const char* kBadTolerance = "tolerance must be a finite number above 0";

// Device field of the Newton-type methods' entries.
inline constexpr const char* kNewtonRaphson = "Newton-Raphson";
// These names carry no "'s", unlike the messages below, which write it into their own text.
inline constexpr const char* kLevenbergMarquardt = "Levenberg-Marquardt";
inline constexpr const char* kPowellDogLeg = "Powell's dog leg";

// A square Jacobian has as many equations as unknowns, which a linear solve for a single step
// needs.
inline constexpr const char* kJacobianNotSquare = "Jacobian not square, check the controls!";
inline constexpr const char* kJacobianResidualSizes = "Jacobian and residuals have different sizes!";

// Each text names a different stage, so an entry shows how far the method came.
inline constexpr const char* kNrInitialNotFinite = "Newton-Raphson's initial residual is not finite";
inline constexpr const char* kNrSystemNotFinite = "Newton-Raphson's linear system is not finite";
inline constexpr const char* kNrSingular = "Newton-Raphson's Jacobian is singular";
inline constexpr const char* kNrUpdateNotFinite = "Newton-Raphson's update is not finite";

inline constexpr const char* kLmSingular = "Levenberg-Marquardt's Jacobian is singular";
inline constexpr const char* kLmSystemNotFinite = "Levenberg-Marquardt's linear system is not finite";

inline constexpr const char* kPdlSingular = "Powell's dog leg's Jacobian is singular";
inline constexpr const char* kPdlSystemNotFinite = "Powell's dog leg's linear system is not finite";
inline constexpr const char* kPdlUnhandledRho = "Powell: Unhandled rho value";

}  // namespace mivo::pf_messages
