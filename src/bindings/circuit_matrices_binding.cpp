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
    return cls.def_property_readonly(name, [field](const C& self) -> const F& { return self.*field; });
}

using UpdateFour = void (SimulationIndices::*)(const arma::uvec&, const arma::uvec&, const arma::uvec&,
                                               const arma::uvec&);
using UpdateTwo = void (SimulationIndices::*)(const arma::uvec&, const arma::uvec&);

}  // namespace

void bind_simulation_indices(py::module_& m) {
    {
        using D = SimulationIndices;
        py::class_<D> cls(m, "SimulationIndices", py::module_local());
        cls.def(py::init<>());
        cls.def(py::init<const arma::vec&, const std::vector<BusMode>&>());
        cls.def("update_bus_types", static_cast<UpdateFour>(&D::update_bus_types));
        cls.def("update_bus_types", static_cast<UpdateTwo>(&D::update_bus_types));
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
        py::class_<D> cls(m, "ConnectivityMatrices", py::module_local());
        cls.def(py::init<const arma::SpMat<int>&, const arma::SpMat<int>&, const arma::Col<int>&>());
        member(cls, "Cf", &D::Cf);
        member(cls, "Ct", &D::Ct);
    }
    {
        using D = AdmittanceMatrices;
        py::class_<D> cls(m, "AdmittanceMatrices", py::module_local());
        cls.def(py::init<>());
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
        py::class_<D> cls(m, "SeriesAdmittanceMatrices", py::module_local());
        cls.def(py::init<arma::sp_cx_mat, arma::cx_vec>());
        member(cls, "Yseries", &D::Yseries);
        member(cls, "Yshunt", &D::Yshunt);
    }
    {
        using D = FastDecoupledAdmittanceMatrices;
        py::class_<D> cls(m, "FastDecoupledAdmittanceMatrices", py::module_local());
        cls.def(py::init<arma::sp_mat, arma::sp_mat>());
        member(cls, "B1", &D::B1);
        member(cls, "B2", &D::B2);
    }
    {
        using D = LinearAdmittanceMatrices;
        py::class_<D> cls(m, "LinearAdmittanceMatrices", py::module_local());
        cls.def(py::init<arma::sp_mat, arma::sp_mat>());
        member(cls, "Bbus", &D::Bbus);
        member(cls, "Bf", &D::Bf);
        cls.def("get_Bred", &D::get_Bred);
        cls.def("get_Bslack", &D::get_Bslack);
    }
}

}  // namespace mivo::bindings
