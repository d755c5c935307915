/*
 * Draws a QR code as text, packing two rows of modules into each line of characters.
 */
#include "base/secure/QrCode.h"

#include <qrencode.h>

namespace secure {

std::string QrForTerminal(const std::string& text)
{
    // Version 0 lets the library pick the smallest symbol that holds the text.
    QRcode* code = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M);
    if (!code)
        return {};
    constexpr int QUIET = 2;
    int width = code->width, size = width + 2 * QUIET;
    auto dark = [&](int x, int y) {
        x -= QUIET;
        y -= QUIET;
        return x >= 0 && y >= 0 && x < width && y < width && (code->data[y * width + x] & 1);
    };
    // A light module is drawn (full block), so the code reads on dark terminals too.
    std::string out;
    // The height is odd, so the last line has only an upper half: 21 modules plus the margins make
    // 25 rows and 13 lines.
    for (int y = 0; y < size; y += 2) {
        for (int x = 0; x < size; ++x) {
            bool top = !dark(x, y), bottom = y + 1 < size && !dark(x, y + 1);
            out += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
        }
        out += '\n';
    }
    QRcode_free(code);
    return out;
}

}
