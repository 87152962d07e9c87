#pragma once
// Forward declarations of the device model, so that headers can hold links
// (shared pointers) to other devices without including them.

#include <memory>

namespace mivo {

class EditableDevice;
class PhysicalDevice;

// buses, substations and groupings
class Bus;
class BusBar;
class VoltageLevel;
class VoltageLevelTemplate;
class Substation;
class GenericAreaGroup;
class Area;
class Zone;
class Country;
class Region;
class Community;
class Municipality;
class Facility;
class BranchGroup;
class ModellingAuthority;
class Owner;
class MarketUnit;
class InterAggregationInfo;

// planning objects
class Contingency;
class ContingencyGroup;
class RemedialAction;
class RemedialActionGroup;
class Investment;
class InvestmentGroup;

// energy catalogue
class EmissionGas;
class Fuel;
class Technology;

// line catalogue and routes
class LineLocation;
class LineLocations;
class OverheadLineType;
class Wire;
class WireInTower;
class SequenceLineType;
class UndergroundLineType;
class TransformerType;

// branches
class BranchParent;
class ControllableBranchParent;
class Line;
class DcLine;
class HvdcLine;
class Switch;
class SeriesReactance;
class Upfc;
class Vsc;
class Transformer2W;
class Winding;
class Transformer3W;
class TransformerNW;

// injections
class InjectionParent;
class LoadParent;
class ShuntParent;
class Load;
class StaticGenerator;
class ExternalGrid;
class CurrentInjection;
class Shunt;
class ControllableShunt;
class Generator;
class Battery;

// fluid network
class FluidNode;
class FluidPath;
class FluidInjectionTemplate;
class FluidP2x;
class FluidPump;
class FluidTurbine;

// measurements
class PointerDeviceParent;
class MeasurementTemplate;
class PiMeasurement;
class QiMeasurement;
class PfMeasurement;
class QfMeasurement;
class VmMeasurement;
class IfMeasurement;
class PgMeasurement;
class QgMeasurement;
class PtMeasurement;
class QtMeasurement;
class VaMeasurement;
class ItMeasurement;

// value records of the device model
struct PerUnitValues;
struct PhaseAdmittance;

}  // namespace mivo
