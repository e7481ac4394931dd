// The application's invoke handler: maps a page call to its command by name and starts it as a
// task: every command on the executor it was given, the in-order ones (the settings a page sends as
// the operator types) one at a time in the order they came, on a strand of that executor, and the
// ones that wait on a person (the file dialogs) on an executor of their own, so that open dialogs
// never hold the workers the other commands need. No command runs on the thread that delivers the
// call (the GTK main thread), so a body that hangs (a camera driver's enumeration, say) holds up one
// worker, never the windows.
// The dispatcher keeps no state of its own and reads no arguments. What a task locks and in which
// order it writes is in commands/command_task.h.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/strand.hpp>

#include "commands/invoke_call.h"
#include "messages/app_handle.h"

namespace tabulon::commands {

enum class DispatchOutcome {
  Handled,     // the command answers through the call's responder
  NotHandled,  // no command has that name; the call was released unanswered
};

class Dispatcher {
 public:
  // `executor` runs the command tasks (any number at once), `waiting` the tasks that wait on a
  // person; `app` gives them the managed state.
  Dispatcher(boost::asio::any_io_executor executor, boost::asio::any_io_executor waiting, AppHandle app);
  // Every task on `executor`.
  Dispatcher(boost::asio::any_io_executor executor, AppHandle app);

  // Takes the call over. Safe to call from any thread.
  DispatchOutcome dispatch(InvokeCall call) const;

 private:
  boost::asio::any_io_executor executor_;
  boost::asio::strand<boost::asio::any_io_executor> in_order_;
  boost::asio::any_io_executor waiting_;
  AppHandle app_;
};

}  // namespace tabulon::commands
