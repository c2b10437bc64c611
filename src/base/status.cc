/*
 * Builds an I/O error that ends with strerror's text for the given number.
 */
#include "base/status.h"

#include <cstring>

namespace kestril {

Status Status::FromErrno(const std::string& action, const std::string& path, int error_number) {
  return IoError("cannot " + action + " '" + path + "': " + std::strerror(error_number));
}

}  // namespace kestril
