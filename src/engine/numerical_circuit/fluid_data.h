#pragma once
// Fluid (hydro) blocks of a numerical circuit: nodes, paths and the
// turbines, pumps and power-to-X units, one row per device. Node positions
// are rows of FluidNodeData, generator positions rows of GeneratorData; -1
// means none.

#include <cstdint>
#include <string>
#include <vector>

#include <armadillo>

namespace mivo {

class FluidNodeData {
public:
    explicit FluidNodeData(uint64_t nelm = 0);

    uint64_t nelm;
    std::vector<std::string> names;
    std::vector<std::string> idtag;
    arma::vec min_level;  // single units (the device holds millions)
    arma::vec max_level;
    arma::vec min_soc;
    arma::vec max_soc;
    arma::vec initial_level;
    arma::vec inflow;
    arma::vec spillage_cost;
};

class FluidPathData {
public:
    explicit FluidPathData(uint64_t nelm = 0);

    uint64_t nelm;
    std::vector<std::string> names;
    std::vector<std::string> idtag;
    arma::ivec source;
    arma::ivec target;
    arma::vec min_flow;
    arma::vec max_flow;
};

// Shared layout of the turbines, pumps and power-to-X units.
class FluidInjectionData {
public:
    explicit FluidInjectionData(uint64_t nelm = 0);

    uint64_t nelm;
    std::vector<std::string> names;
    std::vector<std::string> idtag;
    arma::vec efficiency;
    arma::vec max_flow_rate;
    arma::ivec plant;      // node of the device
    arma::ivec generator;  // generator the device drives or feeds
};

class FluidTurbineData : public FluidInjectionData {
public:
    explicit FluidTurbineData(uint64_t nelm = 0) : FluidInjectionData(nelm) {}
};

class FluidPumpData : public FluidInjectionData {
public:
    explicit FluidPumpData(uint64_t nelm = 0) : FluidInjectionData(nelm) {}
};

class FluidP2xData : public FluidInjectionData {
public:
    explicit FluidP2xData(uint64_t nelm = 0) : FluidInjectionData(nelm) {}
};

}  // namespace mivo
