// std::terminate without the verbose handler: the library's default handler writes the
// uncaught exception's demangled type to stderr and aborts, and brings the whole symbol
// demangler into the program for that. A window program has no console to show the text,
// so it aborts straight away. Defining the handler here keeps the library's out of the link.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  std::abort();
}

} // namespace __gnu_cxx
