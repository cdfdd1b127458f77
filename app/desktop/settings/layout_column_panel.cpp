/*
 * Builds the form that edits one column of a log sheet template, held as JSON. Nothing is changed
 * in place: a field edit copies the column captured when the form was made, replaces one key and
 * hands the copy to actions.changed, while moving, adding and removing go straight to their own
 * callbacks. Later edits start from that same captured column, so the owner has to build a new
 * form after a change for the next edit to include it. A read-only form still shows its fields but
 * gets no buttons.
 */
#include "app/desktop/settings/layout_field.h"
#include "app/desktop/settings/layout_panels.h"
#include "app/desktop/settings/settings_parts.h"

#include "app/log/document/log_template.h"
#include "core/src/json_values.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include "app/desktop/wrap_layout.h"

namespace drelk {

namespace {

using kit::Json;

} // namespace

// The panel is returned without a parent, so the caller has to place it in a layout or delete it.
// The handlers are connected with the panel or one of its children as context and stop when that
// object goes.
QWidget* makeColumnPanel(const Json& column, bool readOnly, ColumnPanelActions actions)
{
    // A heading that is missing or not an object is edited as style none, so the reads below can
    // rely on an object. It enters the column only once a heading field changes: typing a size of
    // 8 then stores style none and size 8 together.
    const Json heading = column.contains("heading") && column["heading"].is_object() ? column["heading"]
                                                                                   : Json {{"style", "none"}};
    // Column and actions are captured by value because the handlers run after this function has
    // returned, when the caller's column may be gone.
    const auto set = [column, actions](const char* key, Json value) {
        Json copy = column;
        copy[key] = std::move(value);
        actions.changed(copy);
    };
    // The heading goes back whole through set, so changing one of its keys keeps the others.
    const auto setHeading = [heading, set](const char* key, Json value) {
        Json copy = heading;
        copy[key] = std::move(value);
        set("heading", copy);
    };
    auto* panel = new QWidget;
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    rows->addWidget(settingsHeading(QStringLiteral("Column at ") + kit::jsonText(column.value("x", Json(0)))
                                    + QStringLiteral(" pt")));

    auto* track = new QComboBox;
    track->addItems(LogColumn::tracks());
    // A key that is not in the track list gives index -1, which leaves the box blank rather than
    // showing a track the column does not have.
    track->setCurrentIndex(int(LogColumn::tracks().indexOf(kit::textOr(column, "key"))));
    track->setEnabled(!readOnly);
    QObject::connect(track, &QComboBox::activated, panel,
                     [set, track](int index) { set("key", track->itemText(index).toStdString()); });
    rows->addWidget(captioned(QStringLiteral("Track (what it draws)"), track));

    const QStringList styles {"none", "rotated", "flat", "depth_rl", "scale"};
    auto* style = new QComboBox;
    style->addItems(styles);
    // Unlike the track above, an unlisted style falls back to the first entry: indexOf gives -1
    // and max lifts it to 0, none.
    style->setCurrentIndex(std::max(0, int(styles.indexOf(kit::textOr(heading, "style", QStringLiteral("none"))))));
    style->setEnabled(!readOnly);
    QObject::connect(style, &QComboBox::activated, panel,
                     [setHeading, styles](int index) { setHeading("style", styles[index].toStdString()); });
    rows->addWidget(captioned(QStringLiteral("Heading"), style));

    QStringList lines;
    for (const Json& l : kit::listAt(heading, "lines"))
        lines << kit::jsonText(l);
    rows->addWidget(new LayoutField(QStringLiteral("Heading lines (split with /)"), lines.join(QStringLiteral(" / ")),
                                    [setHeading](const QString& text) {
                                        // Parts are trimmed and blank ones dropped, so "Depth / /
                                        // (m)" is stored as the two lines Depth and (m). A cleared
                                        // field stores an empty list.
                                        Json list = Json::array();
                                        for (const QString& part : text.split(QLatin1Char('/')))
                                            if (!part.trimmed().isEmpty())
                                                list.push_back(part.trimmed().toStdString());
                                        setHeading("lines", list);
                                    },
                                    readOnly));
    rows->addWidget(new LayoutField(QStringLiteral("Heading size (pt)"),
                                    heading.contains("size") && heading["size"].is_number() ? kit::jsonText(heading["size"])
                                                                                             : QString(),
                                    [setHeading](const QString& text) {
                                        // Text that does not parse as a number stores null under
                                        // size; the key itself stays, and the is_number test above
                                        // then shows the field empty.
                                        const std::optional<double> size = kit::parseDecimal(text);
                                        setHeading("size", size ? Json(*size) : Json(nullptr));
                                    },
                                    readOnly));
    const Json options = column.contains("options") ? column["options"] : Json::object();
    rows->addWidget(new LayoutField(QStringLiteral("Options (JSON)"), QString::fromStdString(options.dump(1)),
                                    [set](const QString& text) {
                                        const QString trimmed = text.trimmed();
                                        // With exceptions switched off, malformed text yields a
                                        // discarded value instead of throwing, and the column
                                        // stays as it was. Blank text counts as an empty object,
                                        // which clears the options.
                                        const Json parsed = Json::parse(
                                            trimmed.isEmpty() ? std::string("{}") : trimmed.toStdString(), nullptr, false);
                                        if (!parsed.is_discarded())
                                            set("options", parsed);
                                    },
                                    readOnly, QString(), 5));
    rows->addWidget(settingsNote(QStringLiteral(
        "A field applies when you leave it. Options are the track's own: see the template plan for each.")));
    if (!readOnly) {
        auto* buttonsHost = new QWidget;
        auto* buttons = new WrapLayout(buttonsHost, 6);
        auto* left = new QPushButton(QStringLiteral("◀ Move left"));
        auto* right = new QPushButton(QStringLiteral("Move right ▶"));
        auto* add = new QToolButton;
        add->setText(QStringLiteral("+ Add column…"));
        add->setToolTip(QStringLiteral("A new column in the right half of this one"));
        add->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(add);
        // Each action keeps its own copy of the track key, since the loop variable is gone by the
        // time the menu is used.
        for (const QString& key : LogColumn::tracks())
            menu->addAction(key, panel, [actions, key] { actions.add(key); });
        add->setMenu(menu);
        auto* remove = new QPushButton(QStringLiteral("Remove column"));
        remove->setFlat(true);
        // The argument is a step relative to the column's present place: -1 for left, 1 for right.
        QObject::connect(left, &QPushButton::clicked, panel, [actions] { actions.move(-1); });
        QObject::connect(right, &QPushButton::clicked, panel, [actions] { actions.move(1); });
        QObject::connect(remove, &QPushButton::clicked, panel, [actions] { actions.remove(); });
        for (QWidget* w : {static_cast<QWidget*>(left), static_cast<QWidget*>(right), static_cast<QWidget*>(add),
                           static_cast<QWidget*>(remove)})
            buttons->addWidget(w);
        rows->addWidget(buttonsHost);
    }
    return panel;
}

} // namespace drelk
