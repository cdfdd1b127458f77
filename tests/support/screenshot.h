#pragma once
// Screenshots of widgets as test artefacts: artefacts/<area>/<name>.png, and the same
// view rendered at device pixel ratio 2 as <name>@2x.png. A window fading from its old
// theme is shot once the fade has ended, in the theme it is in.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include "tests/support/settle.h"

namespace drelk::test {

inline void screenshot(QWidget& view, const QString& area, const QString& name)
{
    const QString dir = QStringLiteral(DRELK_ARTEFACTS "/") + area + QLatin1Char('/');
    QDir().mkpath(dir);
    QApplication::processEvents();
    testing_support::settle([&] {
        const QWidget* fade = view.window()->findChild<QWidget*>(QStringLiteral("theme-fade"));
        return !fade || !fade->isVisible();
    });
    view.grab().save(dir + name + QStringLiteral(".png"));
    QImage twice(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    twice.setDevicePixelRatio(2);
    twice.fill(Qt::transparent);
    view.render(&twice);
    twice.save(dir + name + QStringLiteral("@2x.png"));
}

} // namespace drelk::test
