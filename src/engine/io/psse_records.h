/*
 * Plain value types that hold one record each, with no behaviour of their own. The int32_t, double
 * and std::string members match the target types of the field reader, which stores the fields of a
 * line through pointers to them. One struct serves several revisions, so a member that a revision
 * does not fill keeps its initial value, and code that uses a record must expect that.
 */
#pragma once
// The records of a PSS/E RAW case, as written in the file: numbers in the
// file's units, texts without their quotes.

#include <array>
#include <cstdint>
#include <string>

namespace mivo {

struct PSSeBus {
    int32_t I = 0;
    std::string NAME;
    double BASKV = 0.0;
    int32_t IDE = 0;
    int32_t AREA = 0;
    int32_t ZONE = 0;
    int32_t OWNER = 0;
    double VM = 0.0;
    double VA = 0.0;
    // Both voltage bands start at 0.9 to 1.1, so a record without limits does not end up with a
    // band of zero width at 0.
    double NVHI = 1.1;
    double NVLO = 0.9;
    double EVHI = 1.1;
    double EVLO = 0.9;
    double GL = 0.0;
    double BL = 0.0;
};

// Also the record of the area interchange data.
struct PSSeArea {
    int32_t I = 0;
    int32_t ISW = 0;
    double PDES = 0.0;
    double PTOL = 0.0;
    std::string ARNAME;
};

struct PSSeInterAreaTransfer {
    int32_t ARFROM = 0;
    int32_t ARTO = 0;
    std::string TRID;
    double PTRAN = 0.0;
};

struct PSSeZone {
    int32_t I = 0;
    std::string ZONAME;
};

struct PSSeOwner {
    int32_t I = 0;
    std::string OWNAME;
};

struct PSSeLoad {
    int32_t I = 0;
    // A text, not a number, so identifiers with letters fit and "1" and "01" stay different.
    std::string ID;
    int32_t STATUS = 0;
    int32_t AREA = 0;
    int32_t ZONE = 0;
    // Three pairs of active and reactive load: constant power (PL, QL), constant current (IP, IQ)
    // and constant admittance (YP, YQ).
    double PL = 0.0, QL = 0.0, IP = 0.0, IQ = 0.0, YP = 0.0, YQ = 0.0;
    int32_t OWNER = 0;
    double SCALE = 1.0;
    int32_t INTRPT = 0;
    double DGENP = 0.0, DGENQ = 0.0, DGENM = 0.0;
    std::string LOADTYPE;
};

struct PSSeFixedShunt {
    int32_t I = 0;
    std::string ID;
    int32_t STATUS = 0;
    double GL = 0.0;
    double BL = 0.0;
};

struct PSSeSwitchedShunt {
    int32_t I = 0;
    std::string ID;  // revisions 35 and 36
    int32_t MODSW = 0;
    int32_t ADJM = 0;
    // Starts at 1, unlike the status of loads, fixed shunts and generators, which starts at 0.
    int32_t STAT = 1;
    double VSWHI = 0.0;
    double VSWLO = 0.0;
    int32_t SWREM = 0;
    int32_t NREG = 0;  // revisions 34 to 36
    double RMPCT = 100.0;
    int32_t RMIDNT = 0;
    double BINIT = 0.0;
    std::string NAME;  // revision 36
    std::array<int32_t, 8> S{1, 1, 1, 1, 1, 1, 1, 1};  // block status, revisions 35 and 36
    // N and B go together by index: block k has N[k] steps of B[k] each. With N = {2, 1} and B =
    // {10, 25} the blocks add up to 2 * 10 + 25 = 45. A block left at N = 0 adds nothing.
    std::array<int32_t, 8> N{};
    std::array<double, 8> B{};
};

struct PSSeGenerator {
    int32_t I = 0;
    std::string ID;
    double PG = 0.0, QG = 0.0, QT = 0.0, QB = 0.0;
    double VS = 1.0;
    int32_t IREG = 0;
    int32_t NREG = 0;  // revisions 35 and 36
    double MBASE = 100.0;
    double ZR = 0.0, ZX = 0.0, RT = 0.0, XT = 0.0, GTAP = 0.0;
    int32_t STAT = 0;
    double RMPCT = 0.0, PT = 0.0, PB = 0.0;
    // O[k] is an owner and F[k] the fraction it holds, so the two arrays must be filled and
    // reordered together.
    std::array<int32_t, 4> O{};
    std::array<double, 4> F{};
    int32_t WMOD = 0;
    double WPF = 0.0;
};

struct PSSeInductionMachine {
    int32_t I = 0;
    std::string ID;
    int32_t STAT = 1, SCODE = 1, DCODE = 1, AREA = 0, ZONE = 0, OWNER = 0, TCODE = 1, BCODE = 1;
    double MBASE = 100.0, RATEKV = 0.0;
    int32_t PCODE = 1;
    double PSET = 0.0, H = 0.0, A = 1.0, B = 1.0, D = 1.0, E = 1.0, RA = 1.0, XA = 0.0, XM = 0.0, R1 = 0.0,
           X1 = 0.0, R2 = 999.0, X2 = 999.0, X3 = 0.0, E1 = 1.0, SE1 = 0.0, E2 = 0.0, SE2 = 0.0, IA1 = 0.0,
           IA2 = 0.0, XAMULT = 0.0;
};

struct PSSeBranch {
    // Unsigned like RawLine::number, and so not a possible field target: it has to be set apart
    // from the record's fields. File lines count from 1, which leaves 0 free for unknown.
    uint32_t line = 0;  // the (first) line of the record in the file, 0 when unknown
    int32_t I = 0;
    int32_t J = 0;
    std::string CKT;
    double R = 0.0, X = 0.0, B = 0.0;
    double RATEA = 0.0, RATEB = 0.0, RATEC = 0.0;
    double GI = 0.0, BI = 0.0, GJ = 0.0, BJ = 0.0;
    int32_t ST = 0;
    int32_t MET = 0;
    double LEN = 0.0;
    std::array<int32_t, 4> O{};
    std::array<double, 4> F{};
    std::string NAME;
    // Stored apart from RATEA to RATEC: filling one set leaves the other at 0. The index is one
    // less than the rating's number, so RATE[0] is RATE1.
    std::array<double, 12> RATE{};  // RATE1 to RATE12
};

// One table; revisions 35 and 36 give each point a complex factor.
struct PSSeImpedanceCorrection {
    int32_t I = 0;
    // Point k of the table is T[k] with the factor F[k] + j FI[k]. Where the factor is real, FI
    // stays 0 and F alone gives it.
    std::array<double, 11> T{};
    std::array<double, 11> F{};
    std::array<double, 11> FI{};  // imaginary part of the factor
};

struct PSSeWinding {
    double WINDV = 0.0, NOMV = 0.0, ANG = 0.0;
    double RATA = 0.0, RATB = 0.0, RATC = 0.0;
    std::array<double, 12> RATE{};
    int32_t COD = 0, CONT = 0;
    double NODE = 0.0;
    double RMA = 0.0, RMI = 0.0, VMA = 0.0, VMI = 0.0;
    int32_t NTP = 0, TAB = 0;
    double CR = 0.0, CX = 0.0, CNXA = 0.0;
};

struct PSSeTransformer {
    uint32_t line = 0;  // the (first) line of the record in the file, 0 when unknown
    // Tells how much of the record counts: `w` has three entries even for two windings, so w[2]
    // and K mean something only when this is 3.
    int32_t windings = 2;
    int32_t I = 0, J = 0, K = 0;
    std::string CKT;
    int32_t CW = 0, CZ = 0, CM = 0;
    double MAG1 = 0.0, MAG2 = 0.0;
    int32_t NMETR = 0;
    std::string NAME;
    int32_t STAT = 0;
    std::array<int32_t, 4> O{};
    std::array<double, 4> F{};
    std::string VECGRP;
    int32_t ZCOD = 0;
    // Each impedance belongs to a pair of windings and has its own base power, so values of
    // different pairs may need converting before they are combined.
    double R1_2 = 0.0, X1_2 = 0.0, SBASE1_2 = 0.0;
    double R2_3 = 0.0, X2_3 = 0.0, SBASE2_3 = 0.0;
    double R3_1 = 0.0, X3_1 = 0.0, SBASE3_1 = 0.0;
    double VMSTAR = 0.0, ANSTAR = 0.0;
    // In the order of the buses: w[0] is the winding at I, w[1] at J and w[2] at K.
    std::array<PSSeWinding, 3> w{};
};

struct PSSeTwoTerminalDcLine {
    uint32_t line = 0;  // the (first) line of the record in the file, 0 when unknown
    std::string NAME;
    int32_t MDC = 0;
    double RDC = 0.0, SETVL = 0.0, VSCHD = 0.0, VCMOD = 0.0, RCOMP = 0.0, DELTI = 0.0;
    std::string METER;
    double DCVMIN = 0.0, CCCITMX = 20.0, CCCACC = 1.0;
    int32_t IPR = 0, NBR = 0;
    // The members ending in R describe the rectifier; those ending in I, further down, repeat them
    // for the inverter with the same initial values. A change to one side usually needs its twin
    // on the other.
    double ANMXR = 0.0, ANMNR = 0.0, RCR = 0.0, XCR = 0.0, EBASR = 0.0, TRR = 1.0, TAPR = 1.0, TMXR = 1.5,
           TMNR = 0.51, STPR = 0.00625;
    int32_t ICR = 0, IFR = 0, ITR = 0;
    std::string IDR;
    double XCAPR = 0.0;
    int32_t IPI = 0, NBI = 0;
    double ANMXI = 0.0, ANMNI = 0.0, RCI = 0.0, XCI = 0.0, EBASI = 0.0, TRI = 1.0, TAPI = 1.0, TMXI = 1.5,
           TMNI = 0.51, STPI = 0.00625;
    int32_t ICI = 0, IFI = 0, ITI = 0;
    std::string IDI;
    double XCAPI = 0.0;
};

struct PSSeVscConverter {
    int32_t IBUS = 0, TYPE = 0, MODE = 0;
    double DCSET = 0.0, ACSET = 0.0, ALOSS = 0.0, BLOSS = 0.0, MINLOSS = 0.0, SMAX = 0.0, IMAX = 0.0, PWF = 1.0,
           MAXQ = 9999.0, MINQ = -9999.0;
    int32_t REMOT = 0;
    int32_t NREG = 0;  // revisions 35 and 36
    double RMPCT = 100.0;
};

struct PSSeVscDcLine {
    uint32_t line = 0;  // the (first) line of the record in the file, 0 when unknown
    std::string NAME;
    int32_t MDC = 0;
    double RDC = 0.0;
    std::array<int32_t, 4> O{};
    std::array<double, 4> F{};
    // Held by value, so both converters are present even when nothing was stored in them; IBUS is
    // then 0.
    PSSeVscConverter converter1;
    PSSeVscConverter converter2;
};

struct PSSeFactsDevice {
    uint32_t line = 0;  // the (first) line of the record in the file, 0 when unknown
    std::string NAME;
    int32_t I = 0, J = 0, MODE = 0;
    double PDES = 0.0, QDES = 0.0, VSET = 1.0, SHMX = 9999.0, TRMX = 9999.0, VTMN = 0.9, VTMX = 1.1, VSMX = 1.0,
           IMX = 0.0, LINX = 0.05, RMPCT = 100.0;
    int32_t OWNER = 0;
    double SET1 = 0.0, SET2 = 0.0;
    double VSREF = 0.0;
    int32_t REMOT = 0;
    std::string MNAME;
};

struct PSSeSwitchingDevice {
    int32_t I = 0, J = 0;
    std::string CKT;
    // Starts at 0, so code that inverts the reactance must handle zero first.
    double X = 0.0;
    std::array<double, 12> RATE{};
    int32_t STAT = 1, NSTAT = 0, METERED = 0, STYPE = 1;
    std::string NAME;
};

struct PSSeSubstation {
    int32_t IS = 0;
    std::string NAME;
    // A latitude and longitude of 0 are also the initial values, so they do not show whether the
    // file gave a position.
    double LATI = 0.0, LONG = 0.0, SRG = 0.0;
};

}  // namespace mivo
