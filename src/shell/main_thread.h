// Work for the GTK main thread, posted from any thread and run there in the order it was posted.
// Once the event loop has ended, posting fails instead of queueing work that would never run.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>

namespace tabulon::shell::main_thread {

// Called on the main thread before the event loop starts.
void attach();
// Called on the main thread when the event loop has ended; pending work is dropped.
void detach();
bool is_main();

// False when the event loop is not running (anymore).
bool post(std::function<void()> work);

// Runs `on_end` on the main thread when the event loop ends (at detach), after the work still
// queued was dropped; for what waits on the loop beyond one posted call, such as an open dialog.
// Dropping the returned registration first cancels it. Callable from any thread.
[[nodiscard]] std::shared_ptr<void> at_loop_end(std::function<void()> on_end);

// Runs `work` on the main thread and waits for its result; in place when already there. Nothing
// when the event loop is gone or ends before the work ran. `work` must return a value.
template <class F>
auto call(F work) -> std::optional<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  static_assert(!std::is_void_v<R>, "return a value (a bool will do)");
  if (is_main()) return work();
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  if (!post([promise, work = std::move(work)]() mutable { promise->set_value(work()); })) return std::nullopt;
  try {
    return future.get();
  } catch (const std::future_error&) {
    return std::nullopt;  // dropped when the loop ended
  }
}

}  // namespace tabulon::shell::main_thread
