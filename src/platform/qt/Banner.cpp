// SPDX-License-Identifier: MIT
#include "Banner.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace quarv::qt {

namespace {
const QColor kDeep(12, 44, 92);
const QColor kMid(24, 92, 150);
const QColor kLight(60, 160, 190);
}  // namespace

QPixmap bannerPicture() {
    QPixmap pm(600, 70);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 600, 0);
    g.setColorAt(0.0, kDeep);
    g.setColorAt(0.55, kMid);
    g.setColorAt(1.0, kLight);
    p.fillRect(pm.rect(), g);

    // Soft light from the upper left.
    QRadialGradient glow(80, -20, 220);
    glow.setColorAt(0.0, QColor(255, 255, 255, 70));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(pm.rect(), glow);

    // A row of records flowing to the right: rounded bars that grow and fade.
    for (int i = 0; i < 9; ++i) {
        const int x = 360 + i * 26;
        const int h = 10 + (i % 3) * 6;
        const int alpha = 40 + i * 14;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, alpha > 200 ? 200 : alpha));
        p.drawRoundedRect(QRectF(x, 44 - h, 16, h), 3, 3);
    }
    // A thin arrow under the bars.
    QPainterPath arrow;
    arrow.moveTo(350, 50);
    arrow.lineTo(590, 50);
    p.setPen(QPen(QColor(255, 255, 255, 160), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
    p.setBrush(QColor(255, 255, 255, 160));
    p.drawPolygon(QPolygonF({QPointF(590, 45), QPointF(598, 50), QPointF(590, 55)}));
    // A lighter line along the lower edge of the band.
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.drawLine(0, 51, 600, 51);
    return pm;
}

QPixmap bannerEndPicture() {
    QPixmap pm(41, 70);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 41, 0);
    g.setColorAt(0.0, kLight);
    g.setColorAt(1.0, kLight.lighter(130));
    p.fillRect(pm.rect(), g);
    // A small stack of sheets: the data file being imported.
    p.setPen(QPen(QColor(255, 255, 255, 220), 1.2));
    for (int i = 0; i < 3; ++i) {
        p.setBrush(QColor(255, 255, 255, 60 + i * 50));
        p.drawRoundedRect(QRectF(9 + i * 3, 10 + i * 4, 16, 22), 2, 2);
    }
    p.setPen(QPen(QColor(12, 44, 92, 180), 1));
    for (int line = 0; line < 3; ++line) p.drawLine(QPointF(18, 24 + line * 4), QPointF(28, 24 + line * 4));
    return pm;
}

}  // namespace quarv::qt
