// Demo: AC power flow of the IEEE 14-bus test case, printing the bus
// voltages, the branch flows and the losses.

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/simulations/power_flow/multi_island_pf.h"
#include "examples/ieee14_grid.h"
#include "utils/console.h"

namespace {

// Formats one piece of text printf-style. The attribute stands on a separate declaration because
// GCC rejects it on a definition; it makes the compiler check the arguments from the second on
// against fmt.
std::string line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string line(const char* fmt, ...) {
    char buf[256];
    va_list args;
    va_start(args, fmt);
    // Output beyond 255 characters is cut, which would also drop a row's closing newline, so keep
    // each row short.
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

}  // namespace

int main() {
    using namespace mivo;
    const MultiCircuit grid = examples::build_ieee14_grid();
    PowerFlowOptions options;
    options.solver_type = SolverType::NR;
    // The grid has a single time step, so every result below is read at row 0.
    const PowerFlowResults res = multi_island_pf(grid, options, 1);

    std::string out = "\n\nIEEE 14-bus power flow (Newton-Raphson)\n";
    out += line("converged: %s, error: %.3e p.u.\n\n", res.converged_values[0] ? "yes" : "no", res.error_values[0]);
    out += "Bus          |V| (p.u.)  angle (deg)   P (MW)   Q (MVAr)\n";
    for (arma::uword b = 0; b < grid.buses.size(); ++b) {
        const std::complex<double> v = res.voltage(0, b);
        const std::complex<double> s = res.S(0, b);
        out += line("%-12s %9.4f %12.3f %9.2f %10.2f\n", grid.buses[b]->name.c_str(), std::abs(v),
                    std::arg(v) * 180.0 / M_PI, s.real(), s.imag());
    }

    out += "\nBranch         Pf (MW)  Qf (MVAr)    Pt (MW)  Qt (MVAr)  losses (MW)\n";
    const std::vector<std::string> names = [&] {
        std::vector<std::string> n;
        for (const auto& l : grid.lines) n.push_back(l->name);
        for (const auto& t : grid.transformers) n.push_back(t->name);
        return n;
    }();
    std::complex<double> total(0.0, 0.0);
    for (arma::uword k = 0; k < names.size(); ++k) {
        const std::complex<double> sf = res.Sf(0, k), st = res.St(0, k), ls = res.losses(0, k);
        // Summed as complex numbers, so the reactive losses, which the table leaves out, still
        // reach the total line.
        total += ls;
        out += line("%-12s %9.2f %10.2f %10.2f %10.2f %12.3f\n", names[k].c_str(), sf.real(), sf.imag(), st.real(),
                    st.imag(), ls.real());
    }
    out += line("\nTotal losses: %.3f MW, %.3f MVAr\n", total.real(), total.imag());

    out += "\nGenerator      P (MW)   Q (MVAr)\n";
    for (arma::uword g = 0; g < grid.generators.size(); ++g)
        out += line("%-12s %9.2f %10.2f\n", grid.generators[g]->name.c_str(), res.gen_p(0, g), res.gen_q(0, g));
    write_stdout(out);
    // The tables are printed even without convergence; only the exit status and the "converged"
    // line tell the two cases apart.
    return res.converged_values[0] ? 0 : 1;
}
