#pragma once

#include <ostream>

#include "tools/station/StationOptions.h"

namespace station {

// --identity, --pair, --paired and --unpair on the --out folder; safe while a
// station runs on it. The exit status of the program.
int RunAdmin(const StationOptions& options, std::ostream& out, std::ostream& err);

}
