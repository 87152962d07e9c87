#pragma once
// The Python side of the device field tables (engine/devices/field_table.h):
// the constructor (argument types, keywords, defaults and the ":param"
// docstring) and the properties and methods of every row.
//
//   void bind_generator(py::module_& m) {
//       MIVO_BIND_CLASS(Generator, InjectionParent, MIVO_GENERATOR_FIELDS, "Constructor for Generator.", "\n");
//       ...what the table does not cover, on `cls`...
//   }
//
// The last two arguments are the first line of the constructor's docstring
// and what follows its last ":param" line. The expansions use the binder's
// `cls` and `C`.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "bindings/binding_helpers.h"
#include "bindings/class_docs.h"
#include "engine/devices/field_table.h"

namespace mivo::bindings {

// One line of a constructor docstring: ":param label: text".
struct DocLine {
    const char* label;
    const char* text;
};

// The docstring "summary\n\n:param a: ...\n:param b: ..." followed by `ending`
// (without a summary the lines stand alone); lines with an empty text are
// left out. No summary and no lines: "".
inline std::string init_docstring(const char* summary, std::initializer_list<DocLine> lines, const char* ending) {
    std::string doc = summary;
    bool first = true;
    for (const DocLine& line : lines) {
        if (*line.text == '\0') continue;
        if (!first)
            doc += "\n";
        else if (!doc.empty())
            doc += "\n\n";
        first = false;
        doc += ":param ";
        doc += line.label;
        doc += ": ";
        doc += line.text;
    }
    if (!doc.empty()) doc += ending;
    return doc;
}

// How a constructor argument crosses from Python: as its own type, except a
// signed step count, which Python gives unsigned (a negative one matches no
// signature) and which must fit the engine's signed type.
template <typename T>
struct py_arg {
    using type = T;
    template <typename U>
    static U&& pass(U&& value) {
        return std::forward<U>(value);
    }
};
template <>
struct py_arg<int64_t> {
    using type = size_t;
    static int64_t pass(size_t nt) { return time_steps(nt); }
};

// A new object of the bound class, owned as its Python class holds it (a
// shared or a unique pointer).
template <typename PyClass, typename... A>
auto make_held(A&&... args) {
    using T = typename PyClass::type;
    if constexpr (detail::is_shared_ptr<typename PyClass::holder_type>::value)
        return std::make_shared<T>(std::forward<A>(args)...);
    else
        return std::make_unique<T>(std::forward<A>(args)...);
}

}  // namespace mivo::bindings

// The class object `cls` of the engine class `C` (the binder's module is `m`)
// with its docstring from class_docs.h, its __init__ and the properties and
// methods of its table.
#define MIVO_BIND_CLASS(Class, Base, TABLE, summary, ending)                                      \
    using C = Class;                                                                            \
    ::pybind11::class_<C, Base, ::std::shared_ptr<C>> cls(m, #Class, ::mivo::bindings::class_doc(#Class), \
                                                         ::pybind11::module_local());          \
    MIVO_BIND_FIELDS(TABLE, summary, ending)

// __init__ from the table (types, keywords, defaults, docstring), then the
// properties and methods of its rows.
#define MIVO_BIND_FIELDS(TABLE, summary, ending) \
    MIVO_BIND_INIT(TABLE, summary, ending);      \
    MIVO_BIND_PROPERTIES(TABLE)

#define MIVO_BIND_INIT(TABLE, summary, ending)                                                              \
    cls.def(::pybind11::init([](MIVO_FT_TAIL(TABLE(MIVO_PY_PARAM))) {                                       \
                auto made_ = ::mivo::bindings::make_held<decltype(cls)>(MIVO_FT_TAIL(TABLE(MIVO_PY_PASS)));   \
                TABLE(MIVO_PY_AFTER)                                                                         \
                return made_;                                                                                \
            }),                                                                                              \
            MIVO_FT_TAIL(TABLE(MIVO_PY_ARG)),                                                                \
            ::mivo::bindings::init_docstring(summary, {TABLE(MIVO_PY_DOC)}, ending).c_str())

// The keywords with their defaults, for a constructor the binder writes itself.
#define MIVO_PY_ARGS(TABLE) MIVO_FT_TAIL(TABLE(MIVO_PY_ARG))
// The docstring lines, as an initializer list for init_docstring.
#define MIVO_PY_DOCS(TABLE) {TABLE(MIVO_PY_DOC)}

#define MIVO_BIND_PROPERTIES(TABLE) TABLE(MIVO_PY_BIND)

// ---------------------------------------------------------------- arguments

#define MIVO_PY_PARAM(kind, ...) MIVO_PY_PARAM_##kind(__VA_ARGS__)
#define MIVO_PY_PARAM_ARG(T, name, ...) , typename ::mivo::bindings::py_arg<T>::type name
#define MIVO_PY_PARAM_ARG_PY MIVO_PY_PARAM_ARG
#define MIVO_PY_PARAM_ARG_KW MIVO_PY_PARAM_ARG
#define MIVO_PY_PARAM_VAL MIVO_PY_PARAM_ARG
#define MIVO_PY_PARAM_PROF MIVO_PY_PARAM_ARG
#define MIVO_PY_PARAM_DENSE MIVO_PY_PARAM_ARG
#define MIVO_PY_PARAM_FIELD(...)
#define MIVO_PY_PARAM_FILL(...)
#define MIVO_PY_PARAM_FILL_BY_HAND(...)
#define MIVO_PY_PARAM_CPP_FILL(...)
#define MIVO_PY_PARAM_AT(...)
#define MIVO_PY_PARAM_DOC(...)
#define MIVO_PY_PARAM_PY_FILL MIVO_PY_PARAM_ARG

#define MIVO_PY_PASS(kind, ...) MIVO_PY_PASS_##kind(__VA_ARGS__)
#define MIVO_PY_PASS_ARG(T, name, ...) , ::mivo::bindings::py_arg<T>::pass(::std::move(name))
#define MIVO_PY_PASS_ARG_PY MIVO_PY_PASS_ARG
#define MIVO_PY_PASS_ARG_KW MIVO_PY_PASS_ARG
#define MIVO_PY_PASS_VAL MIVO_PY_PASS_ARG
#define MIVO_PY_PASS_PROF MIVO_PY_PASS_ARG
#define MIVO_PY_PASS_DENSE MIVO_PY_PASS_ARG
#define MIVO_PY_PASS_FIELD(...)
#define MIVO_PY_PASS_FILL(...)
#define MIVO_PY_PASS_FILL_BY_HAND(...)
#define MIVO_PY_PASS_CPP_FILL(...)
#define MIVO_PY_PASS_AT(...)
#define MIVO_PY_PASS_DOC(...)
#define MIVO_PY_PASS_PY_FILL(...)

// What the Python constructor does after the engine's: the PY_FILL rows.
#define MIVO_PY_AFTER(kind, ...) MIVO_PY_AFTER_##kind(__VA_ARGS__)
#define MIVO_PY_AFTER_ARG(...)
#define MIVO_PY_AFTER_ARG_PY(...)
#define MIVO_PY_AFTER_ARG_KW(...)
#define MIVO_PY_AFTER_VAL(...)
#define MIVO_PY_AFTER_PROF(...)
#define MIVO_PY_AFTER_DENSE(...)
#define MIVO_PY_AFTER_FIELD(...)
#define MIVO_PY_AFTER_FILL(...)
#define MIVO_PY_AFTER_FILL_BY_HAND(...)
#define MIVO_PY_AFTER_CPP_FILL(...)
#define MIVO_PY_AFTER_AT(...)
#define MIVO_PY_AFTER_DOC(...)
#define MIVO_PY_AFTER_PY_FILL(type, name, member, def, doc) made_->member.fill(name);

// ---------------------------------------------------------------- keywords and defaults

#define MIVO_PY_ARG(kind, ...) MIVO_PY_ARG_##kind(__VA_ARGS__)
#define MIVO_PY_ARG_ARG(type, name, def, doc) , ::pybind11::arg(#name) MIVO_FT_DEFAULT(def)
#define MIVO_PY_ARG_ARG_PY(type, name, def, py_def, doc) , ::pybind11::arg(#name) MIVO_FT_DEFAULT(py_def)
#define MIVO_PY_ARG_ARG_KW(type, name, keyword, def, doc) , ::pybind11::arg(keyword) MIVO_FT_DEFAULT(def)
#define MIVO_PY_ARG_VAL(type, name, member, def, doc, access, pydoc) , ::pybind11::arg(#name) MIVO_FT_DEFAULT(def)
#define MIVO_PY_ARG_PROF MIVO_PY_ARG_VAL
#define MIVO_PY_ARG_DENSE MIVO_PY_ARG_VAL
#define MIVO_PY_ARG_FIELD(...)
#define MIVO_PY_ARG_FILL(...)
#define MIVO_PY_ARG_FILL_BY_HAND(...)
#define MIVO_PY_ARG_CPP_FILL(...)
#define MIVO_PY_ARG_AT(...)
#define MIVO_PY_ARG_DOC(...)
#define MIVO_PY_ARG_PY_FILL(type, name, member, def, doc) , ::pybind11::arg(#name) MIVO_FT_DEFAULT(def)

// ---------------------------------------------------------------- docstring lines

#define MIVO_PY_DOC(kind, ...) MIVO_PY_DOC_##kind(__VA_ARGS__)
#define MIVO_PY_DOC_ARG(type, name, def, doc) ::mivo::bindings::DocLine{#name, doc},
#define MIVO_PY_DOC_ARG_PY(type, name, def, py_def, doc) ::mivo::bindings::DocLine{#name, doc},
#define MIVO_PY_DOC_ARG_KW(type, name, keyword, def, doc) ::mivo::bindings::DocLine{keyword, doc},
#define MIVO_PY_DOC_VAL(type, name, member, def, doc, access, pydoc) ::mivo::bindings::DocLine{#name, doc},
#define MIVO_PY_DOC_PROF MIVO_PY_DOC_VAL
#define MIVO_PY_DOC_DENSE MIVO_PY_DOC_VAL
#define MIVO_PY_DOC_FIELD(...)
#define MIVO_PY_DOC_FILL(...)
#define MIVO_PY_DOC_FILL_BY_HAND(...)
#define MIVO_PY_DOC_CPP_FILL(...)
#define MIVO_PY_DOC_AT(...)
#define MIVO_PY_DOC_DOC(label, text) ::mivo::bindings::DocLine{label, text},
#define MIVO_PY_DOC_PY_FILL(type, name, member, def, doc) ::mivo::bindings::DocLine{#name, doc},

// ---------------------------------------------------------------- properties and methods

#define MIVO_PY_BIND(kind, ...) MIVO_PY_BIND_##kind(__VA_ARGS__)
#define MIVO_PY_BIND_ARG(...)
#define MIVO_PY_BIND_ARG_PY(...)
#define MIVO_PY_BIND_ARG_KW(...)
#define MIVO_PY_BIND_VAL(type, name, member, def, doc, access, pydoc) MIVO_PY_ACCESS_##access(member, pydoc)
#define MIVO_PY_BIND_PROF MIVO_PY_BIND_VAL
#define MIVO_PY_BIND_DENSE MIVO_PY_BIND_VAL
#define MIVO_PY_BIND_FIELD(type, member, init, access, pydoc) MIVO_PY_ACCESS_##access(member, pydoc)
#define MIVO_PY_BIND_FILL(member, method, doc) ::mivo::bindings::fill_method(cls, #method, &C::member, doc);
#define MIVO_PY_BIND_FILL_BY_HAND(method, doc) ::mivo::bindings::fill_method(cls, #method, &C::method, doc);
#define MIVO_PY_BIND_CPP_FILL(...)
#define MIVO_PY_BIND_AT(member, doc) \
    ::mivo::bindings::step_read_method(cls, "get_" #member "_at", &C::get_##member##_at, doc);
#define MIVO_PY_BIND_DOC(...)
#define MIVO_PY_BIND_PY_FILL(...)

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
#define MIVO_PY_ACCESS_PUB_SET(m, doc) ::mivo::bindings::property_with_setter(cls, #m, &C::m, &C::set_##m, doc);
#define MIVO_PY_ACCESS_PUB_VIEW(m, doc) ::mivo::bindings::profile_property(cls, #m, &C::m, doc);
#define MIVO_PY_ACCESS_PUB_VIEW_SET(m, doc) \
    ::mivo::bindings::profile_property_with_setter(cls, #m, &C::m, &C::set_##m, doc);
#define MIVO_PY_ACCESS_PUB_COPY(m, doc) ::mivo::bindings::profile_copy_property(cls, #m, &C::m, doc);
#define MIVO_PY_ACCESS_PUB_HELD(m, doc) ::mivo::bindings::held_property(cls, #m, &C::m, doc);
#define MIVO_PY_ACCESS_CPP(m, doc)
#define MIVO_PY_ACCESS_CPP_GET(m, doc)
#define MIVO_PY_ACCESS_CPP_VIEW(m, doc)
#define MIVO_PY_ACCESS_NONE(m, doc)
