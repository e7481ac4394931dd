// What the hardware task tells the pages about the device: faults ("hardware-error") and the
// progress of the automatic configuration ("hardware-autoconfigure-message"). Both are objects
// tagged by "type", the tag first.
#pragma once

#include <string>
#include <variant>

#include "messages/app_handle.h"
#include "messages/events.h"
#include "wire/codec.h"

namespace tabulon::messages {

struct HardwareError {
  // A device line that no parser recognises; `message` is the line.
  struct UnrecognizedHardwareMessage {
    std::string message;
    bool operator==(const UnrecognizedHardwareMessage&) const = default;
  };
  // A recognised line that failed to parse; `error` is the parser's text.
  struct UnparsedHardwareMessage {
    std::string error;
    bool operator==(const UnparsedHardwareMessage&) const = default;
  };
  // A device line that is not valid UTF-8.
  struct DecodeFailedUtf8HardwareMessage {
    bool operator==(const DecodeFailedUtf8HardwareMessage&) const = default;
  };
  // Reading the serial port failed; the device is disconnected. Named, as its siblings are, after
  // its wire tag ("ioError": the described variant "IoError" in camelCase), and only ever spelled
  // HardwareError::IoError: it carries nothing of the serial port's own error
  // (orvek::devices::IoError, which the hardware task logs before it sends this one), and it is not
  // the commands' file error (commands::FileIoError).
  struct IoError {
    bool operator==(const IoError&) const = default;
  };
  // Opening or configuring a device on connect failed (any kind of device).
  struct LunetConnectionFailed {
    bool operator==(const LunetConnectionFailed&) const = default;
  };

  std::variant<UnrecognizedHardwareMessage, UnparsedHardwareMessage, DecodeFailedUtf8HardwareMessage,
               IoError, LunetConnectionFailed>
      value;

  bool operator==(const HardwareError&) const = default;
};
// A report of a fault; the page shows only the latest (event_list.h, newest_replaces_waiting).
constexpr BoundEvent bound_event(wire::Tag<HardwareError>) { return {"hardware-error", EventKind::Report}; }

struct HardwareAutoconfigureMessage {
  // An instruction for the operator while the configuration waits for them.
  struct Pending {
    std::string message;
    bool operator==(const Pending&) const = default;
  };
  // The settings are queued for the device.
  struct Success {
    bool operator==(const Success&) const = default;
  };

  std::variant<Pending, Success> value;

  bool operator==(const HardwareAutoconfigureMessage&) const = default;
};
// A report: the operator is shown each step in turn.
constexpr BoundEvent bound_event(wire::Tag<HardwareAutoconfigureMessage>) {
  return {"hardware-autoconfigure-message", EventKind::Report};
}

// "hardware-error" and "hardware-autoconfigure-message"; the hardware task ignores a failed emit.
EmitResult emit_hardware_error(const AppHandle& app, const HardwareError& error);
EmitResult emit_hardware_autoconfigure_message(const AppHandle& app, const HardwareAutoconfigureMessage& message);

void write_json(wire::JsonWriter& w, const HardwareError& error);
void write_json(wire::JsonWriter& w, const HardwareAutoconfigureMessage& message);

wire::types::TypeExpr describe(wire::types::TypeCollection& collection, wire::Tag<HardwareError>);
wire::types::TypeExpr describe(wire::types::TypeCollection& collection,
                               wire::Tag<HardwareAutoconfigureMessage>);

}  // namespace tabulon::messages
