#pragma once
// The HVDC link that the file readers make of a DC line given by its set
// points: a power set point from the from bus to the to bus, the losses of
// its resistance, and the voltages its two converters hold.

#include <cstdint>
#include <memory>
#include <string>

namespace mivo {

class Bus;
class HvdcLine;

// An active, dispatchable link in power set-point control of `rate` MW, named
// and coded `name`, with no power set, resistance 1e-20 ohm and both voltage
// set points 1.0 p.u.; the reader sets these from the file.
std::shared_ptr<HvdcLine> make_set_point_hvdc(uint64_t nt, const std::shared_ptr<Bus>& from,
                                              const std::shared_ptr<Bus>& to, const std::string& name, double rate);

}  // namespace mivo
