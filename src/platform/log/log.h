// Structured log records for every layer of the back end: a level, a target (the module path of the
// emitting code, e.g. "tabulon_lib::hardware"), a message and named fields, inside the spans that
// are entered on the emitting thread. Records go to the one process-wide subscriber; before one is
// installed they are lost. Emitting never blocks on file output and may happen on any thread.
//
//   tabulon::log::info("tabulon_lib", "File logging initialized to: ...");
//   tabulon::log::Span span("connect", Level::Info, "tabulon_lib::hardware", {{"port", name}});
//   { auto entered = span.enter(); ... records here carry "connect{port=COM3}:" ... }
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon::log {

// From the most verbose to the most severe.
enum class Level { Trace, Debug, Info, Warn, Error };

struct Field {
  std::string name;
  std::string value;
};
using Fields = std::vector<Field>;

// One open span as a record's context shows it.
struct SpanContext {
  std::string name;
  Fields fields;
};

struct Record {
  Level level = Level::Info;
  std::string_view target;
  std::string_view message;
  const Fields* fields = nullptr;
  // The spans entered on the emitting thread, outermost first.
  const std::vector<std::shared_ptr<const SpanContext>>* spans = nullptr;
};

// What receives the records: filters, formats and writes them. Called on the emitting thread.
class Subscriber {
 public:
  virtual ~Subscriber() = default;
  virtual bool enabled(Level level, std::string_view target) const = 0;
  virtual void write(const Record& record) = 0;
};

// Installs the process-wide subscriber. It stays for the rest of the process; a second call fails
// with a text saying so and changes nothing.
bool install_subscriber(std::shared_ptr<Subscriber> subscriber, std::string* error = nullptr);

bool enabled(Level level, std::string_view target);
void emit(Level level, std::string_view target, std::string_view message, const Fields& fields = {});

inline void trace(std::string_view target, std::string_view message, const Fields& fields = {}) {
  emit(Level::Trace, target, message, fields);
}
inline void debug(std::string_view target, std::string_view message, const Fields& fields = {}) {
  emit(Level::Debug, target, message, fields);
}
inline void info(std::string_view target, std::string_view message, const Fields& fields = {}) {
  emit(Level::Info, target, message, fields);
}
inline void warn(std::string_view target, std::string_view message, const Fields& fields = {}) {
  emit(Level::Warn, target, message, fields);
}
inline void error(std::string_view target, std::string_view message, const Fields& fields = {}) {
  emit(Level::Error, target, message, fields);
}

// A named span. Entering it (on a thread) puts it into the context of every record that thread
// emits until the returned guard ends. Asynchronous code enters it again after each resumption.
// A span whose level and target the subscriber filters out is never shown.
class Span {
 public:
  Span(std::string name, Level level, std::string target, Fields fields = {});

  class Entered {
   public:
    explicit Entered(bool pushed) : pushed_(pushed) {}
    Entered(Entered&& other) noexcept : pushed_(other.pushed_) { other.pushed_ = false; }
    Entered& operator=(Entered&&) = delete;
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;
    ~Entered();

   private:
    bool pushed_;
  };

  [[nodiscard]] Entered enter() const;

 private:
  std::shared_ptr<const SpanContext> context_;
  Level level_;
  std::string target_;
};

std::string_view level_name(Level level);  // "TRACE" … "ERROR"

}  // namespace tabulon::log
