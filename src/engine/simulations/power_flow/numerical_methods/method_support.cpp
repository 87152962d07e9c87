/*
 * Gives the island-matrix methods their common groundwork, from sizing a result and joining bus
 * lists to converting voltages and writing matrices or bus errors out. The functions do not call
 * each other and keep no state between calls.
 */
#include "engine/simulations/power_flow/numerical_methods/method_support.h"

#include <cmath>
#include <complex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "utils/console.h"

namespace mivo::method_support {

NumericPowerFlowResults sized_results(const NumericalCircuit& nc) {
    return NumericPowerFlowResults(nc.bus_data.nbus, nc.passive_branch_data.nelm, nc.hvdc_data.nelm,
                                   nc.vsc_data.nelm);
}

void print_matrix(const std::string& header, const arma::mat& M) {
    std::ostringstream os;
    M.print(os, header);
    write_stdout(os.str());
}

arma::cx_vec polar_voltage(const arma::vec& Vm, const arma::vec& Va) {
    // The loop below indexes both vectors by the length of Vm, so unequal lengths have to throw
    // before it starts.
    if (Vm.n_elem != Va.n_elem) throw std::logic_error("element-wise multiplication: incompatible matrix dimensions");
    arma::cx_vec V(Vm.n_elem);
    // Written out: a module may turn negative (or NaN) during the iterations.
    for (arma::uword i = 0; i < Vm.n_elem; ++i)
        V[i] = std::complex<double>(Vm[i] * std::cos(Va[i]), Vm[i] * std::sin(Va[i]));
    return V;
}

double reference_angle(const arma::cx_vec& V, const arma::uvec& vd) {
    // The empty test comes first because vd[0] exists only when the list has an entry.
    return vd.is_empty() || vd[0] >= V.n_elem ? 0.0 : std::arg(V[vd[0]]);
}

void log_bus_errors(Logger& logger, const char* message, const std::vector<arma::uword>& buses,
                    const NumericalCircuit& c, const DeviceNames& names) {
    for (const arma::uword b : buses) logger.add_error(message, names.bus(c, b), "", "", "Bus");
}

// Order and duplicates are kept: {3, 1} and {1} give {3, 1, 1}.
arma::uvec join_indices(std::initializer_list<const arma::uvec*> parts) {
    arma::uword n = 0;
    for (const arma::uvec* v : parts) n += v->n_elem;
    arma::uvec out(n);
    arma::uword o = 0;
    for (const arma::uvec* v : parts)
        for (arma::uword x : *v) out[o++] = x;
    return out;
}

}  // namespace mivo::method_support
