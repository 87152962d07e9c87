#pragma once
// Field tables: a device class declares its constructor arguments and fields
// once, in one X-macro table beside the class, and the constructor's
// declaration, its member initialisers, the members and their accessors (and,
// in the bindings, the Python constructor and properties) are expanded from
// it. What a class does beyond the table (a constructor step that computes a
// field, a setter that validates) is written by hand next to it.
//
// A table lists the constructor's arguments in their order, each row
// F(KIND, ...):
//
//   ARG(type, name, default, doc)
//       an argument the table does not store (it goes to the base class or
//       to the constructor's own steps)
//   ARG_PY(type, name, default, py_default, doc)
//       the same, with another default in Python than in C++
//   ARG_KW(type, name, keyword, default, doc)
//       the same, with another keyword in Python (a C++ keyword there)
//   VAL(type, name, member, default, doc, access, pydoc)
//       an argument stored in `type member`
//   PROF(type, name, member, default, doc, access, pydoc)
//       an argument that fills `Profile<type> member` of nt steps (sparse)
//   DENSE(type, name, member, default, doc, access, pydoc)
//       the same, stored dense
//   FIELD(type, member, init, access, pydoc)
//       a member without an argument, initialised with `init` (in
//       parentheses; it may use the arguments, which end in '_')
//   FILL(member, method, doc)      method(value) fills the profile member
//   FILL_BY_HAND(method, doc)      a fill method the class writes itself
//   CPP_FILL(member, method)       a fill method without a Python binding
//   AT(member, doc)                get_<member>_at(t) reads one step
//   DOC(label, text)               a docstring line ":param label: text" of
//                                  its own (a line that covers several
//                                  arguments, or stands out of order)
//   PY_FILL(type, name, member, default, doc)
//                                  an argument of the Python constructor
//                                  only: the binding fills the profile
//                                  member with it after construction
//
// An empty default makes the argument required. `doc` is the argument's
// line in the Python constructor's docstring ("" for none), `pydoc` the
// Python property's docstring. `access` names the accessors of the member:
//
//   RW        get_<m>() const (a copy, or a const reference for class
//             types) and set_<m>(value); a Python property over them
//   GET       the getter only: set_<m> is written by hand (it validates or
//             updates other fields); a Python property over both
//   RO        the getter only; a read-only Python property
//   RO_VIEW   const T& get_<m>() const; a read-only live view in Python
//   VIEW      Profile<T>& get_<m>() and set_<m>: a live view in Python
//   VIEW_GET  the live getter only: set_<m> is written by hand
//   COPY      Profile<T> get_<m>() const and set_<m>: each Python read is a
//             new copy
//   HELD      H& get_<m>() and set_<m> for an object held by value (an
//             association list, a curve): a live view in Python
//   HAND      both accessors written by hand; a Python property over them
//   PUB       no accessors: the Python property reads and writes the field
//   PUB_VIEW  no accessors: a live Python view of the profile field
//   PUB_SET   no getter: the Python property reads the field and writes
//             through set_<m>, which the class writes by hand
//   PUB_VIEW_SET  a live Python view of the profile field, written through
//             set_<m>, which the class writes by hand
//   PUB_COPY  no accessors: each Python read of the profile is a new copy
//   PUB_HELD  no accessors: a live Python view of the held field
//   CPP       get_<m>/set_<m> as RW, no Python property
//   CPP_GET   the getter of RW only, no Python property
//   CPP_VIEW  the accessors of VIEW, no Python property
//   NONE      a plain member: no accessors, no Python property
//
// The expansions (a class and its table MIVO_<CLASS>_FIELDS):
//
//   in the class:  Generator(MIVO_CONSTRUCTOR_DECLARATION(MIVO_GENERATOR_FIELDS));
//                  MIVO_FIELD_MEMBERS(MIVO_GENERATOR_FIELDS)
//                  MIVO_PROFILE_LENGTHS_OVERRIDE(InjectionParent, MIVO_GENERATOR_FIELDS)
//   in the source: Generator::Generator(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_GENERATOR_FIELDS))
//                      : InjectionParent(nt_, ...) MIVO_MEMBER_INITIALISERS(MIVO_GENERATOR_FIELDS) { ... }
//   or, for a constructor defined in the class:
//                  Zone(MIVO_INLINE_CONSTRUCTOR_PARAMETERS(MIVO_ZONE_FIELDS)) : GenericAreaGroup(...) {}
//
// In the definition every argument is named with a trailing '_' (P_, nt_),
// so that it does not hide the member of the same name.

#include <type_traits>

#include "utils/profile.h"

namespace mivo {

// What a generated getter returns and a generated setter takes: scalars and
// enumerations by value, class types by const reference.
template <typename T>
using field_get_t = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

// The element type of a profile member.
template <typename P>
using profile_value_t = typename std::remove_cvref_t<P>::value_type;

template <typename M>
inline constexpr bool is_profile_v = false;
template <typename T>
inline constexpr bool is_profile_v<Profile<T>> = true;

// visit(name, length) when the member is a profile.
template <typename V, typename M>
void visit_if_profile(const V& visit, const char* name, const M& member) {
    if constexpr (is_profile_v<M>) visit(name, member.size());
}

}  // namespace mivo

// ---------------------------------------------------------------- helpers

// Drops the leading comma of a list built with one ", item" per row.
#define MIVO_FT_TAIL(...) MIVO_FT_TAIL_(__VA_ARGS__)
#define MIVO_FT_TAIL_(first, ...) __VA_ARGS__

// "= default", or nothing for a required argument (empty default).
#define MIVO_FT_DEFAULT(...) __VA_OPT__(= __VA_ARGS__)

// ---------------------------------------------------------------- constructor declaration

#define MIVO_CONSTRUCTOR_DECLARATION(TABLE) MIVO_FT_TAIL(TABLE(MIVO_FT_DECL))
#define MIVO_FT_DECL(kind, ...) MIVO_FT_DECL_##kind(__VA_ARGS__)
#define MIVO_FT_DECL_ARG(type, name, def, doc) , type name MIVO_FT_DEFAULT(def)
#define MIVO_FT_DECL_ARG_PY(type, name, def, py_def, doc) , type name MIVO_FT_DEFAULT(def)
#define MIVO_FT_DECL_ARG_KW(type, name, keyword, def, doc) , type name MIVO_FT_DEFAULT(def)
#define MIVO_FT_DECL_VAL(type, name, member, def, doc, access, pydoc) , type name MIVO_FT_DEFAULT(def)
#define MIVO_FT_DECL_PROF MIVO_FT_DECL_VAL
#define MIVO_FT_DECL_DENSE MIVO_FT_DECL_VAL
#define MIVO_FT_DECL_FIELD(...)
#define MIVO_FT_DECL_FILL(...)
#define MIVO_FT_DECL_FILL_BY_HAND(...)
#define MIVO_FT_DECL_CPP_FILL(...)
#define MIVO_FT_DECL_AT(...)
#define MIVO_FT_DECL_DOC(...)
#define MIVO_FT_DECL_PY_FILL(...)

// ---------------------------------------------------------------- constructor definition

#define MIVO_CONSTRUCTOR_PARAMETERS(TABLE) MIVO_FT_TAIL(TABLE(MIVO_FT_PARAM))
#define MIVO_FT_PARAM(kind, ...) MIVO_FT_PARAM_##kind(__VA_ARGS__)
#define MIVO_FT_PARAM_ARG(type, name, def, doc) , type name##_
#define MIVO_FT_PARAM_ARG_PY(type, name, def, py_def, doc) , type name##_
#define MIVO_FT_PARAM_ARG_KW(type, name, keyword, def, doc) , type name##_
#define MIVO_FT_PARAM_VAL(type, name, member, def, doc, access, pydoc) , type name##_
#define MIVO_FT_PARAM_PROF MIVO_FT_PARAM_VAL
#define MIVO_FT_PARAM_DENSE MIVO_FT_PARAM_VAL
#define MIVO_FT_PARAM_FIELD(...)
#define MIVO_FT_PARAM_FILL(...)
#define MIVO_FT_PARAM_FILL_BY_HAND(...)
#define MIVO_FT_PARAM_CPP_FILL(...)
#define MIVO_FT_PARAM_AT(...)
#define MIVO_FT_PARAM_DOC(...)
#define MIVO_FT_PARAM_PY_FILL(...)

// The same with their defaults, for a constructor defined in the class.
#define MIVO_INLINE_CONSTRUCTOR_PARAMETERS(TABLE) MIVO_FT_TAIL(TABLE(MIVO_FT_INLINE))
#define MIVO_FT_INLINE(kind, ...) MIVO_FT_INLINE_##kind(__VA_ARGS__)
#define MIVO_FT_INLINE_ARG(type, name, def, doc) , type name##_ MIVO_FT_DEFAULT(def)
#define MIVO_FT_INLINE_ARG_PY(type, name, def, py_def, doc) , type name##_ MIVO_FT_DEFAULT(def)
#define MIVO_FT_INLINE_ARG_KW(type, name, keyword, def, doc) , type name##_ MIVO_FT_DEFAULT(def)
#define MIVO_FT_INLINE_VAL(type, name, member, def, doc, access, pydoc) , type name##_ MIVO_FT_DEFAULT(def)
#define MIVO_FT_INLINE_PROF MIVO_FT_INLINE_VAL
#define MIVO_FT_INLINE_DENSE MIVO_FT_INLINE_VAL
#define MIVO_FT_INLINE_FIELD(...)
#define MIVO_FT_INLINE_FILL(...)
#define MIVO_FT_INLINE_FILL_BY_HAND(...)
#define MIVO_FT_INLINE_CPP_FILL(...)
#define MIVO_FT_INLINE_AT(...)
#define MIVO_FT_INLINE_DOC(...)
#define MIVO_FT_INLINE_PY_FILL(...)

// ", member(init)" for every member, in the table's (the declaration) order;
// written right after the base class's initialiser.
#define MIVO_MEMBER_INITIALISERS(TABLE) TABLE(MIVO_FT_INIT)
// The same without the leading comma, for a class without a base class.
#define MIVO_FIRST_MEMBER_INITIALISERS(TABLE) MIVO_FT_TAIL(TABLE(MIVO_FT_INIT))
#define MIVO_FT_INIT(kind, ...) MIVO_FT_INIT_##kind(__VA_ARGS__)
#define MIVO_FT_INIT_ARG(...)
#define MIVO_FT_INIT_ARG_PY(...)
#define MIVO_FT_INIT_ARG_KW(...)
#define MIVO_FT_INIT_VAL(type, name, member, def, doc, access, pydoc) , member(name##_)
#define MIVO_FT_INIT_PROF(type, name, member, def, doc, access, pydoc) , member(nt_, name##_)
#define MIVO_FT_INIT_DENSE(type, name, member, def, doc, access, pydoc) , member(nt_, name##_, false)
#define MIVO_FT_INIT_FIELD(type, member, init, access, pydoc) , member init
#define MIVO_FT_INIT_FILL(...)
#define MIVO_FT_INIT_FILL_BY_HAND(...)
#define MIVO_FT_INIT_CPP_FILL(...)
#define MIVO_FT_INIT_AT(...)
#define MIVO_FT_INIT_DOC(...)
#define MIVO_FT_INIT_PY_FILL(...)

// ---------------------------------------------------------------- members and accessors

#define MIVO_FIELD_MEMBERS(TABLE) TABLE(MIVO_FT_MEMBER)
#define MIVO_FT_MEMBER(kind, ...) MIVO_FT_MEMBER_##kind(__VA_ARGS__)
#define MIVO_FT_MEMBER_ARG(...)
#define MIVO_FT_MEMBER_ARG_PY(...)
#define MIVO_FT_MEMBER_ARG_KW(...)
#define MIVO_FT_MEMBER_VAL(type, name, member, def, doc, access, pydoc) \
    type member;                                                        \
    MIVO_FT_ACCESS_##access(type, member)
#define MIVO_FT_MEMBER_PROF(type, name, member, def, doc, access, pydoc) \
    ::mivo::Profile<type> member;                                        \
    MIVO_FT_ACCESS_##access(::mivo::Profile<type>, member)
#define MIVO_FT_MEMBER_DENSE MIVO_FT_MEMBER_PROF
#define MIVO_FT_MEMBER_FIELD(type, member, init, access, pydoc) \
    type member;                                                \
    MIVO_FT_ACCESS_##access(type, member)
#define MIVO_FT_MEMBER_FILL(member, method, doc) \
    void method(const ::mivo::profile_value_t<decltype(member)>& v_) { member.fill(v_); }
#define MIVO_FT_MEMBER_FILL_BY_HAND(...)
#define MIVO_FT_MEMBER_CPP_FILL(member, method) MIVO_FT_MEMBER_FILL(member, method, )
#define MIVO_FT_MEMBER_AT(member, doc) \
    ::mivo::profile_value_t<decltype(member)> get_##member##_at(size_t t) const { return member.get(t); }
#define MIVO_FT_MEMBER_DOC(...)
#define MIVO_FT_MEMBER_PY_FILL(...)

#define MIVO_FT_GETTER(T, m) \
    ::mivo::field_get_t<T> get_##m() const { return m; }
#define MIVO_FT_SETTER(T, m) \
    void set_##m(::mivo::field_get_t<T> v_) { m = v_; }
#define MIVO_FT_ACCESS_RW(T, m) MIVO_FT_GETTER(T, m) MIVO_FT_SETTER(T, m)
#define MIVO_FT_ACCESS_GET(T, m) MIVO_FT_GETTER(T, m)
#define MIVO_FT_ACCESS_RO(T, m) MIVO_FT_GETTER(T, m)
#define MIVO_FT_ACCESS_RO_VIEW(T, m) \
    const T& get_##m() const { return m; }
#define MIVO_FT_ACCESS_VIEW(T, m) \
    T& get_##m() { return m; }    \
    MIVO_FT_SETTER(T, m)
#define MIVO_FT_ACCESS_VIEW_GET(T, m) \
    T& get_##m() { return m; }
#define MIVO_FT_ACCESS_COPY(T, m)    \
    T get_##m() const { return m; } \
    MIVO_FT_SETTER(T, m)
#define MIVO_FT_ACCESS_HELD MIVO_FT_ACCESS_VIEW
#define MIVO_FT_ACCESS_HAND(T, m)
#define MIVO_FT_ACCESS_PUB(T, m)
#define MIVO_FT_ACCESS_PUB_SET(T, m)
#define MIVO_FT_ACCESS_PUB_VIEW(T, m)
#define MIVO_FT_ACCESS_PUB_VIEW_SET(T, m)
#define MIVO_FT_ACCESS_PUB_COPY(T, m)
#define MIVO_FT_ACCESS_PUB_HELD(T, m)
#define MIVO_FT_ACCESS_CPP MIVO_FT_ACCESS_RW
#define MIVO_FT_ACCESS_CPP_GET MIVO_FT_GETTER
#define MIVO_FT_ACCESS_CPP_VIEW MIVO_FT_ACCESS_VIEW
#define MIVO_FT_ACCESS_NONE(T, m)

// ---------------------------------------------------------------- profile lengths

// The override of EditableDevice::visit_profile_lengths for a class with
// profile members: the base class's members, then those of the table.
#define MIVO_PROFILE_LENGTHS_OVERRIDE(Base, TABLE)                                             \
    void visit_profile_lengths(const ::mivo::ProfileLengthVisitor& visit_) const override { \
        Base::visit_profile_lengths(visit_);                                                \
        TABLE(MIVO_FT_LENGTH)                                                               \
    }
#define MIVO_FT_LENGTH(kind, ...) MIVO_FT_LENGTH_##kind(__VA_ARGS__)
#define MIVO_FT_LENGTH_ARG(...)
#define MIVO_FT_LENGTH_ARG_PY(...)
#define MIVO_FT_LENGTH_ARG_KW(...)
#define MIVO_FT_LENGTH_VAL(...)
#define MIVO_FT_LENGTH_PROF(type, name, member, def, doc, access, pydoc) visit_(#member, member.size());
#define MIVO_FT_LENGTH_DENSE MIVO_FT_LENGTH_PROF
#define MIVO_FT_LENGTH_FIELD(type, member, init, access, pydoc) ::mivo::visit_if_profile(visit_, #member, member);
#define MIVO_FT_LENGTH_FILL(...)
#define MIVO_FT_LENGTH_FILL_BY_HAND(...)
#define MIVO_FT_LENGTH_CPP_FILL(...)
#define MIVO_FT_LENGTH_AT(...)
#define MIVO_FT_LENGTH_DOC(...)
#define MIVO_FT_LENGTH_PY_FILL(...)
