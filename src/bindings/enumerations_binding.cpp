// The enumeration classes: scoped engine enumerations as pybind11 enum_
// classes, module-local, without arithmetic and without copying the members
// into the module, so that a member equals only members of its own class.
// Members are generated from the X-macro lists of utils/enumerations.h.

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"
#include "utils/enumerations.h"

namespace mivo::bindings {

// The classes in registration order.
// clang-format off
#define MIVO_PYTHON_ENUMS_(E) \
    E(DeviceType) \
    E(BusMode) \
    E(CpfStopAt) \
    E(CpfParametrization) \
    E(ExternalGridMode) \
    E(InvestmentEvaluationMethod) \
    E(BranchImpedanceMode) \
    E(SolverType) \
    E(MIPSolvers) \
    E(TimeGrouping) \
    E(ZonalGrouping) \
    E(ContingencyMethod) \
    E(DiagramType) \
    E(AcOpfMode) \
    E(TapModuleControl) \
    E(TapPhaseControl) \
    E(HvdcControlType) \
    E(GenerationNtcFormulation) \
    E(TimeFrame) \
    E(FaultType) \
    E(WindingsConnection) \
    E(WindingType) \
    E(ShuntConnectionType) \
    E(ActionType) \
    E(SubObjectType) \
    E(StudyResultsType) \
    E(TapChangerTypes) \
    E(BuildStatus) \
    E(AvailableTransferMode) \
    E(InvestmentsEvaluationObjectives) \
    E(LogSeverity) \
    E(NodalCapacityMethod) \
    E(SimulationType) \
    E(JobStatus) \
    E(ContingencyFilteringMethods) \
    E(SubstationTypes) \
    E(ContingencyOperationTypes) \
    E(BranchGroupTypes) \
    E(ConverterControlType) \
    E(GeneratorControlMode) \
    E(OpfDispatchMode) \
    E(ShuntControlMode)
// clang-format on

// Members in list order; a repeated value (SolverType DC and Linear) reads
// back under the name registered first.
#define MIVO_BIND_MEMBER_(member, number) cls.value(#member, Enum::member);
#define MIVO_BIND_ENUM_(Name)                                                \
    {                                                                        \
        using Enum = ::mivo::Name;                                           \
        py::enum_<Enum> cls(m, #Name, py::module_local());                   \
        MIVO_ENUM_##Name(MIVO_BIND_MEMBER_)                                  \
    }

void bind_enums(py::module_& m) { MIVO_PYTHON_ENUMS_(MIVO_BIND_ENUM_) }

#undef MIVO_BIND_ENUM_
#undef MIVO_BIND_MEMBER_
#undef MIVO_PYTHON_ENUMS_

}  // namespace mivo::bindings
