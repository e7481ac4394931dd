// What the commands use of the desktop shell's windows and of the application's exit, handed in
// through the managed state (the shell registers its implementation; tests register fakes).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"

namespace tabulon::platform {

class DesktopControl {
 public:
  virtual ~DesktopControl() = default;
  // The labels of the open web-view windows.
  virtual std::vector<std::string> window_labels() const = 0;
  // Asks the window to close, as its close button does. Fails when the request cannot be delivered.
  virtual base::Expected<void, std::string> close_window(std::string_view label) = 0;
  // Ends the application with `code` once the event loop has handled the requests made before;
  // the log is drained first. Returns at once.
  virtual void request_exit(int code) = 0;
};

}  // namespace tabulon::platform
