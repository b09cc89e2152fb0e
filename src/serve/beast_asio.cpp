// The compiled parts of Asio and Beast, built once for the server, its tests
// and benchmarks (every file that includes them sees the separate-compilation
// macros through the library that holds this file).
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
