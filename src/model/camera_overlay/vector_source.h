// What the back end stores as a vector overlay's source. Every page draws the selected source and
// every overlay change sends the whole library to every page, so a source is refused when it is
// larger than the page takes from a file, or when it declares a document type or entities: an XML
// parser expands entities, and a few hundred bytes of nested ones freeze the page that parses them.
#pragma once

#include <cstddef>
#include <string_view>

namespace tabulon::model {

// The page's own limit for a vector file.
inline constexpr std::size_t kMaxVectorSourceBytes = std::size_t{1024} * 1024;

enum class VectorSourceFault { None, TooLarge, Declaration };

// Looks for "<!DOCTYPE" and "<!ENTITY" in any letter case, wherever they stand (inside a comment
// too: the text is never parsed here).
VectorSourceFault check_vector_source(std::string_view source);

}  // namespace tabulon::model
