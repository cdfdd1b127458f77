/*
 * Builds the form in which the user edits a copy of the text macros, and opens it as a dialog. The
 * constructor lays out the form and fills it from the list held; after that, typing, adding,
 * removing and resetting rows end in recheck, which shows the first problem and enables "Save"
 * only when there is none. rows_ and the line widgets in list_ describe the same rows, so a change
 * to one needs the same change to the other. The edited pairs reach TextMacros through "Save"
 * alone.
 */
#include "app/desktop/text_tools/text_macros_dialog.h"

#include "app/desktop/desktop_theme.h"
#include "core/src/office/empty_state.h"
#include "core/src/office/office_dialog.h"
#include "core/src/office/office_icons.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace drelk {

TextMacrosEditor::TextMacrosEditor(kit::OfficeDialog& dialog, TextMacros& macros)
    : dialog_(dialog), macros_(macros)
{
    setFixedSize(520, 420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Text macros"));
    title->setProperty("officeRole", "dialogTitle");
    column->addWidget(title);
    column->addSpacing(10);
    auto* help = new QLabel(QStringLiteral("Type a key, then F3, to write its text: sc F3 → Silty CLAY. In any cell, the "
                                           "Detail panel or the description builder."));
    help->setProperty("officeRole", "helper");
    help->setWordWrap(true);
    column->addWidget(help);
    column->addSpacing(10);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inside = new QWidget;
    list_ = new QVBoxLayout(inside);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(6);
    // The stretch stays the last item: it pushes the rows to the top, and addRow counts on it
    // being there.
    list_->addStretch();
    scroll->setWidget(inside);
    scroll->viewport()->setAutoFillBackground(false);
    inside->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    problem_ = new QLabel;
    problem_->setObjectName(QStringLiteral("problem"));
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: ") + kit::cssColour(kit::themeAt(&dialog).scheme.error));
    column->addSpacing(6);
    column->addWidget(problem_);
    column->addSpacing(10);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* add = new QPushButton(QStringLiteral("+ Macro"));
    auto* reset = new QPushButton(QStringLiteral("Reset to defaults"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    save_ = new QPushButton(QStringLiteral("Save"));
    for (auto* plain : {add, reset, cancel})
        plain->setFlat(true);
    save_->setDefault(true);
    buttons->addWidget(add);
    buttons->addWidget(reset);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, [this] {
        // addRow does not recheck by itself, so its callers do. A row blank in both fields is no
        // problem, so adding one leaves "Save" as it was.
        addRow({});
        recheck();
        rows_.back().key->setFocus();
    });
    // Only the rows are replaced here; the list in use stays until "Save" is pressed.
    connect(reset, &QPushButton::clicked, this, [this] { setRows(TextMacros::builtIns()); });
    connect(cancel, &QPushButton::clicked, this, [this] { dialog_.dismiss(); });
    connect(save_, &QPushButton::clicked, this, [this] {
        if (!problem().isEmpty())
            return;
        // The dialog closes without waiting for the write. rows() copies the texts out first, so
        // the save does not depend on the input fields, which go with the editor.
        kit::runDetached(macros_.save(rows()), "saving the text macros");
        dialog_.closeWith(true);
    });
    // Comes last because it needs list_ for the rows, and problem_ and save_ for the recheck at
    // its end.
    setRows(macros.macros());
}

void TextMacrosEditor::addRow(const TextMacro& macro)
{
    auto* view = new QWidget;
    auto* line = new QHBoxLayout(view);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto* key = new QLineEdit(macro.key);
    key->setPlaceholderText(QStringLiteral("Key"));
    key->setAccessibleName(QStringLiteral("Key"));
    key->setFixedWidth(90);
    auto* text = new QLineEdit(macro.text);
    text->setPlaceholderText(QStringLiteral("Text"));
    text->setAccessibleName(QStringLiteral("Text"));
    auto* remove = new QToolButton;
    remove->setToolTip(QStringLiteral("Remove"));
    remove->setAutoRaise(true);
    remove->setIcon(QIcon(kit::oneToneIcon(kit::icons::x(), 16, kit::themeInk(&dialog_), dialog_.devicePixelRatioF())));
    line->addWidget(key);
    line->addWidget(text, 1);
    line->addWidget(remove);
    // The last index is the stretch, so the row goes in just before it: with two rows count() is 3
    // and the new view is inserted at 2.
    list_->insertWidget(list_->count() - 1, view);
    rows_.push_back({view, key, text});
    // Connected after the fields have their texts, so filling a row does not run a recheck for
    // each one.
    connect(key, &QLineEdit::textChanged, this, &TextMacrosEditor::recheck);
    connect(text, &QLineEdit::textChanged, this, &TextMacrosEditor::recheck);
    connect(remove, &QToolButton::clicked, this, [this, view] {
        // The row is found by its view and not by an index, which would shift once an earlier row
        // is removed.
        std::erase_if(rows_, [view](const Row& row) { return row.view == view; });
        view->hide();
        // The clicked button is a child of this view, so the view must survive until its signal
        // has returned; hiding it makes the row disappear at once.
        view->deleteLater();
        recheck();
    });
}

void TextMacrosEditor::setRows(const std::vector<TextMacro>& macros)
{
    // Deleting a view takes its fields with it and removes it from list_, which leaves the stretch
    // alone. The pointers in rows_ dangle until the clear below.
    for (const Row& row : rows_)
        delete row.view;
    rows_.clear();
    for (const TextMacro& macro : macros)
        addRow(macro);
    recheck();
}

std::vector<TextMacro> TextMacrosEditor::rows() const
{
    std::vector<TextMacro> macros;
    for (const Row& row : rows_)
        macros.push_back({row.key->text(), row.text->text()});
    return macros;
}

QString TextMacrosEditor::problem() const
{
    return macroProblem(rows());
}

void TextMacrosEditor::recheck()
{
    const QString found = problem();
    problem_->setText(found);
    problem_->setVisible(!found.isEmpty());
    save_->setEnabled(found.isEmpty());
}

QCoro::Task<> showTextMacrosDialog(QWidget* context, TextMacros& macros)
{
    // The editor keeps a reference to the macros, so they must live until the dialog has closed.
    auto showing = showDesktopDialog<bool>(context, [&macros](kit::OfficeDialog& dialog) {
        return new TextMacrosEditor(dialog, macros);
    });
    co_await std::move(showing);
}

} // namespace drelk
