// Draws the program's images, turns the UTF-8 style sheet into the GBK file the
// programs load, and writes the resource list for rcc. Run at build time, so the
// repository holds only this source, never the pictures.
//
//   tollen_drawimages <style sheet (UTF-8)> <output folder> <runnable tree config folder>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextCodec>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QColor kWhite(250, 250, 250);
const QColor kTitleBlue(70, 90, 120);
const QColor kBlue(27, 137, 202);
const QColor kDarkBlue(16, 119, 181);
const QColor kHoverBack(92, 172, 238);
const QColor kGreen(40, 170, 70);
const QColor kRed(210, 40, 40);
const QColor kOrange(235, 150, 20);

using Draw = std::function<void(QPainter&, const QRectF&)>;

// Holds one picture to make: `path` is both its file below the output folder and its alias in the
// resource list, `size` is the canvas in pixels, and `draw` gets the painter and a rectangle
// covering the whole canvas.
struct Image {
    QString path;   // below the resource prefix, e.g. "img/win/win_min.png"
    QSize size;
    Draw draw;
};

// Round caps and joins, so line ends and corners come out rounded at any width `w`.
QPen pen(const QColor& c, qreal w) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// Title-bar glyphs, white on transparent, hover forms on a light blue disc.
Draw hovered(const Draw& glyph, const QColor& back = kHoverBack) {
    // Captures the glyph and colour by value, paints a rounded back inset by one pixel with radius
    // 4, and then draws the plain glyph over it. On a 30×30 title image the back is 28×28 at
    // (1,1).
    return [glyph, back](QPainter& p, const QRectF& r) {
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
        glyph(p, r);
    };
}

// A bar 9 pixels in from each side and 4 below the centre: on 30×30 it runs from x 9 to 21 at y
// 19.
void minGlyph(QPainter& p, const QRectF& r) {
    p.setPen(pen(kWhite, 2));
    p.drawLine(QPointF(r.left() + 9, r.center().y() + 4), QPointF(r.right() - 9, r.center().y() + 4));
}

void maxGlyph(QPainter& p, const QRectF& r) {
    p.setPen(pen(kWhite, 2));
    p.setBrush(Qt::NoBrush);
    // Inset by 9 on each side, which leaves a 12×12 square on a 30×30 canvas.
    p.drawRect(r.adjusted(9, 9, -9, -9));
}

void restoreGlyph(QPainter& p, const QRectF& r) {
    p.setPen(pen(kWhite, 1.6));
    p.setBrush(Qt::NoBrush);
    // The back window gets only an outline. The front window is filled with the title colour, so
    // it hides the back window's lines where the two overlap. The order matters: swapping the two
    // draws would show both outlines crossing. On 30×30 the back rectangle is (12,8)–(22,18) and
    // the front one (8,12)–(18,22).
    p.drawRect(r.adjusted(12, 8, -8, -12));
    p.setBrush(kTitleBlue);
    p.drawRect(r.adjusted(8, 12, -12, -8));
}

void quitGlyph(QPainter& p, const QRectF& r) {
    p.setPen(pen(kWhite, 2));
    // Two diagonals of the rectangle inset by 10, which is a 10×10 cross on a 30×30 canvas.
    const QRectF g = r.adjusted(10, 10, -10, -10);
    p.drawLine(g.topLeft(), g.bottomRight());
    p.drawLine(g.topRight(), g.bottomLeft());
}

void downArrow(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The triangle is half the width and 0.3 of the height, centred and pointing down. For the
    // title drop (30 inset by 6, so 18×18) that gives w = 9 and h = 5.4.
    const qreal w = r.width() * 0.5, h = r.height() * 0.3;
    const QPointF c0 = r.center();
    p.drawPolygon(QPolygonF({QPointF(c0.x() - w / 2, c0.y() - h / 2), QPointF(c0.x() + w / 2, c0.y() - h / 2),
                             QPointF(c0.x(), c0.y() + h / 2)}));
}

void gear(QPainter& p, const QRectF& r, const QColor& c) {
    const QPointF m = r.center();
    const qreal outer = r.width() * 0.32, inner = r.width() * 0.14;
    p.setPen(pen(c, r.width() / 10.0));
    // Eight spokes, one every 45°, run from 1.6× the inner radius to 1.25× the outer radius. For
    // the 22-wide title gear, outer = 7.04 and inner = 3.08, so the spokes span about 4.9 to 8.8
    // pixels from the centre, drawn with a 2.2 pen.
    for (int i = 0; i < 8; ++i) {
        const qreal a = i * M_PI / 4;
        p.drawLine(m + QPointF(std::cos(a), std::sin(a)) * inner * 1.6, m + QPointF(std::cos(a), std::sin(a)) * outer * 1.25);
    }
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(m, outer, outer);
    p.drawEllipse(m, inner, inner);
}

void gradient(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom, bool vertical = true) {
    // With `vertical` the gradient runs from top to bottom. Without it, it runs from left to right
    // with the `top` colour on the left, as the border strip uses it.
    QLinearGradient g(r.topLeft(), vertical ? r.bottomLeft() : r.topRight());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

// The program's mark: a blue shield-like tile with a white "T".
void logo(QPainter& p, const QRectF& r) {
    // A 6% margin on each side: 2.88 pixels on the 48 logo. The outline pen is width/20 but never
    // under 1 pixel, so it is 2.4 at 48 and 1.6 at 32. The T's bar sits at 28% of the height and
    // its stem stops 20% above the bottom.
    const QRectF t = r.adjusted(r.width() * 0.06, r.height() * 0.06, -r.width() * 0.06, -r.height() * 0.06);
    QLinearGradient g(t.topLeft(), t.bottomLeft());
    g.setColorAt(0, QColor(60, 160, 225));
    g.setColorAt(1, kDarkBlue);
    p.setPen(QPen(kWhite, std::max(1.0, r.width() / 20)));
    p.setBrush(g);
    p.drawRoundedRect(t, t.width() * 0.2, t.height() * 0.2);
    p.setPen(pen(kWhite, t.width() * 0.14));
    p.drawLine(QPointF(t.left() + t.width() * 0.25, t.top() + t.height() * 0.28),
               QPointF(t.right() - t.width() * 0.25, t.top() + t.height() * 0.28));
    p.drawLine(QPointF(t.center().x(), t.top() + t.height() * 0.28), QPointF(t.center().x(), t.bottom() - t.height() * 0.2));
}

// The login dialog takes its size from this picture.
const QSize kLoginSize(560, 320);

// Shared by the resource image and the copy in the config folder, so both come out the same.
void loginBackground(QPainter& p, const QRectF& r) { gradient(p, r, QColor(70, 110, 160), QColor(228, 238, 250)); }

// A round badge of the message box's kinds.
Draw badge(const QColor& c, const std::function<void(QPainter&, const QRectF&)>& mark) {
    // Draws the disc inset by 2. The radial highlight's centre is moved up and left by a sixth of
    // the disc, with radius 0.7 of its width. On a 28 badge that is a 24×24 disc and a centre 4
    // pixels off. The mark gets the disc's rectangle, not the canvas.
    return [c, mark](QPainter& p, const QRectF& r) {
        const QRectF d = r.adjusted(2, 2, -2, -2);
        QRadialGradient g(d.center() - QPointF(d.width() / 6, d.height() / 6), d.width() * 0.7);
        g.setColorAt(0, c.lighter(140));
        g.setColorAt(1, c);
        p.setPen(QPen(c.darker(130), 1.5));
        p.setBrush(g);
        p.drawEllipse(d);
        mark(p, d);
    };
}

void textMark(QPainter& p, const QRectF& r, const QString& text) {
    QFont f = p.font();
    f.setBold(true);
    // The glyph's pixel size is 62% of the height, truncated, so a 24-high disc gives 14. The font
    // and pen set here stay on the painter for anything drawn after, but `render` makes a new
    // painter per image.
    f.setPixelSize(int(r.height() * 0.62));
    p.setFont(f);
    p.setPen(kWhite);
    p.drawText(r, Qt::AlignCenter, text);
}

void tickMark(QPainter& p, const QRectF& r, const QColor& c, qreal width) {
    p.setPen(pen(c, width));
    p.setBrush(Qt::NoBrush);
    // Three points at fixed fractions of the rectangle, so one tick scales from the 15-pixel
    // checkbox to the 28-pixel badge.
    p.drawPolyline(QPolygonF({QPointF(r.left() + r.width() * 0.25, r.top() + r.height() * 0.52),
                              QPointF(r.left() + r.width() * 0.43, r.top() + r.height() * 0.7),
                              QPointF(r.left() + r.width() * 0.75, r.top() + r.height() * 0.32)}));
}

void crossMark(QPainter& p, const QRectF& r, const QColor& c, qreal width) {
    p.setPen(pen(c, width));
    // A 30% margin on every side, so the cross spans the middle 40% of the rectangle.
    const QRectF g = r.adjusted(r.width() * 0.3, r.height() * 0.3, -r.width() * 0.3, -r.height() * 0.3);
    p.drawLine(g.topLeft(), g.bottomRight());
    p.drawLine(g.topRight(), g.bottomLeft());
}

void warningSign(QPainter& p, const QRectF& r) {
    // Drawn without a badge. The apex is at the top centre. The "!" is laid out in the lower three
    // quarters of the triangle, where it is wide enough. On 28×28 the triangle's box is 24×22.
    const QRectF d = r.adjusted(2, 3, -2, -3);
    p.setPen(QPen(kOrange.darker(130), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kOrange);
    p.drawPolygon(QPolygonF({QPointF(d.center().x(), d.top()), d.bottomRight(), d.bottomLeft()}));
    textMark(p, d.adjusted(0, d.height() * 0.25, 0, 0), "!");
}

void person(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The head is a circle at 32% of the height with an 18% radius. The body is a quadratic curve
    // that `closeSubpath` closes with a straight base line.
    p.drawEllipse(QPointF(r.center().x(), r.top() + r.height() * 0.32), r.width() * 0.18, r.height() * 0.18);
    QPainterPath body;
    body.moveTo(r.left() + r.width() * 0.15, r.bottom() - r.height() * 0.08);
    body.quadTo(r.center().x(), r.top() + r.height() * 0.35, r.right() - r.width() * 0.15, r.bottom() - r.height() * 0.08);
    body.closeSubpath();
    p.drawPath(body);
}

void padlock(QPainter& p, const QRectF& r, const QColor& c, bool open) {
    p.setPen(pen(c, r.width() / 9));
    p.setBrush(Qt::NoBrush);
    // When `open`, the shackle is lifted by 8% of the height and its right leg is left out. The
    // arc spans angles 0 to 180×16 because Qt counts in sixteenths of a degree. The filled body is
    // drawn last, so it covers the lower ends of the legs.
    const QRectF shackle(r.left() + r.width() * 0.3, r.top() + r.height() * 0.12 - (open ? r.height() * 0.08 : 0),
                         r.width() * 0.4, r.height() * 0.45);
    p.drawArc(shackle, 0, 180 * 16);
    p.drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), r.top() + r.height() * 0.48));
    if (!open)
        p.drawLine(QPointF(shackle.right(), shackle.center().y()), QPointF(shackle.right(), r.top() + r.height() * 0.48));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.45, r.width() * 0.6, r.height() * 0.45), 2, 2);
}

void key(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(pen(c, r.width() / 9));
    p.setBrush(Qt::NoBrush);
    // The ring's centre is at 30% of the width with a 16% radius. The shaft starts at its right
    // edge (46%), and two teeth hang down at 80% and 68% of the width.
    p.drawEllipse(QPointF(r.left() + r.width() * 0.3, r.center().y()), r.width() * 0.16, r.width() * 0.16);
    p.drawLine(QPointF(r.left() + r.width() * 0.46, r.center().y()), QPointF(r.right() - r.width() * 0.1, r.center().y()));
    p.drawLine(QPointF(r.right() - r.width() * 0.2, r.center().y()), QPointF(r.right() - r.width() * 0.2, r.center().y() + r.height() * 0.15));
    p.drawLine(QPointF(r.right() - r.width() * 0.32, r.center().y()), QPointF(r.right() - r.width() * 0.32, r.center().y() + r.height() * 0.12));
}

void magnifier(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(pen(c, r.width() / 8));
    p.setBrush(Qt::NoBrush);
    // The lens is centred at 42% with a 25% radius. The handle starts at 60%, just outside the
    // lens, and runs down to the bottom right.
    p.drawEllipse(QPointF(r.left() + r.width() * 0.42, r.top() + r.height() * 0.42), r.width() * 0.25, r.height() * 0.25);
    p.drawLine(QPointF(r.left() + r.width() * 0.6, r.top() + r.height() * 0.6), QPointF(r.right() - r.width() * 0.12, r.bottom() - r.height() * 0.12));
}

void arrowOut(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(pen(c, r.width() / 10));
    p.setBrush(Qt::NoBrush);
    // A bracket open to the right, then a shaft and an arrowhead pointing right out of it.
    p.drawPolyline(QPolygonF({QPointF(r.center().x(), r.top() + r.height() * 0.2), QPointF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.2),
                              QPointF(r.left() + r.width() * 0.2, r.bottom() - r.height() * 0.2), QPointF(r.center().x(), r.bottom() - r.height() * 0.2)}));
    p.drawLine(QPointF(r.left() + r.width() * 0.42, r.center().y()), QPointF(r.right() - r.width() * 0.12, r.center().y()));
    p.drawPolyline(QPolygonF({QPointF(r.right() - r.width() * 0.28, r.center().y() - r.height() * 0.15), QPointF(r.right() - r.width() * 0.12, r.center().y()),
                              QPointF(r.right() - r.width() * 0.28, r.center().y() + r.height() * 0.15)}));
}

void twoArrows(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(pen(c, r.width() / 10));
    p.setBrush(Qt::NoBrush);
    // The two lines sit a third in from the top and the bottom. Each gets one barb: the upper one
    // at its right end, rising, and the lower one at its left end, falling.
    const qreal y1 = r.top() + r.height() * 0.33, y2 = r.bottom() - r.height() * 0.33;
    p.drawLine(QPointF(r.left() + r.width() * 0.15, y1), QPointF(r.right() - r.width() * 0.15, y1));
    p.drawLine(QPointF(r.right() - r.width() * 0.15, y1), QPointF(r.right() - r.width() * 0.3, y1 - r.height() * 0.13));
    p.drawLine(QPointF(r.left() + r.width() * 0.15, y2), QPointF(r.right() - r.width() * 0.15, y2));
    p.drawLine(QPointF(r.left() + r.width() * 0.15, y2), QPointF(r.left() + r.width() * 0.3, y2 + r.height() * 0.13));
}

void listLines(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(pen(c, r.height() / 10));
    for (int i = 1; i <= 3; ++i) {
        // The rows are at a quarter, a half and three quarters of the height. The bullet is a
        // single point, which the round-capped pen widens into a dot of pen width.
        const qreal y = r.top() + r.height() * i / 4.0;
        p.drawPoint(QPointF(r.left() + r.width() * 0.2, y));
        p.drawLine(QPointF(r.left() + r.width() * 0.36, y), QPointF(r.right() - r.width() * 0.15, y));
    }
}

void window(QPainter& p, const QRectF& r, const QColor& c, bool floating) {
    p.setPen(pen(c, 1.4));
    p.setBrush(Qt::NoBrush);
    // Floating shows two offset, overlapping frames. Docked shows one frame whose top quarter is
    // filled as a title bar.
    if (floating) {
        p.drawRect(r.adjusted(r.width() * 0.35, r.height() * 0.15, -r.width() * 0.12, -r.height() * 0.4));
        p.drawRect(r.adjusted(r.width() * 0.12, r.height() * 0.4, -r.width() * 0.35, -r.height() * 0.15));
    } else {
        const QRectF w = r.adjusted(r.width() * 0.15, r.height() * 0.15, -r.width() * 0.15, -r.height() * 0.15);
        p.drawRect(w);
        p.fillRect(QRectF(w.left(), w.top(), w.width(), w.height() * 0.25), c);
    }
}

void checkbox(QPainter& p, const QRectF& r, bool checked) {
    p.setPen(QPen(kDarkBlue, 1));
    p.setBrush(kWhite);
    // Insetting by half a pixel puts the 1-pixel outline on pixel centres, so its edges stay
    // sharp.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    if (checked)
        tickMark(p, r, kDarkBlue, 2);
}

void folder(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(QPen(c.darker(140), 1));
    p.setBrush(c);
    // The body is drawn first and the tab after it, over the body's top edge.
    p.drawRoundedRect(r.adjusted(r.width() * 0.1, r.height() * 0.25, -r.width() * 0.1, -r.height() * 0.15), 2, 2);
    p.drawRect(QRectF(r.left() + r.width() * 0.1, r.top() + r.height() * 0.18, r.width() * 0.35, r.height() * 0.12));
}

std::vector<Image> images() {
    // The message box's icons are 28 high: that is all the room its fixed-size
    // content row leaves beside a one-line text.
    const QSize title(30, 30), small(16, 16), info(28, 28), menu(24, 24);
    // Turns a drawer that takes a colour into a `Draw` by capturing the drawer and the colour by
    // value.
    auto plain = [](const std::function<void(QPainter&, const QRectF&, const QColor&)>& f, const QColor& c) {
        return Draw([f, c](QPainter& p, const QRectF& r) { f(p, r, c); });
    };
    // This order is also the order of rendering and of entries in the resource list. A path given
    // twice is rendered twice into one file and listed twice.
    return {
        // Title bar and frame.
        {"img/win/win_min.png", title, minGlyph},
        {"img/win/win_min_hover.png", title, hovered(minGlyph)},
        {"img/win/win_max.png", title, maxGlyph},
        {"img/win/win_max_hover.png", title, hovered(maxGlyph)},
        {"img/win/win_restore.png", title, restoreGlyph},
        {"img/win/win_restore_hover.png", title, hovered(restoreGlyph)},
        {"img/win/win_quit.png", title, quitGlyph},
        {"img/win/win_quit_hover.png", title, hovered(quitGlyph, kRed)},
        {"img/win/win_drop.png", title, [](QPainter& p, const QRectF& r) { downArrow(p, r.adjusted(6, 6, -6, -6), kWhite); }},
        {"img/win/win_setting.png", title, [](QPainter& p, const QRectF& r) { gear(p, r.adjusted(4, 4, -4, -4), kWhite); }},
        {"img/win/win_corner.png", QSize(4, 4), [](QPainter& p, const QRectF& r) { p.fillRect(r, kTitleBlue.darker(120)); }},
        // The left strip; the other sides draw it turned.
        {"img/win/win_border.png", QSize(4, 32), [](QPainter& p, const QRectF& r) { gradient(p, r, kTitleBlue.darker(130), kTitleBlue, false); }},
        {"img/win/win_title_bg.png", QSize(32, 34), [](QPainter& p, const QRectF& r) { gradient(p, r, QColor(90, 112, 145), kTitleBlue); }},
        {"img/win/logo.png", QSize(48, 48), logo},
        {"img/win/icon.png", QSize(32, 32), logo},
        {"img/win/dock.png", small, plain([](QPainter& p, const QRectF& r, const QColor& c) { window(p, r, c, false); }, kWhite)},
        {"img/win/dock_docked.png", small, plain([](QPainter& p, const QRectF& r, const QColor& c) { window(p, r, c, false); }, kWhite)},
        {"img/win/dock_floating.png", small, plain([](QPainter& p, const QRectF& r, const QColor& c) { window(p, r, c, true); }, kWhite)},
        {"img/win/dock_close.png", small, [](QPainter& p, const QRectF& r) { crossMark(p, r, kWhite, 1.6); }},
        {"img/win/dock_drop.png", small, [](QPainter& p, const QRectF& r) { downArrow(p, r, kWhite); }},
        {"img/win/dock_title_bg.png", QSize(32, 24), [](QPainter& p, const QRectF& r) { gradient(p, r, QColor(90, 112, 145), kTitleBlue); }},
        {"img/win/account.png", small, plain(person, kBlue)},
        {"img/win/account_hover.png", small, plain(person, kHoverBack)},
        {"img/win/mainAccount.png", small, plain(folder, kOrange)},
        {"img/win/mainAccount_hover.png", small, plain(folder, kOrange.lighter(130))},
        // Small icons.
        {"img/icon/setting.png", small, plain(gear, kDarkBlue)},
        {"img/icon/search.png", small, plain(magnifier, kDarkBlue)},
        {"img/icon/drop_arrow_down.png", QSize(10, 10), [](QPainter& p, const QRectF& r) { downArrow(p, r, kWhite); }},
        {"img/icon/checkbox_checked.png", QSize(15, 15), [](QPainter& p, const QRectF& r) { checkbox(p, r, true); }},
        {"img/icon/checkbox_unchecked.png", QSize(15, 15), [](QPainter& p, const QRectF& r) { checkbox(p, r, false); }},
        // The message box's kinds.
        {"img/info/confirm.png", info, badge(kBlue, [](QPainter& p, const QRectF& r) { textMark(p, r, "?"); })},
        {"img/info/warning.png", info, warningSign},
        {"img/info/info.png", info, badge(kBlue, [](QPainter& p, const QRectF& r) { textMark(p, r, "i"); })},
        {"img/info/info_ok.png", info, badge(kGreen, [](QPainter& p, const QRectF& r) { tickMark(p, r, kWhite, r.width() / 9); })},
        {"img/info/error.png", info, badge(kRed, [](QPainter& p, const QRectF& r) { crossMark(p, r, kWhite, r.width() / 9); })},
        {"img/info/user.png", QSize(48, 48), badge(kBlue, [](QPainter& p, const QRectF& r) { person(p, r.adjusted(6, 6, -6, -6), kWhite); })},
        // Lock screen.
        {"img/lock/key.png", QSize(32, 32), plain(key, kOrange)},
        {"img/lock/lock.png", QSize(64, 64), plain([](QPainter& p, const QRectF& r, const QColor& c) { padlock(p, r, c, false); }, kTitleBlue)},
        {"img/lock/bg_lock.png", QSize(400, 300), [](QPainter& p, const QRectF& r) { gradient(p, r, QColor(228, 238, 250), QColor(160, 185, 215)); }},
        // User menu.
        {"img/menu/menu_lock.png", menu, plain([](QPainter& p, const QRectF& r, const QColor& c) { padlock(p, r, c, false); }, kTitleBlue)},
        {"img/menu/menu_lock_hover.png", menu, plain([](QPainter& p, const QRectF& r, const QColor& c) { padlock(p, r, c, false); }, kBlue)},
        {"img/menu/menu_change.png", menu, plain(twoArrows, kTitleBlue)},
        {"img/menu/menu_change_hover.png", menu, plain(twoArrows, kBlue)},
        {"img/menu/menu_item.png", menu, plain(listLines, kTitleBlue)},
        {"img/menu/menu_item_hover.png", menu, plain(listLines, kBlue)},
        // Login dialog.
        // White: it stands on the blue login button.
        {"img/login/login.png", QSize(24, 24), plain(arrowOut, kWhite)},
        {"img/login/login_bg.png", kLoginSize, loginBackground},
        {"img/login/login_pwd.png", small, plain([](QPainter& p, const QRectF& r, const QColor& c) { padlock(p, r, c, false); }, kTitleBlue)},
        {"img/login/login_user.png", small, plain(person, kTitleBlue)},
        {"img/login/logout.png", QSize(24, 24), plain(arrowOut, kRed)},
        {"img/login/splash.png", QSize(400, 240), [](QPainter& p, const QRectF& r) {
             // The logo is a 96×96 square centred on the splash: at (152,72) on the 400×240
             // canvas.
             gradient(p, r, QColor(70, 110, 160), kTitleBlue);
             logo(p, QRectF(r.center().x() - 48, r.center().y() - 48, 96, 96));
         }},
        // Risk messages.
        {"img/msg/read_ok.png", small, plain([](QPainter& p, const QRectF& r, const QColor& c) { tickMark(p, r, c, 2); }, kGreen)},
    };
}

QImage render(const QSize& size, const Draw& draw) {
    // Filled with transparent first, so every pixel the drawing leaves untouched stays transparent
    // in the saved PNG.
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    // Antialiasing is set once here, so every drawer above draws smoothed.
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, QRectF(QPointF(0, 0), size));
    return img;
}

bool save(const QImage& img, const QString& file) {
    // Makes the missing parent folders first. The result of `mkpath` is not checked, so a folder
    // that cannot be made shows up as a failed save. The image format follows the file's suffix.
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (img.save(file))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
}

// The programs read the style sheet as GBK text.
bool writeGbkStyleSheet(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(from));
        return false;
    }
    // The source bytes are read as UTF-8 before being encoded again.
    const QString text = QString::fromUtf8(in.readAll());
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(to));
        return false;
    }
    const QByteArray gbk = QTextCodec::codecForName("GBK")->fromUnicode(text);
    // True only when every GBK byte was written, so a short write counts as a failure.
    return out.write(gbk) == gbk.size();
}

// Every image is reachable with and without its extension: some callers name
// resources without one.
bool writeResourceList(const QString& file, const std::vector<Image>& list) {
    // False only when the file cannot be opened. The writes through the stream are not checked.
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream s(&out);
    // With the prefix "/img" and an alias "img/win/win_min.png", the resource becomes
    // ":/img/img/win/win_min.png", and the second alias gives ":/img/img/win/win_min". File names
    // are relative to this file's folder, which `main` makes the output folder where the images
    // are saved.
    s << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/img\">\n";
    for (const Image& i : list) {
        s << "  <file alias=\"" << i.path << "\">" << i.path << "</file>\n";
        s << "  <file alias=\"" << QString(i.path).remove(".png") << "\">" << i.path << "</file>\n";
    }
    // These two files are not in the image list. `main` writes both into the same output folder,
    // so rcc finds them beside this file.
    s << "  <file alias=\"img/win/win_icon.ico\">img/win/win_icon.ico</file>\n";
    s << "  <file alias=\"style/kuno_tollen_desk.qss\">style/kuno_tollen_desk.qss</file>\n";
    s << "</qresource>\n</RCC>\n";
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Created before the argument check, because the drawers render text and build fonts, which
    // need a GUI application.
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <style sheet> <output folder> <config folder>\n", argv[0]);
        // The exit codes are 2 for a wrong call, 1 when any file failed, and 0 when all were
        // written.
        return 2;
    }
    const QString styleSheet = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    const QDir config(QString::fromLocal8Bit(argv[3]));

    // Each step sets `ok` but none stops the run, so one failure still leaves every other file
    // written.
    bool ok = writeGbkStyleSheet(styleSheet, out.filePath("style/kuno_tollen_desk.qss"));
    const std::vector<Image> list = images();
    for (const Image& i : list)
        ok = save(render(i.size, i.draw), out.filePath(i.path)) && ok;
    // Rendered once and saved twice: into the resource tree and into the config folder.
    const QImage icon = render(QSize(32, 32), logo);
    ok = save(icon, out.filePath("img/win/win_icon.ico")) && ok;
    // Files the programs and the style sheet take from "../config".
    ok = save(icon, config.filePath("win_icon.ico")) && ok;
    // The config copies are a 30×30 logo and a login background drawn at the same `kLoginSize` as
    // the resource image.
    ok = save(render(QSize(30, 30), logo), config.filePath("logo.png")) && ok;
    ok = save(render(kLoginSize, loginBackground), config.filePath("login_bg.png")) && ok;
    // Written last from the same list the images came from, so every alias in it names a file this
    // run tried to save.
    ok = writeResourceList(out.filePath("tollen.qrc"), list) && ok;
    return ok ? 0 : 1;
}
