/*
 * Builds the form for one placed header item, either the logo or a text, held as JSON. Field
 * handlers go through set, which copies the item captured at construction, changes one key, drops
 * the null entries and passes the copy to changed. Defaults are stored as absence: choosing left,
 * wrap, not bold or all three sheet kinds removes the key. As each edit starts from the captured
 * item, the owner has to build a new form after a change for the next edit to include it.
 */
#include "app/desktop/settings/layout_field.h"
#include "app/desktop/settings/layout_panels.h"
#include "app/desktop/settings/settings_parts.h"

#include "core/src/json_values.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

using kit::Json;

// The contains test has to come first, because nlohmann's operator[] on a const object requires
// the key to exist.
QString numberText(const Json& item, const char* key, const QString& fallback = {})
{
    return item.contains(key) && item[key].is_number() ? kit::jsonText(item[key]) : fallback;
}

// The first entry doubles as the fallback: findData gives -1 for an unknown value and max turns
// that into 0. List the default choice first.
QComboBox* choices(const std::vector<std::pair<QString, QString>>& entries, const QString& value, bool readOnly)
{
    auto* box = new QComboBox;
    for (const auto& [label, key] : entries)
        box->addItem(label, key);
    box->setCurrentIndex(std::max(0, box->findData(value)));
    box->setEnabled(!readOnly);
    return box;
}

} // namespace

QWidget* makeItemPanel(const Json& item, bool readOnly, std::function<void(const Json&)> changed,
                       std::function<void()> remove)
{
    // The logo has a width and a height; a text has wording, a size, a room width, bold and a
    // fitting rule instead.
    const bool logo = kit::flag(item, "logo");
    // A copy with one key set (none removes it), every entry without a value dropped.
    const auto set = [item, changed](const char* key, Json value) {
        Json copy = item;
        copy[key] = std::move(value);
        // erase returns the iterator after the removed entry, so the loop steps forward only when
        // it keeps one; stepping past an erased entry would use an invalid iterator.
        for (auto it = copy.begin(); it != copy.end();)
            it = it->is_null() ? copy.erase(it) : std::next(it);
        changed(copy);
    };
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(settingsHeading(logo ? QStringLiteral("The logo") : QStringLiteral("Header text")));
    if (!logo) {
        column->addWidget(new LayoutField(QStringLiteral("Text"), kit::textOr(item, "text"),
                                          [set](const QString& text) { set("text", text.toStdString()); }, readOnly,
                                          QStringLiteral("PROJECT : {project.name}"), 3));
        column->addWidget(settingsNote(QStringLiteral(
            "Tokens: {project.name} {project.job} {project.address} {project.client} {hole.id} {hole.started|date} "
            "{hole.rig} {hole.coordinates} {hole.chainage} {hole.offset} {hole.alignment} {sheet.number} "
            "{sheet.total} {sheet.title} {workspace.name}…; your own header fields as {hole.custom.<key>} (keys in "
            "Log sheet settings).")));
    }
    // An item needs a place, so text that is not a number writes the captured coordinate back:
    // with x at 40, clearing the field leaves 40.
    const auto position = [item, set](const char* key) {
        return [item, set, key](const QString& text) {
            const std::optional<double> number = kit::parseDecimal(text);
            set(key, number ? Json(*number) : item.value(key, Json(nullptr)));
        };
    };
    // A measure is optional, unlike a position: clearing the field passes null, and set then
    // removes the key.
    const auto measure = [set](const char* key) {
        return [set, key](const QString& text) {
            const std::optional<double> number = kit::parseDecimal(text);
            set(key, number ? Json(*number) : Json(nullptr));
        };
    };
    auto* place = new QHBoxLayout;
    place->addWidget(new LayoutField(QStringLiteral("x (pt)"), numberText(item, "x"), position("x"), readOnly));
    place->addWidget(new LayoutField(QStringLiteral("y (pt)"), numberText(item, "y"), position("y"), readOnly));
    column->addLayout(place);
    auto* size = new QHBoxLayout;
    if (logo) {
        size->addWidget(new LayoutField(QStringLiteral("Width (pt)"), numberText(item, "width"), measure("width"), readOnly));
        size->addWidget(new LayoutField(QStringLiteral("Height (pt)"), numberText(item, "height"), measure("height"), readOnly));
    } else {
        // An item without a size shows 6.8, but that number is not stored by merely leaving the
        // field, since LayoutField submits only text that differs from what it was made with.
        size->addWidget(new LayoutField(QStringLiteral("Size (pt)"), numberText(item, "size", QStringLiteral("6.8")),
                                        measure("size"), readOnly));
        size->addWidget(new LayoutField(QStringLiteral("Room (pt)"), numberText(item, "width"), measure("width"), readOnly));
    }
    column->addLayout(size);
    if (!logo) {
        auto* bold = new QCheckBox(QStringLiteral("Bold"));
        // The state is set before toggled is connected, because toggled also fires for changes
        // made in code and would report an edit while the form is being built.
        bold->setChecked(kit::flag(item, "bold"));
        bold->setEnabled(!readOnly);
        QObject::connect(bold, &QCheckBox::toggled, panel, [set](bool on) { set("bold", on ? Json(true) : Json(nullptr)); });
        column->addWidget(bold);
    }
    auto* align = choices({{QStringLiteral("Left"), QStringLiteral("left")},
                           {QStringLiteral("Centre"), QStringLiteral("centre")},
                           {QStringLiteral("Right"), QStringLiteral("right")}},
                          kit::textOr(item, "align", QStringLiteral("left")), readOnly);
    QObject::connect(align, &QComboBox::activated, panel, [set, align](int index) {
        // Left is what a missing align reads as, so picking it removes the key.
        const QString value = align->itemData(index).toString();
        set("align", value == QStringLiteral("left") ? Json(nullptr) : Json(value.toStdString()));
    });
    column->addWidget(captioned(QStringLiteral("Set from x"), align));
    if (!logo) {
        auto* fit = choices({{QStringLiteral("Wrap onto more lines"), QStringLiteral("wrap")},
                             {QStringLiteral("Set smaller, then two lines"), QStringLiteral("shrink")}},
                            kit::textOr(item, "fit", QStringLiteral("wrap")), readOnly);
        QObject::connect(fit, &QComboBox::activated, panel, [set, fit](int index) {
            const QString value = fit->itemData(index).toString();
            set("fit", value == QStringLiteral("wrap") ? Json(nullptr) : Json(value.toStdString()));
        });
        column->addWidget(captioned(QStringLiteral("Too long for its room"), fit));
    }
    column->addWidget(settingsNote(QStringLiteral("Printed on")));
    // The order matters: the checkboxes below take their keys from this list by index.
    const QStringList all {QStringLiteral("soil"), QStringLiteral("pit"), QStringLiteral("core")};
    // An empty list means no restriction, so all three boxes start ticked.
    QStringList families = kit::stringsIn(kit::listAt(item, "families"));
    for (const auto& [label, key] : std::vector<std::pair<QString, QString>> {{QStringLiteral("Soil sheets"), all[0]},
                                                                              {QStringLiteral("Test pit sheets"), all[1]},
                                                                              {QStringLiteral("Cored sheets"), all[2]}}) {
        auto* box = new QCheckBox(label);
        box->setChecked(families.isEmpty() || families.contains(key));
        box->setEnabled(!readOnly);
        // The init-capture gives the handler its own copy of the key; the pair it is bound to
        // lives in a temporary list that ends with the loop.
        QObject::connect(box, &QCheckBox::toggled, panel, [set, families, all, key = key](bool on) {
            // The absent list is written out before it is changed. Unticking Test pit sheets on an
            // unrestricted item starts from soil, pit, core and stores soil, core.
            QStringList keys = families.isEmpty() ? all : families;
            // Removing the key before adding it back keeps it from being counted twice in the size
            // test below.
            keys.removeAll(key);
            if (on)
                keys << key;
            // With soil and core stored, ticking pit makes three keys, and the restriction is
            // removed instead of listing every kind.
            if (keys.size() == 3) {
                set("families", nullptr);
                return;
            }
            Json list = Json::array();
            for (const QString& k : keys)
                list.push_back(k.toStdString());
            set("families", list);
        });
        column->addWidget(box);
    }
    if (!readOnly) {
        auto* removing = new QPushButton(QStringLiteral("Remove item"));
        removing->setFlat(true);
        QObject::connect(removing, &QPushButton::clicked, panel, [remove] { remove(); });
        column->addWidget(removing, 0, Qt::AlignLeft);
    }
    return panel;
}

} // namespace drelk
