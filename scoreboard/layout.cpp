#include "scoreboard/layout.h"

#include <algorithm>
#include <cstdint>

bool IsWidescreen(int width, int height)
{
    return height != 0 && double(width) / double(height) > 1.6;
}

namespace {
PixelSize FontSize(int pixelHeight, double widthDivisor)
{
    return PixelSize{static_cast<int>(pixelHeight / widthDivisor), pixelHeight};
}

// How far the clock must move sideways for its reach to clear every
// control beside it: 0 where it clears them already. On a screen too
// narrow for that, the reach is centred between the controls.
int ClockShift(const Layout& l, const Rect& reach)
{
    const Rect controls[] = {
        l.scoreAButtonRect, l.scoreBButtonRect, l.renameAButtonRect, l.renameBButtonRect, l.quitButtonRect,
        l.resetButtonRect,  l.soundIconRect,    l.helpButtonRect,    l.undoButtonRect,
    };
    const int centre = l.screenRect.width / 2;
    std::int64_t leftLimit = l.screenRect.x, rightLimit = std::int64_t(l.screenRect.x) + l.screenRect.width;
    for (const Rect& c : controls) {
        // Only what stands beside the clock's band limits it.
        if (c.IsEmpty() || c.y >= reach.y + reach.height || reach.y >= c.y + c.height)
            continue;
        if (std::int64_t(c.x) + c.width <= centre)
            leftLimit = std::max(leftLimit, std::int64_t(c.x) + c.width);
        else if (c.x >= centre)
            rightLimit = std::min(rightLimit, std::int64_t(c.x));
    }
    const std::int64_t left = reach.x, right = std::int64_t(reach.x) + reach.width;
    if (right - left > rightLimit - leftLimit)
        return int((leftLimit + rightLimit) / 2 - (left + right) / 2);
    if (left < leftLimit)
        return int(leftLimit - left);
    if (right > rightLimit)
        return int(rightLimit - right);
    return 0;
}
} // namespace

FontSizes ComputeFontSizes(int W, int H)
{
    const bool wide = IsWidescreen(W, H);
    FontSizes sizes;
    sizes.score = FontSize(wide ? 110 * H / 100 : 90 * H / 100, 5.0);
    sizes.button = FontSize(4 * H / 100, 2.66);
    sizes.teamName = FontSize(12 * H / 100, 2.66);
    sizes.clock = FontSize(wide ? 32 * H / 100 : 26 * H / 100, 2.66);
    return sizes;
}

Layout ComputeLayout(int W, int H, bool showTime, const TextExtent& score888,
                     const TextExtent& clock0000, int widestScoreCharacter, const ClockTextWidths& clockTexts)
{
    Layout l;
    l.widescreen = IsWidescreen(W, H);

    const int u1 = H / 100;
    const int u6 = 6 * H / 100;
    const int p5 = 5 * H / 100;
    const int bw = 3 * u6;
    const int row2Y = H - u1 - u6;
    const int row1Y = row2Y - u1 - u6;

    l.screenRect = Rect{0, 0, W, H};

    // The score areas start under the team names and are as tall as the
    // digits without most of their descent, top and bottom.
    const int scoreTop = l.widescreen ? p5 : p5 + 2 * H / 100;
    const int scoreHeight = score888.height - 2 * (90 * score888.descent / 100);
    l.scoreRectA = Rect{0, scoreTop, W / 2, scoreHeight};
    l.scoreRectB = Rect{W / 2, scoreTop, W / 2, scoreHeight};

    l.scoreAButtonRect = Rect{u1, row2Y, bw, u6};
    l.scoreBButtonRect = Rect{2 * u1 + bw, row2Y, bw, u6};
    l.renameAButtonRect = Rect{u1, row1Y, bw, u6};
    l.renameBButtonRect = Rect{2 * u1 + bw, row1Y, bw, u6};
    l.quitButtonRect = Rect{W - u1 - bw, row2Y, bw, u6};
    l.resetButtonRect = Rect{W - 2 * u1 - 2 * bw, row2Y, bw, u6};
    l.controlStripRect = Rect{0, 70 * H / 100, W, H - 70 * H / 100};

    // The icon sits 2 % right of "B Score", centred on the bottom row; the
    // two small buttons stand in a column right of it.
    const int iconX = 4 * u1 + 2 * bw - 1;
    l.soundIconRect = Rect{iconX, row2Y + u6 / 2 - p5 / 2, p5, p5};
    const int smallX = iconX + p5 + 2 * u1;
    l.helpButtonRect = Rect{smallX, H - u1 - u6 / 2, u6 / 2, u6 / 2};
    l.undoButtonRect = Rect{smallX, H - 2 * u1 - 2 * (u6 / 2), u6 / 2, u6 / 2};

    if (showTime) {
        const int cw = clock0000.width;
        const int ch = clock0000.height;
        const int clockY = l.widescreen ? H - 85 * ch / 100 : row1Y - 85 * ch / 100;
        l.clockRect = Rect{W / 2 - cw / 2, clockY, cw, ch};
        if (clockTexts.colon > 0 && clockTexts.minutes > 0 && clockTexts.seconds > 0)
            l.clockRect.x += ClockShift(l, ClockTextReach(l.clockRect, clock0000, clockTexts));
    }
    l.scoreCharacter = TextExtent{widestScoreCharacter, score888.height, score888.descent};
    return l;
}

int ClockColonX(const Rect& clockRect, int colonWidth)
{
    return CentreX(clockRect, colonWidth);
}

Rect ClockTextReach(const Rect& clockRect, const TextExtent& clock0000, const ClockTextWidths& texts)
{
    const int colonX = ClockColonX(clockRect, texts.colon);
    return Rect{colonX - texts.minutes, clockRect.y, texts.minutes + texts.seconds,
                clock0000.height - clock0000.descent};
}

Rect FileNoteRect(const Rect& resetButton, const Rect& quitButton, const Rect& renameButton)
{
    return Rect{resetButton.x, renameButton.y, quitButton.x + quitButton.width - resetButton.x, renameButton.height};
}

Rect Intersection(const Rect& a, const Rect& b)
{
    const std::int64_t left = std::max(a.x, b.x);
    const std::int64_t top = std::max(a.y, b.y);
    const std::int64_t right = std::min(std::int64_t(a.x) + a.width, std::int64_t(b.x) + b.width);
    const std::int64_t bottom = std::min(std::int64_t(a.y) + a.height, std::int64_t(b.y) + b.height);
    if (a.IsEmpty() || b.IsEmpty() || right <= left || bottom <= top)
        return Rect{};
    return Rect{int(left), int(top), int(right - left), int(bottom - top)};
}

Rect ScoreTextBox(const Rect& half, const TextExtent& text)
{
    return Rect{CentreX(half, text.width), half.y - text.descent, text.width, text.height};
}

Rect ScoreTextReach(const Rect& half, const TextExtent& widestCharacter, int characters)
{
    // Each character of a condensed text is placed on its own, at a rounded
    // position: a text can come out a pixel or so wider than its measure.
    const int margin = 2 + characters;
    const int width = characters * widestCharacter.width + 2 * margin;
    return ScoreTextBox(half, TextExtent{width, widestCharacter.height, widestCharacter.descent});
}

int TeamNameWidth(int measuredWidth, int halfWidth)
{
    if (measuredWidth <= halfWidth)
        return measuredWidth;
    const int margin = halfWidth / 50;
    return std::max(1, halfWidth - 2 * margin);
}
