#pragma once
// Mixed AC/DC grids for the tests of the generalized formulation: a
// point-to-point converter link, a meshed DC grid with a droop converter, a
// phase shifter under control, HVDC links, and a grid that exercises every
// kind of unknown and equation at once.

#include <memory>
#include <string>

#include "engine/assets/all_devices.h"
#include "engine/assets/multi_circuit.h"
#include "engine/numerical_circuit/compile.h"
#include "engine/simulations/power_flow/formulations/pf_acdc_formulation.h"
#include "pf_test_grids.h"

namespace mivo::acdc_test {

using pf_test::TestGrid;

// A grid of n AC buses (TestGrid) plus DC buses, DC lines, converters, HVDC
// links and transformers.
struct AcDcGrid : TestGrid {
    explicit AcDcGrid(size_t n_ac) : TestGrid(n_ac) {}

    size_t dc_bus(const std::string& name) {
        auto b = std::make_shared<Bus>(1, name, "", "", 10.0, 0.9, 1.1, -6.28, 6.28, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
                                       true, false, /*is_dc=*/true);
        grid.add_bus(b);
        buses.push_back(b);
        return buses.size() - 1;
    }
    std::shared_ptr<DcLine> dc_line(size_t f, size_t t, double r) {
        auto l = std::make_shared<DcLine>(1, "DC" + std::to_string(grid.dc_lines.size()), "", "", buses.at(f),
                                          buses.at(t), r);
        grid.add_dc_line(l);
        return l;
    }
    // Converter between DC bus dc and AC bus ac; losses alpha1..3 per unit.
    std::shared_ptr<Vsc> vsc(size_t dc, size_t ac, ConverterControlType c1, double v1, ConverterControlType c2,
                             double v2, double rate = 200.0, double a1 = 0.001, double a2 = 0.015, double a3 = 0.02) {
        auto v = std::make_shared<Vsc>(1, buses.at(dc), buses.at(ac), "VSC" + std::to_string(grid.vscs.size()));
        v->control1.fill(c1);
        v->control2.fill(c2);
        v->control1_val.fill(v1);
        v->control2_val.fill(v2);
        v->rate.fill(rate);
        v->alpha1 = a1;
        v->alpha2 = a2;
        v->alpha3 = a3;
        grid.add_vsc(v);
        return v;
    }
    std::shared_ptr<HvdcLine> hvdc(size_t f, size_t t, double Pset, double r_ohm,
                                   HvdcControlType mode = HvdcControlType::type_1_Pset, double angle_droop = 0.0) {
        auto h = std::make_shared<HvdcLine>(1, buses.at(f), buses.at(t), "HVDC" + std::to_string(grid.hvdc_lines.size()),
                                            "", true, "", 9999.0, Pset, r_ohm);
        h->control_mode = mode;
        h->angle_droop.fill(angle_droop);
        grid.add_hvdc_line(h);
        return h;
    }
    std::shared_ptr<Transformer2W> transformer(size_t f, size_t t, double r, double x) {
        auto tr = std::make_shared<Transformer2W>(1, "TR" + std::to_string(grid.transformers.size()), "", "",
                                                  buses.at(f), buses.at(t), 0.0, 0.0, 100.0, 0.0, 0.0, 0.0, 0.0, true,
                                                  9999.0, r, x, 0.0, 0.0);
        grid.add_transformer(tr);
        return tr;
    }
};

// The first island of a compiled grid, converters and links joining their
// buses into it.
inline NumericalCircuit compile_acdc_island(const MultiCircuit& grid) {
    Logger logger;
    const NumericalCircuit nc = compile(grid, logger);
    IslandList islands = nc.split_into_islands(logger, false, true);
    return islands.at(0);
}

// The formulation as the power-flow driver builds it for an island.
inline PfAcDcWithNegativePoles make_acdc(const NumericalCircuit& island, const PowerFlowOptions& options) {
    const auto [Qmax, Qmin] = island.get_reactive_power_limits();
    return PfAcDcWithNegativePoles(island.bus_data.Vbus, island.get_power_injections_pu(),
                                   island.get_current_injections_pu(), island.get_admittance_injections_pu(), Qmin,
                                   Qmax, island, options);
}

// Point-to-point link: AC grid A (buses 0 slack, 1) and AC grid B (buses 2
// slack, 3); converter 0 at bus 1 takes 50 MW from the AC side (P_ac) into
// DC bus 4, a DC line carries it to DC bus 5, whose voltage converter 1
// holds at 1.0 while feeding AC bus 3. Both converters hold Q_ac = 0.
inline AcDcGrid point_to_point() {
    AcDcGrid g(4);
    g.slack(0);
    g.generator(0, 0.0, 1.0);
    g.line({0, 1, 0.01, 0.05, 0.0});
    g.load(1, 20.0, 5.0);
    g.slack(2);
    g.generator(2, 0.0, 1.0);
    g.line({2, 3, 0.01, 0.05, 0.0});
    g.load(3, 30.0, 10.0);
    const size_t d0 = g.dc_bus("D0");
    const size_t d1 = g.dc_bus("D1");
    g.dc_line(d0, d1, 0.02);
    g.vsc(d0, 1, ConverterControlType::P_ac, 50.0, ConverterControlType::Q_ac, 0.0);
    g.vsc(d1, 3, ConverterControlType::Vm_dc, 1.0, ConverterControlType::Q_ac, 0.0);
    return g;
}

}  // namespace mivo::acdc_test
