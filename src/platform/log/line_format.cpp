#include "platform/log/line_format.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "base/excerpt.h"

namespace tabulon::log {
namespace {

constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kReset = "\x1b[0m";

std::string_view level_colour(Level level) {
  switch (level) {
    case Level::Trace: return "\x1b[35m";
    case Level::Debug: return "\x1b[34m";
    case Level::Info: return "\x1b[32m";
    case Level::Warn: return "\x1b[33m";
    case Level::Error: return "\x1b[31m";
  }
  return "";
}

// Field values may come from a page or a device: each one stays on its line, cannot pass for
// another field and is cut at a fixed length, so a hostile value can neither forge lines nor
// fill the disk. The records that quote an outside text cut it far shorter themselves
// (base/excerpt.h); this bound holds for the program's own texts too.
constexpr std::size_t kMaxValueBytes = 1024;

bool needs_quotes(std::string_view value) {
  return std::any_of(value.begin(), value.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c <= 0x20 || c == 0x7F || c == '"' || c == '\\' || c == '=';
  });
}

void append_value(std::string& out, std::string_view value) {
  const std::string_view kept = base::utf8_prefix(value, kMaxValueBytes);
  if (kept.size() == value.size() && !needs_quotes(value)) {
    out += value;
    return;
  }
  out += quoted(kept);
  if (kept.size() < value.size()) out += base::cut_mark(value.size());
}

// Messages are the program's own texts, but one may carry a device's or a page's words: its
// control characters are escaped so that a record stays one line.
void append_message(std::string& out, std::string_view message) {
  const bool has_controls = std::any_of(message.begin(), message.end(), [](char ch) {
    return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F;
  });
  if (!has_controls) {
    out += message;
    return;
  }
  for (const char ch : message) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      const std::string escaped = quoted(std::string_view(&ch, 1));
      out.append(escaped, 1, escaped.size() - 2);
    } else {
      out += ch;
    }
  }
}

void append_fields(std::string& out, const Fields& fields) {
  bool first = true;
  for (const Field& f : fields) {
    if (!first) out += ' ';
    first = false;
    out += f.name;
    out += '=';
    append_value(out, f.value);
  }
}

}  // namespace

std::string format_utc_timestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto micros = duration_cast<microseconds>(when.time_since_epoch()).count();
  auto seconds = static_cast<std::time_t>(micros / 1'000'000);
  long fraction = static_cast<long>(micros % 1'000'000);
  if (fraction < 0) {
    fraction += 1'000'000;
    --seconds;
  }
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, fraction);
  return buffer;
}

std::string format_line(const Record& record, std::chrono::system_clock::time_point when, bool colour) {
  std::string line;
  line.reserve(96 + record.message.size());
  const std::string stamp = format_utc_timestamp(when);
  if (colour) line.append(kDim).append(stamp).append(kReset);
  else line.append(stamp);
  line += ' ';

  std::string_view level = level_name(record.level);
  std::string padded(5 - std::min<std::size_t>(5, level.size()), ' ');
  padded.append(level);
  if (colour) line.append(level_colour(record.level)).append(padded).append(kReset);
  else line.append(padded);
  line += ' ';

  if (record.spans != nullptr && !record.spans->empty()) {
    for (const auto& span : *record.spans) {
      if (colour) line.append(kBold).append(span->name).append(kReset);
      else line.append(span->name);
      if (!span->fields.empty()) {
        line += '{';
        append_fields(line, span->fields);
        line += '}';
      }
      line += ':';
    }
    line += ' ';
  }

  if (colour) line.append(kDim).append(record.target).append(":").append(kReset);
  else line.append(record.target).append(":");
  line += ' ';
  append_message(line, record.message);
  if (record.fields != nullptr && !record.fields->empty()) {
    line += ' ';
    append_fields(line, *record.fields);
  }
  line += '\n';
  return line;
}

bool colour_from_setting(const char* no_color) { return no_color == nullptr || no_color[0] == '\0'; }

}  // namespace tabulon::log
