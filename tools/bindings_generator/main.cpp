// Writes the pages' TypeScript bindings to the path given as the only argument. The file is written
// beside the target and renamed over it, so a failed run never leaves half a module behind.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "page_types.h"
#include "typescript_bindings.h"

namespace {

bool write_atomically(const std::filesystem::path& target, const std::string& text, std::string& error) {
  std::error_code ec;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) {
    error = "cannot create " + target.parent_path().string() + ": " + ec.message();
    return false;
  }
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      error = "cannot write " + temporary.string();
      std::filesystem::remove(temporary, ec);
      return false;
    }
  }
  std::filesystem::rename(temporary, target, ec);
  if (ec) {
    error = "cannot replace " + target.string() + ": " + ec.message();
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output bindings.ts>\n", argc > 0 ? argv[0] : "bindings_generator");
    return 2;
  }
  const tabulon::bindings::PageTypes page = tabulon::bindings::collect_page_types();
  const auto rendered = tabulon::bindings::render_typescript_bindings(page);
  if (!rendered) {
    std::fprintf(stderr, "bindings_generator: %s\n", rendered.error().c_str());
    return 1;
  }
  std::string error;
  if (!write_atomically(argv[1], *rendered, error)) {
    std::fprintf(stderr, "bindings_generator: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
