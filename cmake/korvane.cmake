# Warnings as errors on our own code only.
function(korvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # g++ 12 reports false overlaps in std::string concatenation at -O3 (GCC bug 105329).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# A library from every source below the given folders (glob, so adding a
# file needs no edit here).
function(korvane_library target)
  set(_sources)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE _found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND _sources ${_found})
  endforeach()
  add_library(${target} STATIC ${_sources})
  korvane_unity(${target})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  korvane_warnings(${target})
endfunction()

# Unity batches for the sanitizer and fuzz builds (presets asan and fuzz):
# a batch parses the shared headers and emits the inline code they hold once
# instead of once per file, which is most of a sanitizer compile. Off by
# default, so the debug build keeps one object per file.
option(KORVANE_UNITY_BUILD "Compile the targets in unity batches" OFF)
set(KORVANE_UNITY_BATCH_SIZE 4 CACHE STRING "Files per unity batch")
function(korvane_unity target)
  if(NOT KORVANE_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KORVANE_UNITY_BATCH_SIZE})
  # The batch includes the files, so gcc takes their anonymous-namespace types
  # for ones from a header and warns about each class that holds them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Extra flags for the tests' own code (the sanitizer preset compiles it
# unoptimised: test bodies are long and run once, so optimising them costs
# more compile time than it saves; the libraries keep the preset's level).
set(KORVANE_TEST_CODE_FLAGS "" CACHE STRING "Compile flags for test sources")
function(korvane_test_code target)
  if(KORVANE_TEST_CODE_FLAGS)
    separate_arguments(_flags UNIX_COMMAND "${KORVANE_TEST_CODE_FLAGS}")
    target_compile_options(${target} PRIVATE ${_flags})
  endif()
endfunction()

# One test binary a module.
function(korvane_tests module)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  set(_target ${module}_tests)
  add_executable(${_target} ${_sources})
  korvane_unity(${_target})
  target_include_directories(${_target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${_target} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${_target} PRIVATE
    KORVANE_BUILD_DIR="${CMAKE_BINARY_DIR}"
    KORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KORVANE_CORPORA_DIR="${KORVANE_CORPORA_DIR}")
  korvane_warnings(${_target})
  korvane_test_code(${_target})
  korvane_test_suites(${_target} ${module})
endfunction()

# The ctest entries of a gtest binary, one per suite (cmake/gtest_suites.cmake),
# labelled with the module; suites whose name contains "Corpus" read the shared
# sample files and carry the label corpus as well. PROPERTIES: further test
# properties. The cases are listed when ctest starts and the binary is newer
# than the last list.
function(korvane_test_suites target label)
  cmake_parse_arguments(PARSE_ARGV 2 _arg "" "" "PROPERTIES")
  set(_base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(_props "")
  foreach(_p IN LISTS _arg_PROPERTIES)
    string(APPEND _props " [=[${_p}]=]")
  endforeach()
  string(CONCAT _params
    "set(EXE [==[$<TARGET_FILE:${target}>]==])\n"
    "set(OUT [==[${_base}_suites.cmake]==])\n"
    "set(LABEL [==[${label}]==])\n"
    "set(PROPS [===[${_props}]===])\n")
  file(GENERATE OUTPUT "${_base}_suites_params.cmake" CONTENT "${_params}")
  set(_script "${CMAKE_SOURCE_DIR}/cmake/gtest_suites.cmake")
  string(CONCAT _include
    "set(_exe [==[$<TARGET_FILE:${target}>]==])\n"
    "set(_list [==[${_base}_suites.cmake]==])\n"
    "set(_params [==[${_base}_suites_params.cmake]==])\n"
    "if(EXISTS \"\${_exe}\")\n"
    "  if(NOT EXISTS \"\${_list}\" OR \"\${_exe}\" IS_NEWER_THAN \"\${_list}\"\n"
    "     OR \"\${_params}\" IS_NEWER_THAN \"\${_list}\"\n"
    "     OR [==[${_script}]==] IS_NEWER_THAN \"\${_list}\")\n"
    "    set(PARAMS \"\${_params}\")\n"
    "    include([==[${_script}]==])\n"
    "  endif()\n"
    "  include(\"\${_list}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${_base}_suites_include.cmake" CONTENT "${_include}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_base}_suites_include.cmake")
endfunction()

# Writes a generated file only when its text changes: a rewritten source
# would be compiled and linked again on every configure run.
function(korvane_write_if_changed path content)
  if(EXISTS "${path}")
    file(READ "${path}" _old)
    if(_old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${content}")
endfunction()

# Links every object of a library into a small program, so that a call into a
# folder the library does not declare fails the build (a plain static link
# would only pull the objects someone uses).
function(korvane_layer_check target)
  # The fuzz build takes the libraries only as far as its targets need them.
  if(KORVANE_BUILD_FUZZ)
    return()
  endif()
  set(_main "${CMAKE_CURRENT_BINARY_DIR}/${target}_layer_check.cpp")
  korvane_write_if_changed("${_main}" "int main() { return 0; }\n")
  add_executable(${target}_layer_check "${_main}")
  target_link_libraries(${target}_layer_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
endfunction()

# The schema files of the e-invoice reader as one generated source, each
# file's text in a raw string literal (core/src/einvoice/einvoice_schema_files.h).
# Sets `out_var` to the source's path.
function(korvane_einvoice_schemas out_var)
  set(_dir "${CMAKE_SOURCE_DIR}/core/src/einvoice/schemas")
  file(GLOB_RECURSE _files RELATIVE "${_dir}" CONFIGURE_DEPENDS "${_dir}/*.xsd")
  list(SORT _files)
  set(_texts "")
  set(_table "")
  set(_n 0)
  foreach(_file ${_files})
    file(READ "${_dir}/${_file}" _content)
    string(FIND "${_content}" ")xsd\"" _clash)
    if(NOT _clash EQUAL -1)
      message(FATAL_ERROR "${_file} enthält die Endmarke )xsd\"")
    endif()
    string(APPEND _texts "constexpr char kText${_n}[] = R\"xsd(${_content})xsd\";\n")
    string(APPEND _table "    {\"${_file}\", {kText${_n}, sizeof(kText${_n}) - 1}},\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_dir}/${_file}")
    math(EXPR _n "${_n} + 1")
  endforeach()
  string(CONCAT _source
    "// Generated by cmake/korvane.cmake from core/src/einvoice/schemas; do not edit.\n\n"
    "#include \"core/src/einvoice/einvoice_schema_files.h\"\n\n"
    "namespace korvane {\nnamespace {\n\n" "${_texts}"
    "\nconst SchemaFile kFiles[] = {\n" "${_table}" "};\n\n}  // namespace\n\n"
    "std::span<const SchemaFile> compiledSchemaFiles() { return kFiles; }\n\n"
    "}  // namespace korvane\n")
  set(_out "${CMAKE_BINARY_DIR}/generated/einvoice_schema_files.cpp")
  korvane_write_if_changed("${_out}" "${_source}")
  set(${out_var} "${_out}" PARENT_SCOPE)
endfunction()
