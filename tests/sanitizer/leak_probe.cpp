// A program that loses a block of its own: run under the leak check with the suppressions of the
// system libraries, it must still be reported.
#include <cstdio>
#include <cstdlib>

namespace {
// Written through a volatile pointer, so the compiler cannot drop the allocation.
void* volatile kept = nullptr;
}  // namespace

int main() {
  kept = std::malloc(4096);
  kept = nullptr;
  std::puts("the block is lost");
  return 0;
}
