// pymivo._testing: internal support for the module's own tests. Round trips
// through the array and sparse-matrix conversions, so that they can be
// checked before engine functions return such values. Not part of the API.

#include <memory>
#include <string>
#include <vector>

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"
#include "engine/devices/bus.h"

namespace mivo::bindings {

namespace {

template <typename T>
T identity(const T& value) {
    return value;
}

// A member held by value, and an owner with one member of every shape that
// the binding helpers cover without a device class of its own.
struct HeldRecord {
    double value = 0.0;
    std::vector<double> values;
};

struct ShapeOwner {
    HeldRecord held;
    HeldRecord held_by_pair;
    Profile<double> profile{3, 1.0};
    Profile<double> copied{2, 5.0};
    std::vector<std::shared_ptr<Bus>> buses;
    std::vector<std::shared_ptr<Bus>> buses_by_pair;
    double scalar = 0.0;

    HeldRecord& get_held_by_pair() { return held_by_pair; }
    void set_held_by_pair(const HeldRecord& v) { held_by_pair = v; }
    const std::vector<std::shared_ptr<Bus>>& get_buses_by_pair() const { return buses_by_pair; }
    void set_buses_by_pair(const std::vector<std::shared_ptr<Bus>>& v) { buses_by_pair = v; }
    Profile<double> get_copied() const { return copied; }
    void set_copied(const Profile<double>& v) { copied = v; }
};

}  // namespace

void bind_testing(py::module_& m) {
    py::module_ t = m.def_submodule("_testing", "Internal test support of pymivo; not part of its API.");

    t.def("vec", &identity<arma::vec>, py::arg("value"));
    t.def("int_col", &identity<arma::Col<int>>, py::arg("value"));
    t.def("ivec", &identity<arma::ivec>, py::arg("value"));
    t.def("uvec", &identity<arma::uvec>, py::arg("value"));
    t.def("cx_vec", &identity<arma::cx_vec>, py::arg("value"));
    t.def("mat", &identity<arma::mat>, py::arg("value"));
    t.def("cx_mat", &identity<arma::cx_mat>, py::arg("value"));
    t.def("sp_mat", &identity<arma::sp_mat>, py::arg("value"));
    t.def("sp_imat", &identity<arma::SpMat<int>>, py::arg("value"));
    t.def("sp_cx_mat", &identity<arma::sp_cx_mat>, py::arg("value"));

    // A matrix only ever sent to Python: element (i, j) = 10 i + j.
    t.def("umat", [](arma::uword rows, arma::uword cols) {
        arma::umat out(rows, cols);
        for (arma::uword j = 0; j < cols; ++j)
            for (arma::uword i = 0; i < rows; ++i) out(i, j) = 10 * i + j;
        return out;
    });
    t.def("sp_zeros", [](arma::uword rows, arma::uword cols) { return arma::sp_mat(rows, cols); });
    t.def("sp_nnz", [](const arma::sp_mat& value) { return static_cast<size_t>(value.n_nonzero); });
    t.def("sp_dense", [](const arma::sp_mat& value) { return arma::mat(value); });

    // Which overload takes an argument: a vector matches without conversion
    // only as a float64 array, otherwise the catch-all wins.
    t.def("vec_or_object", [](const arma::vec&) { return std::string("vec"); });
    t.def("vec_or_object", [](const py::object&) { return std::string("object"); });

    py::class_<HeldRecord, std::unique_ptr<HeldRecord>> held(t, "HeldRecord", py::module_local());
    held.def(py::init<>());
    property(held, "value", &HeldRecord::value);
    property(held, "values", &HeldRecord::values);

    py::class_<ShapeOwner, std::shared_ptr<ShapeOwner>> owner(t, "ShapeOwner", py::module_local());
    owner.def(py::init<>());
    held_property(owner, "held", &ShapeOwner::held, "Held by field.");
    held_property(owner, "held_by_pair", &ShapeOwner::get_held_by_pair, &ShapeOwner::set_held_by_pair);
    profile_property(owner, "profile", &ShapeOwner::profile);
    profile_copy_property(owner, "copied", &ShapeOwner::copied);
    profile_copy_property(owner, "copied_by_pair", &ShapeOwner::get_copied, &ShapeOwner::set_copied);
    fill_method(owner, "set_profile_val", &ShapeOwner::profile);
    step_read_method(owner, "get_profile_at", &ShapeOwner::profile);
    device_list(owner, "buses", &ShapeOwner::buses);
    device_list(owner, "buses_by_pair", &ShapeOwner::get_buses_by_pair, &ShapeOwner::set_buses_by_pair);
    property(owner, "scalar", &ShapeOwner::scalar, "The scalar.");
    alias(owner, "scalar_alias", "scalar", "The scalar under another name.");
    alias(owner, "same_scalar", "scalar");
}

}  // namespace mivo::bindings
