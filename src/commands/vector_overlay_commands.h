// The library of vector drawings for the overlay and its one selection. Adding, updating and
// removing write the database and then reload the whole overlay state from it; selecting writes
// the selection and sets it directly. Each announces the whole overlay state. The selection is
// kept none or the id of an existing entry. A source over 1 MiB or with a document type or
// entities, and an entry that would make the library's names and sources larger than 2 MiB
// together, are refused with InvalidArgument before anything is written
// (model/camera_overlay/vector_source.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "commands/command_context.h"
#include "commands/command_entry.h"

namespace tabulon::commands {

// Inserts an enabled entry and, when nothing is selected, selects it, both in one transaction.
BodyResult<std::int64_t, CommandError> add_vector_overlay(CommandContext& context, std::string name,
                                                          std::string vector_src);
BodyResult<Unit, CommandError> update_vector_overlay(CommandContext& context, std::int64_t id, std::string name,
                                                     std::string vector_src, bool enabled);
BodyResult<Unit, CommandError> remove_vector_overlay(CommandContext& context, std::int64_t id);
BodyResult<Unit, CommandError> set_selected_vector(CommandContext& context, std::optional<std::int64_t> vector_id);

}  // namespace tabulon::commands
