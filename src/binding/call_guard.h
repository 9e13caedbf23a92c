// Every call into the module runs inside a last line of defence: the binding
// library's dispatcher builds its "incompatible arguments" message outside its
// own exception handlers, so a failed allocation there would throw through
// the interpreter and end the process. The guard turns such an escape into
// MemoryError (or RuntimeError for anything else).
#pragma once

#include <pybind11/pybind11.h>

namespace dorvanel {
namespace binding {

// Guards every bound function and method found in `scope`: its functions,
// its classes' methods and their properties' getters and setters.
void guard_calls(pybind11::handle scope);

}  // namespace binding
}  // namespace dorvanel
