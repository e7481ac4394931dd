// Which page callbacks listen to which event, per open page. Pages are numbered by the shell;
// a page's listeners go when the page goes (reload, navigation, window closed). A page has at most
// the listeners its bound allows (kListeners): each counts once, sized by its event name. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge/page_bounds.h"

namespace tabulon::shell::bridge {

using PageId = std::uint64_t;

class ListenerRegistry {
 public:
  // Registers the listener; false, with nothing changed, when a new one would pass the page's
  // bound. A listener that is registered already stays as it is.
  bool listen(PageId page, std::string_view event, std::uint32_t handler);
  void unlisten(PageId page, std::string_view event, std::uint32_t handler);
  void forget_page(PageId page);

  // The page's handlers for `event`, in the order they were registered.
  std::vector<std::uint32_t> handlers(PageId page, std::string_view event) const;
  // What the page's listeners hold of its bound.
  Bound held(PageId page) const;

 private:
  struct PageListeners {
    std::map<std::string, std::vector<std::uint32_t>, std::less<>> by_event;
    Bound held;
  };

  mutable std::mutex mutex_;
  std::map<PageId, PageListeners> listeners_;
};

}  // namespace tabulon::shell::bridge
