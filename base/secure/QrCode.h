#pragma once

#include <string>

namespace secure {

// `text` as a QR code for a terminal: two rows of modules per line of
// Unicode half blocks, dark on a light quiet zone, lines ending in "\n".
// Empty when it cannot be encoded.
std::string QrForTerminal(const std::string& text);

}
