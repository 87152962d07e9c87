#pragma once
// Plain get_/set_ accessor pairs of device fields, for the callers (readers,
// bindings) that work through functions rather than members.
//
//   MIVO_VALUE_ACCESSORS(double, Vnom)  -> double get_Vnom() const; void set_Vnom(double)
//   MIVO_REF_ACCESSORS(std::string, code) -> const std::string& get_code() const; setter copies
//   MIVO_MUTABLE_ACCESSORS(Profile<double>, Vm0) -> the same plus a non-const getter, so the
//                                                  caller can edit the object in place

#define MIVO_VALUE_ACCESSORS(Type, field)                           \
    Type get_##field() const { return field; }                      \
    void set_##field(Type new_value) { field = new_value; }

#define MIVO_REF_ACCESSORS(Type, field)                             \
    const Type& get_##field() const { return field; }               \
    void set_##field(const Type& new_value) { field = new_value; }

#define MIVO_MUTABLE_ACCESSORS(Type, field)                         \
    Type& get_##field() { return field; }                           \
    const Type& get_##field() const { return field; }               \
    void set_##field(const Type& new_value) { field = new_value; }
