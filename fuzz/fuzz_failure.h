// What a fuzz target does when an input breaks what it checks: says which rule broke and stops,
// so that libFuzzer keeps the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz_support {

[[noreturn]] inline void broken(const char* rule) {
  std::fprintf(stderr, "%s\n", rule);
  std::abort();
}

}  // namespace fuzz_support
