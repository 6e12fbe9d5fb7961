// The Help window's geometry and texts, apart from the window: every figure
// follows from the screen size by integer arithmetic, each division
// truncating toward zero where it is written. Plain C++: tested without a
// display.
#pragma once

#include "common/geometry.h"
#include "common/panel_layout.h"
#include "web/control_pin.h"

#include <string>
#include <vector>

struct HelpLayout {
    // Where the window sits on the screen; its width and height are W and H.
    Rect window;
    FontPixels textFont;
    FontPixels headingFont;
    // The drawn "OK" button and its corner radius, in client coordinates.
    Rect okButtonRect;
    int buttonRadius = 0;
    // Left edge of the key and mouse table, and the space between its two
    // columns.
    int leftX = 0;
    int columnGap = 0;
};

HelpLayout ComputeHelpLayout(int screenWidth, int screenHeight);

// Left edge of the table's second column, given the width of the widest
// line of the first.
int RightColumnX(const HelpLayout& layout, int leftColumnWidth);

// The maker's logo is drawn at this point, a fifth of the window wide with
// the loaded image's proportions.
constexpr int LOGO_X = 3;
constexpr int LOGO_Y = 3;

struct PixelDimensions {
    int width = 0;
    int height = 0;
};

// The drawn size of a logo loaded at the given size; zero for an image
// without width.
PixelDimensions LogoSize(const HelpLayout& layout, int loadedWidth, int loadedHeight);

// Top of the credit block: it ends one hundredth of the window height above
// the "OK" button. creditHeight counts every line of the block, the empty
// one after its final newline included.
int CreditY(const HelpLayout& layout, int creditHeight);

// The key and mouse table as two texts of 14 lines each; line n of the left
// column stands beside line n of the right one.
struct HelpColumns {
    std::string left;
    std::string right;
};
HelpColumns BuildHelpColumns();

// "Scoreboard Web Control: http://" followed by the scoreboard's web
// address (web/web_address.h); when the text says in words that there is
// no address, "Scoreboard Web Control: " followed by those words. While
// the web control is on, the controlpin setting adds "  (PIN required)",
// or for a value that is no PIN "  (locked: controlpin is not 4 to 12
// digits)"; never the PIN itself.
std::string WebControlLine(const std::string& webAddress, ControlPin pin = ControlPin::None);

// The address a QR code on the Help window carries: "http://" followed by
// the web address and "/"; empty when the text says in words that there is
// no address.
std::string WebControlUrl(const std::string& webAddress);

// "Other IPs: " followed by every address after the first, each followed by
// a space; empty (no line) with fewer than two addresses.
std::string OtherAddressesLine(const std::vector<std::string>& localAddresses);

// Who made the scoreboard and where to find them: two lines, each ending
// with a newline.
std::string CreditText();
