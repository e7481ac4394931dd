// The process's end with a chosen exit code. The log queue is drained first (bounded), so the
// line that explains the exit reaches the file; worker threads are not waited for.
#pragma once

#include <chrono>
#include <memory>

#include "platform/log/background_writer.h"

namespace tabulon::shell {

inline constexpr std::chrono::milliseconds kExitLogDrainBound{1000};

// The writer that end_process drains; set by file logging.
void set_log_writer_to_drain(std::shared_ptr<const log::LogWriterGuard> guard);
void drain_log();

[[noreturn]] void end_process(int code);

}  // namespace tabulon::shell
