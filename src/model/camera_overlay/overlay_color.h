// Which overlay colours a page may set: "#" and 3, 4, 6 or 8 hexadecimal digits (#RGB, #RGBA,
// #RRGGBB, #RRGGBBAA), any letter case, as the pages' colour picker and CSS write them. Every page
// draws the overlay in this colour and every overlay change sends it to every page, so nothing
// else is taken from a command: neither a long text nor markup. A colour stored by an older
// version is loaded as it is.
#pragma once

#include <string_view>

namespace tabulon::model {

bool is_overlay_color(std::string_view color);

}  // namespace tabulon::model
