// UTF-8 validation of device bytes, reporting where decoding stopped: the shared validator.
#pragma once

#include "base/utf8.h"

namespace orvek::devices {

using base::check_utf8;
using base::Utf8Error;

}  // namespace orvek::devices
