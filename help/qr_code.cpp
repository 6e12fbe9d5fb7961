#include "help/qr_code.h"

#include <qrencode.h>

#include <cstdlib>
#include <memory>

QrCode MakeQrCode(const std::string& text)
{
    QrCode code;
    if (text.empty() || text.find('\0') != std::string::npos)
        return code;
    const std::unique_ptr<QRcode, void (*)(QRcode*)> encoded(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
    if (!encoded || encoded->width <= 0)
        return code;
    code.size = encoded->width;
    code.dark.resize(static_cast<std::size_t>(code.size) * code.size);
    // The library's lowest bit of each byte says whether the module is dark.
    for (std::size_t i = 0; i < code.dark.size(); ++i)
        code.dark[i] = (encoded->data[i] & 1) != 0;
    return code;
}

QrPlacement PlaceQrCode(int windowWidth, int windowHeight, int modules, const std::vector<Rect>& drawn)
{
    if (modules <= 0 || windowWidth <= 0 || windowHeight <= 0)
        return QrPlacement{};
    const int span = modules + 2 * QR_QUIET_ZONE;
    // The gap to the window's edge and to anything drawn, and the step in
    // which places are tried.
    const int gap = std::max(2, windowHeight / 50);
    const int step = std::max(1, gap / 2);
    // A quarter of the height for the modules alone, rounded up.
    const int smallest = (windowHeight + 4 * modules - 1) / (4 * modules);
    const int largest = (windowHeight / 2) / span;

    for (int moduleSize = largest; moduleSize >= smallest && moduleSize >= 1; --moduleSize) {
        const int side = span * moduleSize;
        const int right = windowWidth - gap - side;
        const int bottom = windowHeight - gap - side;
        const int middle = (windowHeight - side) / 2;
        bool found = false;
        Rect best;
        long long bestDistance = 0;
        for (int x = right; x >= gap && !found; x -= step) {
            // The first column with a free place is the one nearest the
            // right edge; within it, the place nearest the middle.
            for (int y = gap; y <= bottom; y += step) {
                const Rect area{x, y, side, side};
                const Rect clearance{x - gap, y - gap, side + 2 * gap, side + 2 * gap};
                bool free = true;
                for (const Rect& r : drawn)
                    if (!r.IsEmpty() && clearance.Overlaps(r)) {
                        free = false;
                        break;
                    }
                if (!free)
                    continue;
                const long long distance = std::llabs(static_cast<long long>(y) - middle);
                if (!found || distance < bestDistance) {
                    best = area;
                    bestDistance = distance;
                    found = true;
                }
            }
        }
        if (found)
            return QrPlacement{best, moduleSize};
    }
    return QrPlacement{};
}
