// Which page callbacks listen to which event, per open page. Pages are numbered by the shell;
// a page's listeners go when the page goes (reload, navigation, window closed). Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon::shell::bridge {

using PageId = std::uint64_t;

class ListenerRegistry {
 public:
  void listen(PageId page, std::string_view event, std::uint32_t handler);
  void unlisten(PageId page, std::string_view event, std::uint32_t handler);
  void forget_page(PageId page);

  // The page's handlers for `event`, in the order they were registered.
  std::vector<std::uint32_t> handlers(PageId page, std::string_view event) const;

 private:
  mutable std::mutex mutex_;
  std::map<PageId, std::map<std::string, std::vector<std::uint32_t>, std::less<>>> listeners_;
};

}  // namespace tabulon::shell::bridge
