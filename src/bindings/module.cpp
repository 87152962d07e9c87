// The extension module pymivo.
#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace {
constexpr const char* kVersion = "0.8.7";
constexpr const char* kDocstring = "MIVO (Korvanex) is Varnoks' excellent power systems simulation library";
}  // namespace

PYBIND11_MODULE(pymivo, m) {
    m.doc() = kDocstring;
    m.def("get_version", [] { return std::string(kVersion); }, "Version of the library.\n\n:return: the version text");
}
