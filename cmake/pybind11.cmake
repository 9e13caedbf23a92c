# pybind11, exactly the release the bindings are written for, with its headers
# read from a copy at a fixed path (see below). Included once by the top-level
# CMakeLists.txt, for both extension modules.
find_package(Python COMPONENTS Interpreter Development.Module REQUIRED)
# Exactly this release: src/binding/pybind11_internals.h reads the library's
# internals, which no other release promises to keep.
find_package(pybind11 2.13.6 EXACT CONFIG REQUIRED)

# pip builds each install in a new temporary environment, so pybind11's headers
# arrive at a new path with new timestamps every time, and a kept build
# directory would recompile every file here. They are compiled from a copy at a
# fixed path in the build directory instead, where a header is rewritten only
# when its content changes.
set(pybind11_stable_include "${CMAKE_CURRENT_BINARY_DIR}/pybind11-include")
file(GLOB_RECURSE pybind11_headers RELATIVE "${pybind11_INCLUDE_DIR}"
     "${pybind11_INCLUDE_DIR}/pybind11/*.h")
foreach(header IN LISTS pybind11_headers)
  get_filename_component(header_dir "${pybind11_stable_include}/${header}" DIRECTORY)
  file(MAKE_DIRECTORY "${header_dir}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different
                          "${pybind11_INCLUDE_DIR}/${header}" "${header_dir}"
                  RESULT_VARIABLE copy_status)
  if(NOT copy_status EQUAL 0)
    message(FATAL_ERROR "cannot copy ${header} into ${pybind11_stable_include}")
  endif()
endforeach()
# pybind11::headers takes its include directory from this imported target.
set_property(TARGET pybind11::pybind11_headers
             PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${pybind11_stable_include}")

