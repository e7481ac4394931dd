// The local date and time as text, for the names and headers of the files the operator saves.
#pragma once

#include <chrono>
#include <string>

namespace tabulon::platform {

// `time` in the local time zone, formatted by strftime's `format` ("%Y-%m-%d").
std::string format_local_time(std::chrono::system_clock::time_point time, const char* format);

}  // namespace tabulon::platform
