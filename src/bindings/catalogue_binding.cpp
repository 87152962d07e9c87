// Study definitions (contingencies, remedial actions, investments and their
// groups), market units and owners, the energy catalogue (fuels, emission
// gases, technologies) and the associations that tie devices to it.

#include <memory>
#include <string>
#include <variant>

#include "bindings/binding_helpers.h"
#include "bindings/class_docs.h"
#include "bindings/binding_helpers_fields.h"
#include "bindings/registration.h"
#include "engine/devices/association.h"
#include "engine/devices/contingency.h"
#include "engine/devices/energy_catalogue.h"
#include "engine/devices/groupings.h"
#include "engine/devices/investment.h"
#include "engine/devices/remedial_action.h"

namespace mivo::bindings {

namespace {

// One text serves the constructor, the api_object setter and add_object, which all go through
// require_object. It says api_obj even when the setter raises it.
constexpr const char* kNoneApiObject = "api_obj must be a Fuel, Technology or EmissionGas, not None";

// An association must link an object: None is refused before anything
// changes (an empty link has no idtag to key or compare by).
const Association::ApiObject& require_object(const Association::ApiObject& obj) {
    // pybind11 turns None into a null pointer held by one of the variant's alternatives, so the
    // variant itself still holds a value and testing it would tell nothing. The visit compares
    // whichever pointer is held with nullptr, and the exception arrives in Python as a TypeError.
    if (std::visit([](const auto& p) { return p == nullptr; }, obj)) throw py::type_error(kNoneApiObject);
    // Handing back the same reference lets callers wrap the argument in place, without copying the
    // variant. The reference lives no longer than the argument, so it must be used within the call
    // and not stored.
    return obj;
}

}  // namespace

// ---------------------------------------------------------------- contingencies

void bind_contingency_group(py::module_& m) {
    // EditableDevice has to be registered before this and the other macro-bound classes of this
    // file, since each names it as its base.
    MIVO_BIND_CLASS(ContingencyGroup, EditableDevice, MIVO_CONTINGENCY_GROUP_FIELDS,
                    "Constructor for ContingencyGroup.", "");
}

void bind_contingency(py::module_& m) {
    // Calling this binder after that of ContingencyGroup lets the generated signatures show the
    // group's Python name; pybind11 writes them at registration and falls back to the C++ type
    // name for a class it does not know yet.
    MIVO_BIND_CLASS(Contingency, EditableDevice, MIVO_CONTINGENCY_FIELDS, "", "");
}

// ---------------------------------------------------------------- remedial actions

void bind_remedial_action_group(py::module_& m) {
    MIVO_BIND_CLASS(RemedialActionGroup, EditableDevice, MIVO_REMEDIAL_ACTION_GROUP_FIELDS,
                    "Constructor for RemedialActionGroup.", "");
}

void bind_remedial_action(py::module_& m) {
    MIVO_BIND_CLASS(RemedialAction, EditableDevice, MIVO_REMEDIAL_ACTION_FIELDS, "Constructor for RemedialAction.",
                    "");
}

// ---------------------------------------------------------------- investments

void bind_investment_group(py::module_& m) {
    MIVO_BIND_CLASS(InvestmentGroup, EditableDevice, MIVO_INVESTMENT_GROUP_FIELDS, "Constructor for InvestmentGroup.",
                    "");
}

void bind_investment(py::module_& m) {
    MIVO_BIND_CLASS(Investment, EditableDevice, MIVO_INVESTMENT_FIELDS, "Constructor for Investment.", "");
}

// ---------------------------------------------------------------- market units and owners

void bind_market_unit(py::module_& m) { MIVO_BIND_CLASS(MarketUnit, EditableDevice, MIVO_MARKET_UNIT_FIELDS, "", ""); }

void bind_owner(py::module_& m) { MIVO_BIND_CLASS(Owner, EditableDevice, MIVO_OWNER_FIELDS, "", ""); }

// ---------------------------------------------------------------- associations

void bind_association(py::module_& m) {
    // Written out by hand, since this class has no device base and its constructor has to check
    // its argument. The shared_ptr holder lets Python and the engine keep the same object alive
    // together. module_local keeps the registration private to this extension module, so another
    // module may register the same C++ type without a clash.
    py::class_<Association, std::shared_ptr<Association>> cls(m, "Association", class_doc("Association"),
                                                              py::module_local());
    // A factory lambda stands in for py::init with plain argument types so that the link can be
    // checked on the way in. Association(None, 0.5) raises TypeError and no object is made.
    cls.def(py::init([](const Association::ApiObject& api_obj, double value) {
                return std::make_shared<Association>(require_object(api_obj), value);
            }),
            py::arg("api_obj"), py::arg("value"),
            "Constructor for Association.\n\n:param api_obj: API object pointer (Fuel, Technology, or "
            "EmissionGas)\n:param value: Association value");
    // The getter returns the variant by value, but what is copied is the pointer inside it: Python
    // receives the same catalogue object, and a change made through it is seen by others that hold
    // it. In the setter the check throws before the assignment happens, so a refused None leaves
    // the old link in place.
    cls.def_property(
        "api_object", [](const Association& self) { return self.api_object; },
        [](Association& self, const Association::ApiObject& obj) { self.api_object = require_object(obj); },
        "The API object (FuelPtr, TechnologyPtr, or EmissionGasPtr).\n\n:getter: Get the API object.\n:setter: Set "
        "the API object.");
    // Goes through the accessor pair rather than a field pointer, so reads and writes from Python
    // take the same path as engine code that calls get_value and set_value.
    property(cls, "value", &Association::get_value, &Association::set_value,
             "The association value.\n\n:getter: Get the association value.\n:setter: Set the association value.");
    // With is_operator, a right-hand side that is not an Association gives NotImplemented instead
    // of a TypeError, so association == 3 is simply False. Defining __eq__ without __hash__ also
    // makes the class unhashable in Python: its objects cannot be put in a set or used as dict
    // keys.
    cls.def(
        "__eq__", [](const Association& self, const Association& other) { return self == other; }, py::is_operator(),
        py::arg("other"),
        "Equality operator for Association.\n\n:param other: The other Association object.\n:return: True if equal, "
        "False otherwise.");
    // The class documentation gives this idtag as the key under which Associations keeps an entry,
    // so it is the value to hand to remove_by_key. It needs a linked object, which is why the
    // constructor and the setter refuse None.
    cls.def("get_api_object_idtag", &Association::get_api_object_idtag,
            "Get the ID tag of the API object.\n\n:return: The ID tag as a string.");
}

void bind_associations(py::module_& m) {
    // Registered after Association, the methods below show that class by its Python name in their
    // signatures. The holder and module_local follow the same reasons as there.
    py::class_<Associations, std::shared_ptr<Associations>> cls(m, "Associations", class_doc("Associations"),
                                                                py::module_local());
    // There is no default kind, so Python has to name one. The DeviceType enumeration must be
    // registered by the time this is called, or the argument cannot be converted.
    cls.def(py::init<DeviceType>(), py::arg("dtype"),
            "Constructor for Associations.\n\n:param dtype: The device type associated with these associations.");
    // An Association constructed in Python has already passed require_object, so the engine method
    // is bound directly here, while add_object needs a wrapper.
    cls.def("add", &Associations::add, py::arg("val"),
            "Add an Association to the collection.\n\n:param val: The Association to add.");
    cls.def("remove", &Associations::remove, py::arg("val"),
            "Remove an Association from the collection.\n\n:param val: The Association to remove.");
    // Takes the key instead of the object, for callers that hold an idtag but not the Association.
    // remove takes the Association itself.
    cls.def("remove_by_key", &Associations::remove_by_key, py::arg("val"),
            "Remove an Association by its key.\n\n:param val: The key of the Association to remove.");
    // This builds the link from its parts, so it does not pass through the Python constructor of
    // Association and has to repeat the None check itself.
    cls.def(
        "add_object",
        [](Associations& self, const Association::ApiObject& api_obj, double val) {
            // The check is an argument of the call, so it finishes before add_object is entered:
            // on None the TypeError leaves the collection as it was.
            self.add_object(require_object(api_obj), val);
        },
        py::arg("api_obj"), py::arg("val"),
        "Add an API object and its associated value.\n\n:param api_obj: The API object (Fuel, Technology, or "
        "EmissionGas).\n:param val: The value associated with the object.");
}

// ---------------------------------------------------------------- energy catalogue

void bind_emission_gas(py::module_& m) {
    // EmissionGas, Fuel and Technology are the kinds an Association can link. pybind11 tries the
    // variant's alternatives in turn against the registered classes, so all three have to be
    // registered before Python passes such an object to Association or add_object.
    MIVO_BIND_CLASS(EmissionGas, EditableDevice, MIVO_EMISSION_GAS_FIELDS, "Constructor for EmissionGas.", "");
}

void bind_fuel(py::module_& m) { MIVO_BIND_CLASS(Fuel, EditableDevice, MIVO_FUEL_FIELDS, "Constructor for Fuel.", ""); }

// A further catalogue kind would need more than a binder like this one: it also has to join the
// ApiObject variant, and the None message lists the accepted kinds by name.
void bind_technology(py::module_& m) {
    MIVO_BIND_CLASS(Technology, EditableDevice, MIVO_TECHNOLOGY_FIELDS, "Constructor for Technology.", "");
}

}  // namespace mivo::bindings
