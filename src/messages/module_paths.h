// The module paths that the type descriptions give the records, as the pages' bindings name them.
//
// These paths, and the log targets that follow the same scheme (`tabulon_lib::shell`,
// `tabulon_lib::hardware`, …), are names other programs read, not the layout of this code: the
// type collection keys each record by its path, every log line carries its target, and an
// operator's `TABULON_LOG=tabulon_lib::application_db=debug` selects by it. So they stay as they
// have always been written, the overlay's `camara_overlay` among them, whatever the folders are
// called.
#pragma once

#include <string_view>

namespace tabulon::messages {

inline constexpr std::string_view kMessagesModulePath = "tabulon_lib::messages";
inline constexpr std::string_view kHardwareModulePath = "tabulon_lib::hardware";
inline constexpr std::string_view kModelModulePath = "tabulon_lib::model";
inline constexpr std::string_view kSkewModulePath = "tabulon_lib::model::skew";
inline constexpr std::string_view kOverlayModulePath = "tabulon_lib::model::camara_overlay";
inline constexpr std::string_view kCommandsModulePath = "tabulon_lib::commands";

}  // namespace tabulon::messages
