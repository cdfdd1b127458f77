/*
 * Shows a form of number fields and drop-downs for the sheet settings of one hole and waits for
 * its result. The form passed in moves into shared state that the builder and the signal handlers
 * hold together, so an edit writes straight into it and Apply reads it from there. Apply asks the
 * form for an outcome: with changes the dialog closes and hands them to the waiting caller,
 * otherwise the message goes into a hidden label and the dialog stays open. Cancel dismisses the
 * dialog without changes.
 */
#include "app/desktop/visual_log/sheet_settings_dialog.h"

#include "app/desktop/desktop_theme.h"
#include "app/desktop/preview/choice_box.h"
#include "core/src/ui/design_colours.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <memory>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

namespace {

// The label has no parent yet, so its muted colour is looked up through themed and written into a
// style sheet at that moment. A label that isn't muted gets no style sheet.
QLabel* caption(const QString& text, bool muted, const QWidget* themed)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    if (muted)
        label->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeMuted(themed))));
    return label;
}

// A labelled number field with its hint line.
QLineEdit* numberField(QVBoxLayout* column, const QString& label, const QString& hint, const QString& text,
                       bool editable, const QWidget* themed)
{
    column->addWidget(caption(label, false, themed));
    auto* field = new QLineEdit(text);
    field->setAccessibleName(label);
    // This is a hint to input methods and not a validator, so other characters can still be typed.
    // The text stays a string and is judged when Apply runs.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Read-only instead of disabled, so the value can still be selected and copied.
    field->setReadOnly(!editable);
    column->addWidget(field);
    column->addWidget(caption(hint, true, themed));
    return field;
}

} // namespace

QCoro::Task<std::optional<Json>> showSheetSettingsDialog(QWidget* context, SheetSettingsForm given)
{
    // Shared ownership keeps the form alive for the handlers that capture it, as they run after
    // the builder has returned.
    auto form = std::make_shared<SheetSettingsForm>(std::move(given));
    auto shown = showDesktopDialog<Json>(context, [form](kit::OfficeDialog& dialog) {
        auto* card = new QWidget;
        auto* outer = new QVBoxLayout(card);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(12);
        auto* heading = new QLabel(QStringLiteral("Sheet settings for this hole"));
        heading->setProperty("officeRole", "dialogTitle");
        outer->addWidget(heading);

        auto* scroll = new QScrollArea;
        // The width given to it below leaves room for the vertical bar, so the bar doesn't cover
        // the column: with a bar 14 wide the column gets 390 - 14 - 4 = 372.
        auto* body = new QWidget;
        // The column and its scroll bar in 390.
        body->setFixedWidth(390 - scroll->verticalScrollBar()->sizeHint().width() - 4);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        QLineEdit* scale = numberField(column, QStringLiteral("Metres per sheet"),
                                       QStringLiteral("Changes pagination, never recorded depths"), form->scale,
                                       form->editable, card);
        // textEdited reports typing and not setText, so the opening value doesn't count as an
        // edit.
        QObject::connect(scale, &QLineEdit::textEdited, card, [form](const QString& text) { form->scale = text; });
        if (form->cored) {
            column->addSpacing(10);
            QLineEdit* core = numberField(column, QStringLiteral("Start coring at depth (m)"),
                                          QStringLiteral("Leave blank for a non-cored borehole"), form->core,
                                          form->editable, card);
            QObject::connect(core, &QLineEdit::textEdited, card, [form](const QString& text) { form->core = text; });
        }
        const std::pair<const char*, QString> dropdowns[] = {{"graphic_source", QStringLiteral("Graphic column")},
                                                             {"fracture_column", QStringLiteral("Rock fracture column")},
                                                             {"pp_as", QStringLiteral("Pocket penetrometer")},
                                                             {"eoh_above_depth", QStringLiteral("End of hole note")}};
        // Index 0 of a box stands for following the project, so choice i of the list sits at box
        // index i + 1.
        for (const auto& [key, label] : dropdowns) {
            column->addSpacing(10);
            column->addWidget(caption(label, false, card));
            auto* box = new ChoiceBox;
            box->setAccessibleName(label);
            box->addItem(QStringLiteral("As the project"));
            const auto entries = SheetSettingsForm::choices(QString::fromLatin1(key));
            for (const auto& [value, text] : entries)
                box->addItem(text);
            // On an object without this key, operator[] adds it with a null value. A value that
            // equals no choice leaves the box at index 0, which became current when the first item
            // was added.
            const Json& current = form->sheet[key];
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i].first == current)
                    box->setCurrentIndex(int(i) + 1);
            box->setEnabled(form->editable);
            const std::string name = key;
            // Connected after the preset, so opening the dialog doesn't run this handler. Index 2
            // stores the value of entries[1], while index 0, or -1 for no selection, stores null.
            // The lambda keeps its own copies of name and entries, as the loop's locals are gone
            // when it runs.
            QObject::connect(box, &QComboBox::currentIndexChanged, card, [form, name, entries](int index) {
                form->sheet[name] = index <= 0 ? Json() : entries[size_t(index - 1)].first;
            });
            column->addWidget(box);
        }
        // Hidden until an Apply fails. It lies inside the scrolled column, below the last
        // drop-down.
        auto* error = new QLabel;
        error->setObjectName(QStringLiteral("settingsError"));
        error->setWordWrap(true);
        error->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeAt(card).scheme.error)));
        error->hide();
        column->addSpacing(6);
        column->addWidget(error);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(body);
        scroll->setWidgetResizable(false);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFixedWidth(390);
        // A body 300 high gives a minimum height of 300, while one 600 high gives 420 and the rest
        // is reached by scrolling.
        scroll->setMinimumHeight(std::min(body->sizeHint().height(), 420));
        outer->addWidget(scroll);

        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        auto* cancel = new QPushButton(QStringLiteral("Cancel"));
        cancel->setFlat(true);
        auto* apply = new QPushButton(QStringLiteral("Apply"));
        apply->setDefault(true);
        apply->setEnabled(form->editable);
        buttons->addWidget(cancel);
        buttons->addWidget(apply);
        outer->addLayout(buttons);
        QObject::connect(cancel, &QPushButton::clicked, &dialog, [&dialog] { dialog.dismiss(); });
        // A further failing Apply replaces the message; nothing here hides it in between.
        QObject::connect(apply, &QPushButton::clicked, &dialog, [&dialog, form, error] {
            const SheetSettingsForm::Outcome outcome = form->apply();
            if (outcome.changes)
                return dialog.closeWith(*outcome.changes);
            error->setText(outcome.error.value_or(QString()));
            error->show();
        });
        return card;
    });
    co_return co_await std::move(shown);
}

} // namespace drelk
