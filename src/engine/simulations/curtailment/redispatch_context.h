#pragma once
// The generator data and per-snapshot flags that the redispatch moves read
// and write, the generator classes, and the four moves: the per-bus lowering
// cascade, the lowering over several buses, the raise capacity of assisting
// generators and their raising. Powers in MW; a relief is a change of the
// congested flow in MW.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/simulations/curtailment/curtailment_options.h"

namespace mivo {

// The class a generator is lowered in. The classes are disjoint: a
// generator belongs to the first it qualifies for in this order.
enum class GeneratorClass : int8_t { Conventional, SolarThermal, Renewable, LastResort, None };

bool is_conventional_generator(const std::string& technology, const std::string& country,
                               const CurtailmentOptions& options);
bool is_solar_thermal_generator(const std::string& technology, const std::string& country,
                                const CurtailmentOptions& options);
bool is_renewable_generator(const std::string& technology, const std::string& country,
                            const CurtailmentOptions& options);
bool is_last_resort_generator(const std::string& technology, const std::string& country,
                              const CurtailmentOptions& options);
GeneratorClass generator_class(const std::string& technology, const std::string& country,
                               const CurtailmentOptions& options);

class RedispatchContext {
public:
    // Classifies every generator once; p is refreshed by the caller before
    // each redispatch, lowered and started start at zero.
    RedispatchContext(arma::vec p, arma::vec pmax, arma::vec pmin, std::vector<std::vector<uint64_t>> bus_generators,
                      std::deque<std::string> technology, std::deque<std::string> country,
                      const CurtailmentOptions& options, arma::Col<int32_t> aggregator);

    arma::vec p;
    arma::vec pmax;
    arma::vec pmin;
    std::vector<std::vector<uint64_t>> bus_generators;
    std::deque<std::string> technology;
    std::deque<std::string> country;
    const CurtailmentOptions& options;
    arma::Col<int32_t> lowered;
    arma::Col<int32_t> started;
    arma::Col<int32_t> aggregator;

    GeneratorClass class_of(uint64_t g) const { return g < classes_.size() ? classes_[g] : GeneratorClass::None; }
    // Country, assisting technology, not lowered, not an aggregator.
    bool assisting_common(uint64_t g) const;
    // Size rule without bag buses: pmax > min pmax, or pmin < 0.
    bool assisting_bus_rule(uint64_t g) const;
    // Size rule with bag buses (limit_subir excludes a large unit at pmin 0).
    bool assisting_bag_rule(uint64_t g) const;
    // max(0, p - pmin) on p at the start of the call.
    double headroom(uint64_t g) const;

private:
    std::vector<GeneratorClass> classes_;
    std::vector<char> assisting_tech_;  // country and technology part of the assisting rule
};

// The per-bus lowering cascade over the bus's generators with relief per MW
// w: conventional, shutdown of started units, solar thermal, renewable,
// last resort. Returns the remaining relief.
double lower_bus_cascade(uint64_t bus, double w, RedispatchContext& ctx, arma::vec& delta, double remaining);

// Lowering over several buses (relief per MW s[bus] * direction), class by
// class over all of them; returns the part of target not reached. lowered
// and started are the flags written and read (the context's own, or scratch
// copies for a trial).
double lower_bus_generators(const std::vector<uint64_t>& buses, const arma::vec& s, const RedispatchContext& ctx,
                            arma::vec& delta, arma::Col<int32_t>& lowered, const arma::Col<int32_t>& started,
                            double direction, double target);
double lower_bus_generators(const std::vector<uint64_t>& buses, const arma::vec& s, RedispatchContext& ctx,
                            arma::vec& delta, double direction, double target);

// Relief that raising the bag-rule generators of the buses could give.
double assisting_raise_capacity(const std::vector<uint64_t>& buses, const arma::vec& s, const RedispatchContext& ctx,
                                double direction);

// Raises the listed (eligible) generators of one bus with relief per MW w;
// returns the remaining relief. A delta of another length than p raises
// the linear-algebra library's size error.
double raise_assisting_generators(const std::vector<uint64_t>& generators, double w, RedispatchContext& ctx,
                                  arma::vec& delta, double remaining);

}  // namespace mivo
