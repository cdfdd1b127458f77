#pragma once
// Shared by the desktop tests: documents made briefly, a themed window with a message
// bar host on a fake clock, screenshots (also at pixel ratio 2) under artefacts/desktop (or another area),
// and waiting for events.

#include "app/desktop/desktop_document.h"
#include "app/desktop/message_bar_host.h"
#include "core/src/clock.h"
#include "core/src/office/office_dialog.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"
#include "tests/support/screenshot.h"
#include "tests/support/settle.h"
#include "tests/support/qstring_printer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace desktop_test {

inline drelk::DesktopDocument table(const QString& hole, const QString& type = QStringLiteral("strata"))
{
    return {.kind = drelk::DocumentKind::table, .locationUuid = hole, .recordType = type};
}
inline drelk::DesktopDocument details(const QString& hole)
{
    return {.kind = drelk::DocumentKind::details, .locationUuid = hole};
}
inline drelk::DesktopDocument siteMap(const QString& project)
{
    return {.kind = drelk::DocumentKind::siteMap, .projectUuid = project};
}

using testing_support::settle;

inline void screenshot(QWidget& view, const QString& name, const QString& area = QStringLiteral("desktop"))
{
    drelk::test::screenshot(view, area, name);
}

// A shown window in the theme with a page (a stand-in document) and a message bar host
// on a fake clock.
struct Window {
    kit::FakeClock clock;
    QWidget window;
    QWidget* page = new QWidget;
    drelk::MessageBarHost* bars;

    explicit Window(kit::Brightness brightness = kit::Brightness::light, bool withBars = true)
        : bars(withBars ? new drelk::MessageBarHost(&window, clock) : nullptr)
    {
        kit::applyTheme(&window, kit::appTheme(brightness));
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(page);
        auto* inner = new QVBoxLayout(page);
        inner->setContentsMargins(24, 20, 24, 20);
        auto* heading = new QLabel(QStringLiteral("BH01 · Strata"));
        heading->setFont(kit::themeFont(page, 17, 600));
        inner->addWidget(heading);
        auto* note = new QLabel(QStringLiteral("Ground levels of 12 holes were set from the surface."));
        inner->addWidget(note);
        inner->addStretch();
        window.resize(900, 520);
        window.show();
        QApplication::processEvents();
    }

    // The open office dialog, null when none.
    kit::OfficeDialog* dialog() const
    {
        for (auto* d : window.findChildren<kit::OfficeDialog*>())
            if (!d->isFinished())
                return d;
        return nullptr;
    }
    QPushButton* dialogButton(const QString& text) const
    {
        if (auto* d = dialog())
            for (auto* button : d->findChildren<QPushButton*>())
                if (button->text() == text)
                    return button;
        return nullptr;
    }
};

} // namespace desktop_test
