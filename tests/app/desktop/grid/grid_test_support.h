#pragma once
// Shared by the tests of the grid's pickers: readable texts in failures, a themed host
// window, screenshots under artefacts/<area> (also at device pixel ratio 2), and a
// popup opened by a coroutine whose outcome the test reads.

#include "app/desktop/grid/popup_layer.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"
#include "tests/support/screenshot.h"
#include "tests/support/qstring_printer.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <ostream>

namespace grid_test {

inline void settle()
{
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

inline void screenshot(QWidget& view, const QString& area, const QString& name)
{
    settle();
    drelk::test::screenshot(view, area, name);
}

// A shown top-level window in the theme, with a page filling it.
struct Host {
    QWidget window;
    QWidget* page = new QWidget(&window);
    explicit Host(kit::Brightness brightness = kit::Brightness::light, QSize size = QSize(1000, 700))
    {
        kit::applyTheme(&window, kit::appTheme(brightness));
        window.resize(size);
        page->setGeometry(window.rect());
        window.show();
        settle();
    }
};

using Opener = std::function<QCoro::Task<std::optional<QString>>()>;

// A popup opened at once; `result` is set when it has closed.
struct Pending {
    std::optional<std::optional<QString>> result;

    explicit Pending(Opener open)
    {
        task_.emplace(run(this, std::move(open)));
        settle();
    }
    // A popup still open is closed first: its wait must not outlive the test's task.
    ~Pending()
    {
        if (!result)
            for (QWidget* window : QApplication::topLevelWidgets())
                for (drelk::PopupLayer* layer : window->findChildren<drelk::PopupLayer*>())
                    layer->finish(std::nullopt);
        settle();
    }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    bool open() const { return !result; }

private:
    static QCoro::Task<> run(Pending* self, Opener open)
    {
        auto opening = open();
        self->result = co_await std::move(opening);
    }
    std::optional<QCoro::Task<>> task_;
};

} // namespace grid_test
