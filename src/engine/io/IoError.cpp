/*
 * Builds the what() text from the three parts before they are moved into the members.
 */
#include "engine/io/IoError.h"

namespace kestrel {

IoError::IoError(std::string operation, std::string path, std::string reason)
    : std::runtime_error(operation + " " + path + ": " + reason),
      operation_(std::move(operation)),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

}  // namespace kestrel
