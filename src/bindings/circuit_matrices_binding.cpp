// The bus index sets and the sparse matrices derived from a numerical
// circuit. Every property reads a new array or csc_matrix; the members are
// set only through the constructors (and update_bus_types).

#include <vector>

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"
#include "engine/numerical_circuit/admittance_matrices.h"
#include "engine/numerical_circuit/connectivity_matrices.h"
#include "engine/numerical_circuit/fast_decoupled_admittance.h"
#include "engine/numerical_circuit/linear_admittance.h"
#include "engine/numerical_circuit/series_admittance.h"
#include "engine/numerical_circuit/simulation_indices.h"

namespace mivo::bindings {

namespace {

// Read-only property converting the engine member itself (one copy).
template <typename PyClass, typename C, typename F>
PyClass& member(PyClass& cls, const char* name, F C::*field) {
    // The explicit reference return type matters: with a deduced type the lambda would return by
    // value and copy the whole matrix before the conversion copies it again. C is the class that
    // declares the field, so for a member inherited from an unregistered base the getter would ask
    // for a type that Python objects of this class do not match. With no setter, assigning to the
    // property raises AttributeError.
    return cls.def_property_readonly(name, [field](const C& self) -> const F& { return self.*field; });
}

using UpdateFour = void (SimulationIndices::*)(const arma::uvec&, const arma::uvec&, const arma::uvec&,
                                               const arma::uvec&);
using UpdateTwo = void (SimulationIndices::*)(const arma::uvec&, const arma::uvec&);

}  // namespace

// Registers six independent classes, each in its own block so that the names D and cls can be used
// again. None is a base of another, so the blocks may be reordered freely. The BusMode enumeration
// has to be registered before Python calls the constructor that takes a list of modes.
void bind_simulation_indices(py::module_& m) {
    {
        using D = SimulationIndices;
        // No holder type is given, so pybind11 uses its default, a unique_ptr: the Python object
        // is the sole owner. An engine function that shares such an object through a shared_ptr
        // would need the holder changed here, as Association has it.
        py::class_<D> cls(m, "SimulationIndices",
                          "The bus index sets of a compiled circuit by type "
                          "(NumericalCircuit.get_simulation_indices()): pq, pv, pqv, p, vd (the slack buses) and "
                          "no_slack as bus positions, and types, the BusMode of every bus.",
                          py::module_local());
        // Makes an object without any input; since the properties are read-only, Python can fill
        // it afterwards just through update_bus_types.
        cls.def(py::init<>());
        cls.def(py::init<const arma::vec&, const std::vector<BusMode>&>());
        // The cast picks one overload, as the bare name would be ambiguous. Python tells the two
        // forms apart by the number of arguments, four here and two in the next line. No argument
        // names are given, so calls have to be positional, and as the arrays share one type,
        // passing them in the wrong order raises no conversion error.
        cls.def("update_bus_types", static_cast<UpdateFour>(&D::update_bus_types));
        cls.def("update_bus_types", static_cast<UpdateTwo>(&D::update_bus_types));
        // Each read converts the engine array anew, so a loop should keep the result in a
        // variable. Writing to it, as in idx.pq[0] = 5, changes that temporary array and not the
        // index set.
        member(cls, "pq", &D::pq);
        member(cls, "pv", &D::pv);
        member(cls, "pqv", &D::pqv);
        member(cls, "p", &D::p);
        member(cls, "vd", &D::vd);
        member(cls, "no_slack", &D::no_slack);
        member(cls, "types", &D::types);
    }
    {
        using D = ConnectivityMatrices;
        py::class_<D> cls(m, "ConnectivityMatrices",
                          "The branch-bus connectivity of a compiled circuit "
                          "(NumericalCircuit.get_connectivity_matrices()): Cf and Ct, sparse (nbr, nbus) matrices "
                          "with a 1 at each branch's from or to bus.",
                          py::module_local());
        // There is no default constructor, so Python has to give both sparse matrices and the
        // integer column. Of the three arguments, no property below exposes an integer column, so
        // keep it on the Python side if it is needed again.
        cls.def(py::init<const arma::SpMat<int>&, const arma::SpMat<int>&, const arma::Col<int>&>());
        member(cls, "Cf", &D::Cf);
        member(cls, "Ct", &D::Ct);
    }
    {
        using D = AdmittanceMatrices;
        py::class_<D> cls(m, "AdmittanceMatrices",
                          "The admittance matrices of a compiled circuit "
                          "(NumericalCircuit.get_admittance_matrices()), p.u. on Sbase: Ybus (nbus, nbus), Yf and "
                          "Yt (nbr, nbus), the bus shunts Yshunt_bus and the branch primitives yff, yft, ytf, ytt.",
                          py::module_local());
        cls.def(py::init<>());
        // Takes fourteen positional arguments: three sparse matrices, three complex columns, two
        // real ones, four more complex ones and two integer ones. Neighbours of the same type can
        // be swapped without a conversion error, so the order has to be checked against the engine
        // constructor. The properties below expose eight members, so not every input can be read
        // back.
        cls.def(py::init<const arma::sp_cx_mat&, const arma::sp_cx_mat&, const arma::sp_cx_mat&, const arma::cx_vec&,
                         const arma::cx_vec&, const arma::cx_vec&, const arma::vec&, const arma::vec&,
                         const arma::cx_vec&, const arma::cx_vec&, const arma::cx_vec&, const arma::cx_vec&,
                         const arma::ivec&, const arma::ivec&>());
        member(cls, "Ybus", &D::Ybus);
        member(cls, "Yf", &D::Yf);
        member(cls, "Yt", &D::Yt);
        member(cls, "Yshunt_bus", &D::Yshunt_bus);
        member(cls, "yff", &D::yff);
        member(cls, "yft", &D::yft);
        member(cls, "ytf", &D::ytf);
        member(cls, "ytt", &D::ytt);
    }
    {
        using D = SeriesAdmittanceMatrices;
        py::class_<D> cls(m, "SeriesAdmittanceMatrices",
                          "The series part of the admittance of a compiled circuit "
                          "(NumericalCircuit.get_series_admittances()), p.u. on Sbase: Yseries (nbus, nbus) "
                          "without shunts, and Yshunt, each bus's shunt admittance.",
                          py::module_local());
        // The parameters are taken by value: the matrices converted from Python are temporaries,
        // which pybind11 can move into the constructor instead of copying them.
        cls.def(py::init<arma::sp_cx_mat, arma::cx_vec>());
        member(cls, "Yseries", &D::Yseries);
        member(cls, "Yshunt", &D::Yshunt);
    }
    {
        using D = FastDecoupledAdmittanceMatrices;
        py::class_<D> cls(m, "FastDecoupledAdmittanceMatrices",
                          "The matrices B1 and B2 of the fast-decoupled power flow "
                          "(NumericalCircuit.get_fast_decoupled_admittances()), p.u. on Sbase.",
                          py::module_local());
        // Both arguments have the same type, so nothing but their position tells them apart, and a
        // swapped pair converts without an error.
        cls.def(py::init<arma::sp_mat, arma::sp_mat>());
        member(cls, "B1", &D::B1);
        member(cls, "B2", &D::B2);
    }
    {
        using D = LinearAdmittanceMatrices;
        py::class_<D> cls(m, "LinearAdmittanceMatrices",
                          "The susceptance matrices of the DC power flow, p.u. on Sbase: Bbus (nbus, nbus) and Bf "
                          "(nbr, nbus), branch flows being Bf times the bus angles; get_Bred(pqpv) and "
                          "get_Bslack(pqpv, vd) cut Bbus to the rows pqpv and the columns pqpv or vd.",
                          py::module_local());
        // Here too the two matrices share one type. Where nbr differs from nbus their shapes tell
        // them apart, but the type conversion does not look at that.
        cls.def(py::init<arma::sp_mat, arma::sp_mat>());
        member(cls, "Bbus", &D::Bbus);
        member(cls, "Bf", &D::Bf);
        // The index arrays are bus positions, passed by position since no argument names are
        // given. For three buses with pqpv = [1, 2] and vd = [0], get_Bred(pqpv) is 2 by 2 and
        // get_Bslack(pqpv, vd) is 2 by 1. Unlike the members above, these are methods and need the
        // call parentheses.
        cls.def("get_Bred", &D::get_Bred);
        cls.def("get_Bslack", &D::get_Bslack);
    }
}

}  // namespace mivo::bindings
