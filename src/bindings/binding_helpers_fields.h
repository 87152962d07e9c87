#pragma once
// The Python side of the device field tables (engine/devices/field_table.h):
// the constructor (argument types, keywords, defaults and the ":param"
// docstring) and the properties and methods of every row.
//
//   void bind_generator(py::module_& m) {
//       using C = Generator;
//       py::class_<C, InjectionParent, std::shared_ptr<C>> cls(m, "Generator", py::module_local());
//       MIVO_BIND_FIELDS(MIVO_GENERATOR_FIELDS, "Constructor for Generator.", "\n");
//       ...what the table does not cover...
//   }
//
// The expansions use the binder's `cls` and `C`.

#include <initializer_list>
#include <string>

#include "bindings/binding_helpers.h"
#include "engine/devices/field_table.h"

namespace mivo::bindings {

// One line of a constructor docstring: ":param label: text".
struct DocLine {
    const char* label;
    const char* text;
};

// The docstring "summary\n\n:param a: ...\n:param b: ..." followed by `ending`;
// lines with an empty text are left out. No summary and no lines: "".
inline std::string init_docstring(const char* summary, std::initializer_list<DocLine> lines, const char* ending) {
    std::string doc = summary;
    bool first = true;
    for (const DocLine& line : lines) {
        if (*line.text == '\0') continue;
        doc += first ? "\n\n" : "\n";
        first = false;
        doc += ":param ";
        doc += line.label;
        doc += ": ";
        doc += line.text;
    }
    if (!doc.empty()) doc += ending;
    return doc;
}

}  // namespace mivo::bindings

// __init__ from the table (types, keywords, defaults, docstring), then the
// properties and methods of its rows.
#define MIVO_BIND_FIELDS(TABLE, summary, ending) \
    MIVO_BIND_INIT(TABLE, summary, ending);      \
    MIVO_BIND_PROPERTIES(TABLE)

#define MIVO_BIND_INIT(TABLE, summary, ending)                                                        \
    cls.def(::pybind11::init<MIVO_FT_TAIL(TABLE(MIVO_PY_TYPE))>(), MIVO_FT_TAIL(TABLE(MIVO_PY_ARG)), \
            ::mivo::bindings::init_docstring(summary, {TABLE(MIVO_PY_DOC)}, ending).c_str())

// The keywords with their defaults, for a constructor the binder writes itself.
#define MIVO_PY_ARGS(TABLE) MIVO_FT_TAIL(TABLE(MIVO_PY_ARG))
// The docstring lines, as an initializer list for init_docstring.
#define MIVO_PY_DOCS(TABLE) {TABLE(MIVO_PY_DOC)}

#define MIVO_BIND_PROPERTIES(TABLE) TABLE(MIVO_PY_BIND)

// ---------------------------------------------------------------- argument types

#define MIVO_PY_TYPE(kind, ...) MIVO_PY_TYPE_##kind(__VA_ARGS__)
#define MIVO_PY_TYPE_ARG(type, ...) , type
#define MIVO_PY_TYPE_VAL(type, ...) , type
#define MIVO_PY_TYPE_PROF(type, ...) , type
#define MIVO_PY_TYPE_DENSE(type, ...) , type
#define MIVO_PY_TYPE_FIELD(...)
#define MIVO_PY_TYPE_FILL(...)
#define MIVO_PY_TYPE_FILL_BY_HAND(...)
#define MIVO_PY_TYPE_CPP_FILL(...)
#define MIVO_PY_TYPE_AT(...)
#define MIVO_PY_TYPE_DOC(...)

// ---------------------------------------------------------------- keywords and defaults

#define MIVO_PY_ARG(kind, ...) MIVO_PY_ARG_##kind(__VA_ARGS__)
#define MIVO_PY_ARG_ARG(type, name, def, doc) , ::pybind11::arg(#name) MIVO_FT_DEFAULT(def)
#define MIVO_PY_ARG_VAL(type, name, member, def, doc, access, pydoc) , ::pybind11::arg(#name) MIVO_FT_DEFAULT(def)
#define MIVO_PY_ARG_PROF MIVO_PY_ARG_VAL
#define MIVO_PY_ARG_DENSE MIVO_PY_ARG_VAL
#define MIVO_PY_ARG_FIELD(...)
#define MIVO_PY_ARG_FILL(...)
#define MIVO_PY_ARG_FILL_BY_HAND(...)
#define MIVO_PY_ARG_CPP_FILL(...)
#define MIVO_PY_ARG_AT(...)
#define MIVO_PY_ARG_DOC(...)

// ---------------------------------------------------------------- docstring lines

#define MIVO_PY_DOC(kind, ...) MIVO_PY_DOC_##kind(__VA_ARGS__)
#define MIVO_PY_DOC_ARG(type, name, def, doc) ::mivo::bindings::DocLine{#name, doc},
#define MIVO_PY_DOC_VAL(type, name, member, def, doc, access, pydoc) ::mivo::bindings::DocLine{#name, doc},
#define MIVO_PY_DOC_PROF MIVO_PY_DOC_VAL
#define MIVO_PY_DOC_DENSE MIVO_PY_DOC_VAL
#define MIVO_PY_DOC_FIELD(...)
#define MIVO_PY_DOC_FILL(...)
#define MIVO_PY_DOC_FILL_BY_HAND(...)
#define MIVO_PY_DOC_CPP_FILL(...)
#define MIVO_PY_DOC_AT(...)
#define MIVO_PY_DOC_DOC(label, text) ::mivo::bindings::DocLine{label, text},

// ---------------------------------------------------------------- properties and methods

#define MIVO_PY_BIND(kind, ...) MIVO_PY_BIND_##kind(__VA_ARGS__)
#define MIVO_PY_BIND_ARG(...)
#define MIVO_PY_BIND_VAL(type, name, member, def, doc, access, pydoc) MIVO_PY_ACCESS_##access(member, pydoc)
#define MIVO_PY_BIND_PROF MIVO_PY_BIND_VAL
#define MIVO_PY_BIND_DENSE MIVO_PY_BIND_VAL
#define MIVO_PY_BIND_FIELD(type, member, init, access, pydoc) MIVO_PY_ACCESS_##access(member, pydoc)
#define MIVO_PY_BIND_FILL(member, method, doc) ::mivo::bindings::fill_method(cls, #method, &C::method, doc);
#define MIVO_PY_BIND_FILL_BY_HAND(method, doc) ::mivo::bindings::fill_method(cls, #method, &C::method, doc);
#define MIVO_PY_BIND_CPP_FILL(...)
#define MIVO_PY_BIND_AT(member, doc) \
    ::mivo::bindings::step_read_method(cls, "get_" #member "_at", &C::get_##member##_at, doc);
#define MIVO_PY_BIND_DOC(...)

#define MIVO_PY_ACCESS_RW(m, doc) ::mivo::bindings::property(cls, #m, &C::get_##m, &C::set_##m, doc);
#define MIVO_PY_ACCESS_GET MIVO_PY_ACCESS_RW
#define MIVO_PY_ACCESS_HAND MIVO_PY_ACCESS_RW
#define MIVO_PY_ACCESS_RO(m, doc) ::mivo::bindings::readonly(cls, #m, &C::get_##m, doc);
#define MIVO_PY_ACCESS_RO_VIEW(m, doc) ::mivo::bindings::readonly_profile(cls, #m, &C::get_##m, doc);
#define MIVO_PY_ACCESS_VIEW(m, doc) ::mivo::bindings::profile_property(cls, #m, &C::get_##m, &C::set_##m, doc);
#define MIVO_PY_ACCESS_VIEW_GET MIVO_PY_ACCESS_VIEW
#define MIVO_PY_ACCESS_COPY(m, doc) \
    ::mivo::bindings::profile_copy_property(cls, #m, &C::get_##m, &C::set_##m, doc);
#define MIVO_PY_ACCESS_HELD(m, doc) ::mivo::bindings::held_property(cls, #m, &C::get_##m, &C::set_##m, doc);
#define MIVO_PY_ACCESS_PUB(m, doc) ::mivo::bindings::property(cls, #m, &C::m, doc);
#define MIVO_PY_ACCESS_PUB_VIEW(m, doc) ::mivo::bindings::profile_property(cls, #m, &C::m, doc);
#define MIVO_PY_ACCESS_PUB_COPY(m, doc) ::mivo::bindings::profile_copy_property(cls, #m, &C::m, doc);
#define MIVO_PY_ACCESS_PUB_HELD(m, doc) ::mivo::bindings::held_property(cls, #m, &C::m, doc);
#define MIVO_PY_ACCESS_CPP(m, doc)
#define MIVO_PY_ACCESS_CPP_GET(m, doc)
#define MIVO_PY_ACCESS_CPP_VIEW(m, doc)
#define MIVO_PY_ACCESS_NONE(m, doc)
