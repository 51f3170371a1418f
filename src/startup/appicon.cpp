#include "appicon.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>


QIcon applicationIcon()
{
    // Every size the build put in, from the one icon list of the desktop files.
    QIcon icon;
    const QDir sizes(QStringLiteral(":/quillet/icons"));
    for (const QString &folder : sizes.entryList(QDir::Dirs)) {
        const int size = folder.section(u'x', 0, 0).toInt();
        if (size <= 0)
            continue;
        const QPixmap picture = pictureFromPng(sizes.filePath(folder + QStringLiteral("/apps/org.example.Quillet.png")));
        if (!picture.isNull())
            icon.addPixmap(picture);
    }
    return icon;
}

QPixmap pictureFromPng(const QString &path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

namespace {

// The outlines of resources/logo.svg, which the designed bitmap was rendered from.
void paintLogo(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(LogoSize)), Qt::black);
    const QColor paper(0xf2, 0xe6, 0xc9);

    QPainterPath vane(QPointF(5, 22));
    vane.cubicTo(6.5, 14, 12, 6, 23, 1);
    vane.cubicTo(22.5, 6, 20, 9, 17.5, 10.5);
    vane.cubicTo(19, 11, 18.5, 12.5, 16, 14);
    vane.cubicTo(13, 17, 9.5, 19.5, 5, 22);
    vane.closeSubpath();
    painter.fillPath(vane, paper);

    QPainterPath shaft(QPointF(4, 23.5));
    shaft.cubicTo(8, 17, 13, 10.5, 21, 3);
    painter.strokePath(shaft, QPen(QColor(0x9c, 0x7a, 0x3c), 1));

    painter.setPen(QPen(QColor(0x4f, 0x8f, 0xd8), 1.4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(1.5, 24), QPointF(12, 24));

    QFont name(QStringLiteral("Liberation Serif"));
    name.setStyleHint(QFont::Serif);
    name.setPixelSize(21);
    name.setItalic(true);
    name.setBold(true);
    painter.setFont(name);
    painter.setPen(paper);
    painter.drawText(QPointF(28, 19.5), QStringLiteral("Quillet"));
}

} // namespace

QPixmap logoPicture(qreal devicePixelRatio)
{
    if (devicePixelRatio <= 1.0)
        return pictureFromPng(QStringLiteral(":/quillet/logo.png"));
    QPixmap picture(QSize(qRound(LogoSize.width() * devicePixelRatio), qRound(LogoSize.height() * devicePixelRatio)));
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    paintLogo(painter);
    return picture;
}
