// Study definitions (contingencies, remedial actions, investments and their
// groups), market units and owners, the energy catalogue (fuels, emission
// gases, technologies) and the associations that tie devices to it.

#include <memory>
#include <string>
#include <variant>

#include "bindings/binding_helpers.h"
#include "bindings/binding_helpers_catalogue.h"
#include "bindings/registration.h"
#include "engine/devices/association.h"
#include "engine/devices/contingency.h"
#include "engine/devices/energy_catalogue.h"
#include "engine/devices/groupings.h"
#include "engine/devices/investment.h"
#include "engine/devices/remedial_action.h"

namespace mivo::bindings {

namespace {

constexpr const char* kNoneApiObject = "api_obj must be a Fuel, Technology or EmissionGas, not None";

// An association must link an object: None is refused before anything
// changes (an empty link has no idtag to key or compare by).
const Association::ApiObject& require_object(const Association::ApiObject& obj) {
    if (std::visit([](const auto& p) { return p == nullptr; }, obj)) throw py::type_error(kNoneApiObject);
    return obj;
}

}  // namespace

// ---------------------------------------------------------------- contingencies

void bind_contingency_group(py::module_& m) {
    py::class_<ContingencyGroup, EditableDevice, std::shared_ptr<ContingencyGroup>> cls(m, "ContingencyGroup",
                                                                                       py::module_local());
    cls.def(py::init<std::string, const std::string&, std::string, std::string, bool>(), py::arg("name") = "",
            py::arg("idtag") = "", py::arg("code") = "", py::arg("category") = "", py::arg("active") = true,
            "Constructor for ContingencyGroup.\n\n:param name: Name of the contingency group\n:param idtag: ID tag "
            "for the group\n:param code: Code for the group\n:param category: Category of the contingency "
            "group\n:param active: Whether the contingency group participates in simulations");
    property(cls, "category", &ContingencyGroup::get_category, &ContingencyGroup::set_category,
             "Category of the contingency group.\n\n:getter: Get the category.\n:setter: Set the category.");
    property(cls, "active", &ContingencyGroup::get_active, &ContingencyGroup::set_active,
             "Whether the contingency group participates in simulations.");
}

void bind_contingency(py::module_& m) {
    py::class_<Contingency, EditableDevice, std::shared_ptr<Contingency>> cls(m, "Contingency", py::module_local());
    cls.def(py::init<const std::string&, std::string, std::string, std::string, ContingencyOperationTypes, double,
                     std::shared_ptr<ContingencyGroup>, DeviceType>(),
            py::arg("idtag") = "", py::arg("device_idtag") = "", py::arg("name") = "", py::arg("code") = "",
            py::arg("prop") = ContingencyOperationTypes::Active, py::arg("value") = 0.0,
            py::arg("group") = py::none(), py::arg("tpe") = DeviceType::NoDevice, ":param tpe: DeviceType");
    property(cls, "prop", &Contingency::get_prop, &Contingency::set_prop,
             "Property indicating the contingency operation type.\n\n:getter: Get the operation type.\n:setter: Set "
             "the operation type.");
    property(cls, "value", &Contingency::get_value, &Contingency::set_value,
             "Value associated with the contingency.\n\n:getter: Get the value.\n:setter: Set the value.");
    device_reference(cls, "group", &Contingency::get_group, &Contingency::set_group,
             "Contingency group pointer.\n\n:getter: Get the group pointer.\n:setter: Set the group pointer.");
    property(cls, "device_idtag", &Contingency::get_device_idtag, &Contingency::set_device_idtag,
             "Device ID tag associated with the contingency.\n\n:getter: Get the device ID tag.\n:setter: Set the "
             "device ID tag.");
    property(cls, "tpe", &Contingency::get_tpe, &Contingency::set_tpe,
             "DeviceType.\n\n:getter: Get the device DeviceType.\n:setter: Set the device DeviceType.");
}

// ---------------------------------------------------------------- remedial actions

void bind_remedial_action_group(py::module_& m) {
    py::class_<RemedialActionGroup, EditableDevice, std::shared_ptr<RemedialActionGroup>> cls(
        m, "RemedialActionGroup", py::module_local());
    four_text_constructor<RemedialActionGroup>(
        cls, {"name", ""}, {"idtag", ""}, {"code", ""}, {"category", ""},
        "Constructor for RemedialActionGroup.\n\n:param name: Name of the remedial action group\n:param idtag: ID "
        "tag for the group\n:param code: Code for the group\n:param category: Category of the remedial action "
        "group");
    property(cls, "category", &RemedialActionGroup::get_category, &RemedialActionGroup::set_category,
             "Category of the remedial action group.\n\n:getter: Get the category.\n:setter: Set the category.");
}

void bind_remedial_action(py::module_& m) {
    py::class_<RemedialAction, EditableDevice, std::shared_ptr<RemedialAction>> cls(m, "RemedialAction",
                                                                                   py::module_local());
    cls.def(py::init<const std::string&, std::string, std::string, std::string, ContingencyOperationTypes, double,
                     std::shared_ptr<RemedialActionGroup>>(),
            py::arg("idtag") = "", py::arg("device_idtag") = "", py::arg("name") = "", py::arg("code") = "",
            py::arg("prop") = ContingencyOperationTypes::Active, py::arg("value") = 0.0,
            py::arg("group") = py::none(),
            "Constructor for RemedialAction.\n\n:param idtag: Remedial action ID tag\n:param device_idtag: Device ID "
            "tag\n:param name: Name of the remedial action\n:param code: Code for the remedial action\n:param prop: "
            "Contingency operation type\n:param value: Value associated with the remedial action\n:param group: "
            "Pointer to the associated remedial action group");
    property(cls, "prop", &RemedialAction::get_prop, &RemedialAction::set_prop,
             "Property indicating the contingency operation type.\n\n:getter: Get the operation type.\n:setter: Set "
             "the operation type.");
    property(cls, "value", &RemedialAction::get_value, &RemedialAction::set_value,
             "Value associated with the remedial action.\n\n:getter: Get the value.\n:setter: Set the value.");
    device_reference(cls, "group", &RemedialAction::get_group, &RemedialAction::set_group,
             "Pointer to the associated remedial action group.\n\n:getter: Get the group pointer.\n:setter: Set the "
             "group pointer.");
    property(cls, "device_idtag", &RemedialAction::get_device_idtag, &RemedialAction::set_device_idtag,
             "Device ID tag associated with the remedial action.\n\n:getter: Get the device ID tag.\n:setter: Set the "
             "device ID tag.");
}

// ---------------------------------------------------------------- investments

void bind_investment_group(py::module_& m) {
    py::class_<InvestmentGroup, EditableDevice, std::shared_ptr<InvestmentGroup>> cls(m, "InvestmentGroup",
                                                                                     py::module_local());
    four_text_constructor<InvestmentGroup>(
        cls, {"name", ""}, {"idtag", ""}, {"code", ""}, {"category", ""},
        "Constructor for InvestmentGroup.\n\n:param name: Name of the investment group\n:param idtag: ID tag for "
        "the group\n:param code: Code for the group\n:param category: Category of the investment group");
    property(cls, "category", &InvestmentGroup::get_category, &InvestmentGroup::set_category,
             "Category of the investment group.\n\n:getter: Get the category.\n:setter: Set the category.");
}

void bind_investment(py::module_& m) {
    py::class_<Investment, EditableDevice, std::shared_ptr<Investment>> cls(m, "Investment", py::module_local());
    cls.def(py::init<const std::string&, std::string, std::string, std::string, double, double, bool,
                     std::shared_ptr<InvestmentGroup>>(),
            py::arg("idtag") = "", py::arg("device_idtag") = "", py::arg("name") = "", py::arg("code") = "",
            py::arg("CAPEX") = 0.0, py::arg("OPEX") = 0.0, py::arg("status") = true, py::arg("group") = py::none(),
            "Constructor for Investment.\n\n:param idtag: Investment ID tag\n:param device_idtag: Device ID "
            "tag\n:param name: Name of the investment\n:param code: Code for the investment\n:param CAPEX: Capital "
            "expenditure\n:param OPEX: Operational expenditure\n:param status_: Investment status (active or "
            "not)\n:param group: Pointer to the associated InvestmentGroup");
    property(cls, "device_idtag", &Investment::get_device_idtag, &Investment::set_device_idtag,
             "Device ID tag associated with the investment.\n\n:getter: Get the device ID tag.\n:setter: Set the "
             "device ID tag.");
    property(cls, "CAPEX", &Investment::get_CAPEX, &Investment::set_CAPEX,
             "Capital expenditure of the investment.\n\n:getter: Get the CAPEX.\n:setter: Set the CAPEX.");
    property(cls, "OPEX", &Investment::get_OPEX, &Investment::set_OPEX,
             "Operational expenditure of the investment.\n\n:getter: Get the OPEX.\n:setter: Set the OPEX.");
    property(cls, "status", &Investment::get_status, &Investment::set_status,
             "Status of the investment (active or inactive).\n\n:getter: Check if the investment is active.\n:setter: "
             "Set the investment status.");
    device_reference(cls, "group", &Investment::get_group, &Investment::set_group,
             "Pointer to the associated InvestmentGroup.\n\n:getter: Get the investment group pointer.\n:setter: Set "
             "the investment group pointer.");
}

// ---------------------------------------------------------------- market units and owners

void bind_market_unit(py::module_& m) {
    py::class_<MarketUnit, EditableDevice, std::shared_ptr<MarketUnit>> cls(m, "MarketUnit", py::module_local());
    four_text_constructor<MarketUnit>(cls, {"name", ""}, {"code", ""}, {"idtag", ""}, {"color", kDefaultGroupColor});
    property(cls, "color", &MarketUnit::get_color, &MarketUnit::set_color);
}

void bind_owner(py::module_& m) {
    py::class_<Owner, EditableDevice, std::shared_ptr<Owner>> cls(m, "Owner", py::module_local());
    four_text_constructor<Owner>(cls, {"name", ""}, {"code", ""}, {"idtag", ""}, {"color", kDefaultGroupColor});
    property(cls, "address", &Owner::get_address, &Owner::set_address);
    property(cls, "color", &Owner::get_color, &Owner::set_color);
}

// ---------------------------------------------------------------- associations

void bind_association(py::module_& m) {
    py::class_<Association, std::shared_ptr<Association>> cls(m, "Association", py::module_local());
    cls.def(py::init([](const Association::ApiObject& api_obj, double value) {
                return std::make_shared<Association>(require_object(api_obj), value);
            }),
            py::arg("api_obj"), py::arg("value"),
            "Constructor for Association.\n\n:param api_obj: API object pointer (Fuel, Technology, or "
            "EmissionGas)\n:param value: Association value");
    cls.def_property(
        "api_object", [](const Association& self) { return self.api_object; },
        [](Association& self, const Association::ApiObject& obj) { self.api_object = require_object(obj); },
        "The API object (FuelPtr, TechnologyPtr, or EmissionGasPtr).\n\n:getter: Get the API object.\n:setter: Set "
        "the API object.");
    property(cls, "value", &Association::get_value, &Association::set_value,
             "The association value.\n\n:getter: Get the association value.\n:setter: Set the association value.");
    cls.def(
        "__eq__", [](const Association& self, const Association& other) { return self == other; }, py::is_operator(),
        py::arg("other"),
        "Equality operator for Association.\n\n:param other: The other Association object.\n:return: True if equal, "
        "False otherwise.");
    cls.def("get_api_object_idtag", &Association::get_api_object_idtag,
            "Get the ID tag of the API object.\n\n:return: The ID tag as a string.");
}

void bind_associations(py::module_& m) {
    py::class_<Associations, std::shared_ptr<Associations>> cls(m, "Associations", py::module_local());
    cls.def(py::init<DeviceType>(), py::arg("dtype"),
            "Constructor for Associations.\n\n:param dtype: The device type associated with these associations.");
    cls.def("add", &Associations::add, py::arg("val"),
            "Add an Association to the collection.\n\n:param val: The Association to add.");
    cls.def("remove", &Associations::remove, py::arg("val"),
            "Remove an Association from the collection.\n\n:param val: The Association to remove.");
    cls.def("remove_by_key", &Associations::remove_by_key, py::arg("val"),
            "Remove an Association by its key.\n\n:param val: The key of the Association to remove.");
    cls.def(
        "add_object",
        [](Associations& self, const Association::ApiObject& api_obj, double val) {
            self.add_object(require_object(api_obj), val);
        },
        py::arg("api_obj"), py::arg("val"),
        "Add an API object and its associated value.\n\n:param api_obj: The API object (Fuel, Technology, or "
        "EmissionGas).\n:param val: The value associated with the object.");
}

// ---------------------------------------------------------------- energy catalogue

void bind_emission_gas(py::module_& m) {
    py::class_<EmissionGas, EditableDevice, std::shared_ptr<EmissionGas>> cls(m, "EmissionGas", py::module_local());
    three_text_init<EmissionGas>(cls,
                                 "Constructor for EmissionGas.\n\n:param name: Name of the emission gas\n:param "
                                 "idtag: ID tag for the emission gas\n:param code: Code for the emission gas",
                                 "EmissionGas");
    property(cls, "cost", &EmissionGas::get_cost, &EmissionGas::set_cost,
             "Cost associated with the emission gas.\n\n:getter: Get the cost.\n:setter: Set the cost.");
    property(cls, "color", &EmissionGas::get_color, &EmissionGas::set_color,
             "Color representation of the emission gas.\n\n:getter: Get the color.\n:setter: Set the color.");
}

void bind_fuel(py::module_& m) {
    py::class_<Fuel, EditableDevice, std::shared_ptr<Fuel>> cls(m, "Fuel", py::module_local());
    three_text_init<Fuel>(cls,
                          "Constructor for Fuel.\n\n:param name: Name of the fuel\n:param idtag: ID tag for the "
                          "fuel\n:param code: Code for the fuel",
                          "Fuel");
    property(cls, "cost", &Fuel::get_cost, &Fuel::set_cost,
             "Cost associated with the fuel.\n\n:getter: Get the cost.\n:setter: Set the cost.");
    property(cls, "color", &Fuel::get_color, &Fuel::set_color,
             "Color representation of the fuel.\n\n:getter: Get the color.\n:setter: Set the color.");
}

void bind_technology(py::module_& m) {
    py::class_<Technology, EditableDevice, std::shared_ptr<Technology>> cls(m, "Technology", py::module_local());
    three_text_init<Technology>(cls,
                                "Constructor for Technology.\n\n:param name: Name of the technology\n:param idtag: "
                                "ID tag for the technology\n:param code: Code for the technology",
                                "Technology");
    property(cls, "name2", &Technology::get_name2, &Technology::set_name2,
             "The secondary name of the technology.\n\n:getter: Get the secondary name.\n:setter: Set the secondary "
             "name.");
    property(cls, "name3", &Technology::get_name3, &Technology::set_name3,
             "The tertiary name of the technology.\n\n:getter: Get the tertiary name.\n:setter: Set the tertiary "
             "name.");
    property(cls, "name4", &Technology::get_name4, &Technology::set_name4,
             "The quaternary name of the technology.\n\n:getter: Get the quaternary name.\n:setter: Set the "
             "quaternary name.");
    property(cls, "color", &Technology::get_color, &Technology::set_color,
             "Color representation of the technology.\n\n:getter: Get the color.\n:setter: Set the color.");
}

}  // namespace mivo::bindings
