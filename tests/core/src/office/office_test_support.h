/*
 * Gives tests a themed top-level window to put widgets in, commands whose runs can be counted, and
 * the fixed lists of tabs and groups a ribbon is built from. A test owns a Runs, passes it to
 * command or homeCommands, drives the interface and then reads the counts back by id. The commands
 * keep the address of that Runs, so it has to outlive whatever may still run them. A QApplication
 * must exist before a Host is made, and its widgets count as visible only after show.
 */
#pragma once
// Shared by the office kit's tests: a themed host window, screenshots (also at device
// pixel ratio 2) under artefacts/office, and a command list shaped like the Home tab.

#include "core/src/office/office_command.h"
#include "core/src/office/office_icons.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/screenshot.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <map>
#include <vector>
#include <ostream>

namespace office_test {

// The desktop ribbon's tabs, in order.
inline const std::vector<QString> desktopTabs = {"Home", "Insert", "Hole", "Data", "Output", "View"};

inline void screenshot(QWidget& view, const QString& name) { drelk::test::screenshot(view, QStringLiteral("office"), name); }

// A top-level window in the theme; views go into its column.
struct Host {
    QWidget window;
    // The constructor installs the layout on the window, which then owns it. The window has to
    // stay declared first, because members are initialised in declaration order and this one takes
    // its address.
    QVBoxLayout* column = new QVBoxLayout(&window);
    explicit Host(kit::Brightness brightness = kit::Brightness::light, QSize size = QSize(1000, 300))
    {
        kit::applyTheme(&window, kit::appTheme(brightness));
        // Without margins or spacing a view gets the full width of the window, so tests can work
        // out widths from the window's size alone.
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        window.resize(size);
    }
    void show()
    {
        window.show();
        // Handles the events that showing has posted, so that sizes and visibility can be read as
        // soon as this returns.
        QApplication::processEvents();
    }
};

// Counts the runs of each command id.
struct Runs {
    // An id gets an entry only when it first runs, so comparing the whole map also proves that no
    // other command ran.
    std::map<QString, int> counts;
    // The function holds a pointer to this Runs and its own copy of the id: the Runs must not be
    // moved or destroyed while the function may be called.
    std::function<void()> of(const QString& id)
    {
        return [this, id] { ++counts[id]; };
    }
    int operator[](const QString& id) const
    {
        // Uses find because the map's own operator[] would insert a zero for an id that never ran
        // and spoil a comparison of the whole map.
        auto found = counts.find(id);
        return found == counts.end() ? 0 : found->second;
    }
};

inline kit::OfficeCommand command(QString id, QString label, QString group, kit::IconData icon, Runs& runs)
{
    // The id is copied, unlike its moved neighbours, because runs.of(id) reads it later in the
    // same initialiser.
    return kit::OfficeCommand{.id = id, .label = std::move(label), .tab = QStringLiteral("Home"),
        .group = std::move(group), .icon = std::move(icon), .run = runs.of(id)};
}

// Fifteen commands in six groups, as the desktop's Home tab has them.
inline std::vector<kit::OfficeCommand> homeCommands(Runs& runs)
{
    using namespace kit;
    auto c = [&](QString id, QString label, QString group, IconData icon) {
        return command(std::move(id), std::move(label), std::move(group), std::move(icon), runs);
    };
    std::vector<OfficeCommand> list;
    list.push_back(c("row.new", "New row", "Rows", icons::plus()));
    // Settings made through back() belong to the command pushed last, so they must stay directly
    // under its push_back.
    list.back().shortcut = primary(Qt::Key_N);
    list.back().tooltip = QStringLiteral("Add a record to the open table");
    list.back().size = OfficeButtonSize::large;
    list.back().colour = QColor::fromRgba(0xFF2E9E5B);
    list.push_back(c("row.fill", "Fill down", "Rows", icons::chevronsDown()));
    list.back().shownShortcut = primary(Qt::Key_D);
    list.back().colour = QColor::fromRgba(0xFF3F7FBF);
    list.push_back(c("row.delete", "Delete rows", "Rows", icons::rowRemove()));
    list.back().colour = QColor::fromRgba(0xFFD1453B);
    list.push_back(c("edit.copy", "Copy", "Clipboard", icons::copy()));
    list.back().colour = QColor::fromRgba(0xFF4A86C8);
    list.push_back(c("edit.paste", "Paste", "Clipboard", icons::clipboard()));
    list.back().size = OfficeButtonSize::large;
    list.back().colour = QColor::fromRgba(0xFF4A86C8);
    list.push_back(c("edit.undo", "Undo", "History", icons::arrowBackUp()));
    list.back().enabled = [] { return false; };
    list.push_back(c("edit.redo", "Redo", "History", icons::arrowForwardUp()));
    list.back().enabled = [] { return false; };
    list.push_back(c("edit.fill_bases", "Fill bases", "Text", icons::arrowsDiagonal()));
    list.back().colour = QColor::fromRgba(0xFFB98A55);
    list.push_back(c("edit.upper", "Upper case", "Text", icons::letterCaseUpper()));
    list.push_back(c("edit.macros", "Text macros", "Text", icons::letterCase()));
    list.back().colour = QColor::fromRgba(0xFF7A5CC7);
    list.push_back(c("hole.details", "Location details", "Find", icons::mapPin()));
    list.back().colour = QColor::fromRgba(0xFFB98A55);
    list.push_back(c("find", "Find", "Find", icons::search()));
    list.back().size = OfficeButtonSize::large;
    list.push_back(c("tree.search", "Search holes", "Find", icons::list()));
    list.push_back(c("sync.now", "Sync now", "Server", icons::refresh()));
    list.back().size = OfficeButtonSize::large;
    list.back().colour = QColor::fromRgba(0xFF1F9AAE);
    list.push_back(c("sync.review", "Review", "Server", icons::alertTriangle()));
    list.back().colour = QColor::fromRgba(0xFFE0A100);
    return list;
}

inline const std::vector<QString>& groupOrder()
{
    static const std::vector<QString> order = {"Clipboard", "Rows", "History", "Text", "Find", "Server", "Holes",
        "Field", "Import", "Review", "Rock", "Position", "Laboratory", "Claim", "Tables", "Plans and charts", "Sections",
        "Model", "Log sheets", "Export", "Panes", "Appearance", "Account"};
    return order;
}

} // namespace office_test
