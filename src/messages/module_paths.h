// The module paths that the type descriptions give the records, as the pages' bindings name them.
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
