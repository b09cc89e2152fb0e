// Where the tests and benchmarks find this build's programs and data, and
// korvelan-serve the source tree's page: each macro (KORVELAN_BINARY,
// KORVELAN_TEST_DATA, KORVELAN_SOURCE_WEB_DIR, ...) names one of these,
// which a small file the build writes for each program holds (korvelan_paths
// in CMakeLists.txt).  The paths stay off the compilers' command lines, so an
// object is the same in every clone of the project and a compiler cache
// shares it.  The build includes this into each file of a program
// that has such macros.
#pragma once

extern const char* const korvelan_binary;
extern const char* const korvelan_batch_binary;
extern const char* const korvelan_print_binary;
extern const char* const korvelan_serve_binary;
extern const char* const korvelan_standin_binary;
extern const char* const korvelan_test_data;
extern const char* const korvelan_source_web_dir;
