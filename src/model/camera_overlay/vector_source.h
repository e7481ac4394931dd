// What the back end stores as a vector overlay's source. Every page draws the selected source and
// every overlay change sends the whole library to every page, so a source is refused when it is
// larger than the page takes from a file, or when it declares a document type or entities: an XML
// parser expands entities, and a few hundred bytes of nested ones freeze the page that parses them.
// The library as a whole is capped as well, so that one overlay event, and the reload behind it,
// stays small however many drawings are added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "messages/camera_records.h"

namespace tabulon::model {

// The page's own limit for a vector file.
inline constexpr std::size_t kMaxVectorSourceBytes = std::size_t{1024} * 1024;

// The most the whole library holds, every entry's name and source together. An aiming drawing (a
// reticle, a scale, a part's outline) takes a few to a few hundred kilobytes; this holds a drawing
// at the page's own limit beside dozens of ordinary ones, and keeps an overlay event within a few
// megabytes.
inline constexpr std::size_t kMaxVectorLibraryBytes = std::size_t{2} << 20;
static_assert(kMaxVectorLibraryBytes >= 2 * kMaxVectorSourceBytes,
              "a drawing at the page's limit leaves as much again for the others");

enum class VectorSourceFault { None, TooLarge, Declaration };

// Looks for "<!DOCTYPE" and "<!ENTITY" in any letter case, wherever they stand (inside a comment
// too: the text is never parsed here).
VectorSourceFault check_vector_source(std::string_view source);

// Whether putting an entry of `name` and `source` into `vectors`, in place of the entry with id
// `replaced` or beside the others when none, makes the library larger than kMaxVectorLibraryBytes.
// A library already beyond it (stored by an older version) may still shrink; a replaced id that no
// entry has changes nothing and never overflows.
bool vector_library_would_overflow(const std::vector<messages::CameraOverlayVector>& vectors,
                                   std::optional<std::int64_t> replaced, std::string_view name,
                                   std::string_view source);

}  // namespace tabulon::model
