// Everything the pages' bindings are generated from, collected the way run assembles the typed
// layer: the command table's descriptions first, then the program's event bindings.
#pragma once

#include <vector>

#include "commands/command_description.h"
#include "messages/type_export.h"
#include "wire/type_description.h"

namespace tabulon::bindings {

struct PageTypes {
  wire::types::TypeCollection types;
  std::vector<commands::CommandDescription> commands;  // command-table order
  std::vector<messages::EventDescription> events;      // event-list order
};

PageTypes collect_page_types();

}  // namespace tabulon::bindings
