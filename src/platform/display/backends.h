// The display backends of Linux, in the order in which they are asked.
#pragma once

#include <span>

#include "platform/display/backend.h"

namespace winapi::display {

std::span<const Backend> LinuxBackends();

}  // namespace winapi::display
