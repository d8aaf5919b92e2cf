#pragma once

// Counts of light and dark pixels in a part of a picture: a white image on a
// ground that is light too shows no dark pixels, so it cannot be seen.

#include <QImage>
#include <QRect>

struct ImageTones
{
    int light = 0; // grey above 200
    int dark = 0;  // grey below 110
};

inline ImageTones tonesIn(const QImage& image, const QRect& area)
{
    ImageTones tones;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const int grey = qGray(image.pixel(x, y));
            tones.light += grey > 200;
            tones.dark += grey < 110;
        }
    return tones;
}
