/*
 * Gathers command and event descriptions into one PageTypes, registering the types of both in its
 * single collection.
 */
#include "page_types.h"

#include "messages/event_list.h"

namespace tabulon::bindings {

PageTypes collect_page_types() {
  PageTypes page;
  page.commands = commands::collect_command_types(page.types);
  page.events = messages::collect_event_types(messages::event_list(), page.types);
  return page;
}

}  // namespace tabulon::bindings
