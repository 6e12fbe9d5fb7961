// The QR code on the Help window: its modules (made with libqrencode) and
// where it goes, in whole pixels per module, beside the window's texts.
// Plain C++: tested without a display; Help.cpp only draws it.
#pragma once

#include "common/geometry.h"

#include <string>
#include <vector>

// A QR code's modules, without the quiet zone around them.
struct QrCode {
    // Modules along each side; 0 when there is no code.
    int size = 0;
    // Row by row, size x size entries: true for a dark module.
    std::vector<bool> dark;

    bool Dark(int x, int y) const { return dark[static_cast<std::size_t>(y) * size + x]; }
};

// The code of a text: byte mode, error correction level M (a scratched or
// glaring screen still reads), the smallest version that holds it. No code
// for an empty text or one too long for any version.
QrCode MakeQrCode(const std::string& text);

// The light margin a reader needs around the modules, in modules.
constexpr int QR_QUIET_ZONE = 4;

struct QrPlacement {
    // The light square, quiet zone included; empty: no code is drawn.
    Rect area;
    // Pixels per module, whole, so that every module has sharp edges.
    int moduleSize = 0;

    // Where module (x, y) of the code is drawn.
    Rect Module(int x, int y) const
    {
        return Rect{area.x + (QR_QUIET_ZONE + x) * moduleSize, area.y + (QR_QUIET_ZONE + y) * moduleSize,
                    moduleSize, moduleSize};
    }
};

// Where a code of `modules` modules per side goes in a window of the given
// client size: as large as fits up to half the window's height, its modules
// alone at least a quarter of that height, clear of the window's edges and
// of everything else drawn in it (`drawn`: the rectangles of its texts,
// logo and button) by a small gap. Nearest the right edge, then nearest the
// middle of the height. Empty when no such place is free.
QrPlacement PlaceQrCode(int windowWidth, int windowHeight, int modules, const std::vector<Rect>& drawn);
