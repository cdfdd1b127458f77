/*
 * Builds the inputs for a ProjectFields that belongs to the caller and writes each edit straight
 * into it. Typing goes through edited(), which stores the text, offers suggestions where the input
 * has them, updates the client's help line and tells the owner. Picking a suggestion takes a
 * second path, the completer's handler, which ends with the same refresh and call. Inputs and
 * completers are found by field key, and an input must be made before suggestions are attached to
 * it.
 */
#include "app/desktop/project/project_form.h"

#include "app/desktop/project/project_fields.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QCompleter>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringListModel>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

namespace drelk {

namespace {

QLabel* officeLabel(const QString& text, const char* role)
{
    auto* label = new QLabel(text);
    label->setProperty("officeRole", role);
    return label;
}

// Keys arrive as literals from several places, so their characters are compared, not their
// addresses.
bool same(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

// An unknown key gives an empty label here, whereas ProjectFields throws for one.
QString labelOf(const char* key)
{
    for (const auto& input : ProjectFields::all())
        if (same(input.key, key))
            return input.label;
    return {};
}

// The notes grow with their text from one to three lines.
void fitNotes(QPlainTextEdit& edit)
{
    // The layout of a plain text edit gives its height in lines, not pixels, so it can be clamped
    // as a count: five lines become 3, an empty text counts as 1.
    const int lines = std::clamp(int(edit.document()->documentLayout()->documentSize().height()), 1, 3);
    // The document margin counts at top and bottom. With a margin of 4 this is 28, and three lines
    // spaced 16 apart make a height of 3 * 16 + 28 = 76.
    const int frame = int(edit.document()->documentMargin() * 2) + 2 * 10;
    edit.setFixedHeight(lines * edit.fontMetrics().lineSpacing() + frame);
}

} // namespace

// The fields must outlive the form. The callbacks may be empty: each is tested before it is
// called.
ProjectFormFields::ProjectFormFields(ProjectFields& fields, std::function<std::vector<ClientRef>()> clients,
    bool showCoordinates, std::function<void()> onChanged, bool focusName, QWidget* parent)
    : QWidget(parent)
    , fields_(fields)
    , clients_(std::move(clients))
    , onChanged_(std::move(onChanged))
    , focusName_(focusName)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    column->addWidget(labelled("name", makeLine("name", QStringLiteral("e.g. Riverside Stage 2"))));
    column->addWidget(labelled("job_number", makeLine("job_number", QStringLiteral("Your own job number, such as E24600.G03")),
        officeLabel(QStringLiteral("Printed as the log sheet's Job No. Leave blank to print the project number."), "helper")));
    // Made empty here and filled by refresh() at the end of the constructor.
    clientHelp_ = officeLabel(QString(), "helper");
    column->addWidget(labelled("client", makeLine("client", QString()), clientHelp_));
    attachSuggestions("client");
    column->addWidget(labelled("address", makeLine("address", QStringLiteral("Street address"))));

    auto* place = new QHBoxLayout;
    place->setSpacing(12);
    place->addWidget(labelled("city", makeLine("city", QString())), 3);
    place->addWidget(labelled("state", makeLine("state", QString())), 2);
    place->addWidget(labelled("zip_code", makeLine("zip_code", QString())), 2);
    column->addLayout(place);

    // Without these inputs their keys are missing from lines_ and completers_, which later code
    // must allow for; the values in the fields stay as they were loaded.
    if (showCoordinates) {
        auto* grid = new QHBoxLayout;
        grid->setSpacing(12);
        grid->addWidget(labelled("coordinate_system",
                            makeLine("coordinate_system", ProjectFields::defaultCoordinateSystem)), 3);
        grid->addWidget(labelled("vertical_datum", makeLine("vertical_datum", ProjectFields::defaultDatum)), 2);
        column->addLayout(grid);
        attachSuggestions("coordinate_system");
        attachSuggestions("vertical_datum");
    }

    notes_ = new QPlainTextEdit;
    notes_->setObjectName(QStringLiteral("description"));
    // Set before textChanged is connected, so that loading the text does not count as an edit.
    notes_->setPlainText(fields_.text("description"));
    // Tab moves on to the next input instead of typing a tab into the notes.
    notes_->setTabChangesFocus(true);
    notes_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(notes_, &QPlainTextEdit::textChanged, this, [this] {
        fitNotes(*notes_);
        edited("description", notes_->toPlainText());
    });
    column->addWidget(labelled("description", notes_));
    refresh();
}

// Puts label, input and optional help in one box, so the column's spacing falls between fields and
// not inside them. The box takes over the widgets given.
QWidget* ProjectFormFields::labelled(const char* key, QWidget* input, QLabel* help)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(officeLabel(labelOf(key), "fieldLabel"));
    column->addWidget(input);
    if (help) {
        help->setWordWrap(true);
        column->addWidget(help);
    }
    return box;
}

QLineEdit* ProjectFormFields::makeLine(const char* key, const QString& hint)
{
    auto* line = new QLineEdit(fields_.text(key));
    line->setObjectName(QString::fromLatin1(key));
    line->setPlaceholderText(hint);
    lines_[key] = line;
    // textEdited comes only from the user, not from setText(), so filling a line from code does
    // not run edited(). The handler keeps the bare pointer key, so callers must pass literals or
    // other text that lives as long as the form.
    connect(line, &QLineEdit::textEdited, this, [this, key](const QString& text) { edited(key, text); });
    return line;
}

void ProjectFormFields::attachSuggestions(const char* key)
{
    // Throws when makeLine() has not been called for the key.
    QLineEdit* line = lines_.at(key);
    auto* completer = new QCompleter(new QStringListModel(this), this);
    // offer() has already chosen the entries, so the completer must show its model as it is and
    // not filter again.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setMaxVisibleItems(8);
    // Only tied to the line, not set as its completer: the form itself decides when the popup
    // opens and what a pick writes.
    completer->setWidget(line);
    completer->popup()->setMaximumSize(360, 220);
    completers_[key] = completer;
    connect(completer, qOverload<const QModelIndex&>(&QCompleter::activated), this,
        [this, key, line](const QModelIndex& index) {
            // The popup is unfiltered, so the row is also the index in offeredClients_. The client
            // is taken by row and not by name, which keeps two clients of the same name apart.
            const int row = index.row();
            if (same(key, "client")) {
                if (row < 0 || size_t(row) >= offeredClients_.size())
                    return;
                fields_.chooseClient(offeredClients_[size_t(row)]);
            } else {
                fields_.setText(key, index.data().toString());
            }
            // Read back from the fields so that the input shows what was stored. This does not
            // raise textEdited, so the refresh and the call to the owner are made here.
            line->setText(fields_.text(key));
            refresh();
            if (onChanged_)
                onChanged_();
        });
    line->installEventFilter(this);
}

void ProjectFormFields::offer(const char* key)
{
    QCompleter* completer = completers_.at(key);
    QStringList texts;
    if (same(key, "client")) {
        // Kept in the same order as the texts shown, because the pick handler finds the client by
        // its row.
        offeredClients_ = fields_.clientSuggestions(clients_ ? clients_() : std::vector<ClientRef>{});
        for (const ClientRef& client : offeredClients_)
            texts << client.name;
    } else {
        texts = ProjectFields::offered(
            same(key, "coordinate_system") ? ProjectFields::coordinateSystems() : ProjectFields::verticalDatums(),
            fields_.text(key));
    }
    static_cast<QStringListModel*>(completer->model())->setStringList(texts);
    // An open popup must be closed here, or it would stay up empty once the text matches nothing.
    if (texts.isEmpty()) {
        completer->popup()->hide();
        return;
    }
    // The style is worked out anew each time the list opens, so it follows a change of theme.
    const QLineEdit* line = lines_.at(key);
    // A raised panel in the colours of the theme where the input is.
    completer->popup()->setStyleSheet(kit::officeStyleSheet(kit::officeTheme(kit::themeAt(line))) +
        QStringLiteral("QListView { background: %1; color: %2; border: 1px solid %3; padding: 2px; font-size: 13px; }"
                       "QListView::item { padding: 4px 6px; }"
                       "QListView::item:selected, QListView::item:hover { background: %4; color: %2; }")
            .arg(kit::cssColour(kit::themeSurface(line)), kit::cssColour(kit::themeInk(line)),
                kit::cssColour(kit::themeLine(line)), kit::cssColour(kit::themeSelected(line))));
    // As wide as the input but within 200 to 360: an input of 150 gets 200, one of 500 gets 360.
    const int width = std::min(360, std::max(line->width(), 200));
    completer->complete(QRect(0, 0, width, line->height()));
}

// Opens the two coordinate lists as soon as their input gets the focus, before anything is typed;
// the client's list waits for typing. The event is only watched and goes on to the input as usual.
bool ProjectFormFields::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        for (const char* key : {"coordinate_system", "vertical_datum"})
            if (completers_.count(key) && watched == lines_.at(key))
                QTimer::singleShot(0, this, [this, key] {
                    // The list is opened a turn later, when the focus may already have moved on;
                    // without this check it would open for an input just left.
                    if (lines_.at(key)->hasFocus())
                        offer(key);
                });
    return QWidget::eventFilter(watched, event);
}

void ProjectFormFields::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Fitted again here, as the font and width that decide the line count may have changed since
    // the form was built.
    fitNotes(*notes_);
    // focused_ limits this to the first showing, so hiding and showing the form again does not
    // pull the focus back to the name.
    if (focusName_ && !focused_) {
        focused_ = true;
        // After the dialog that shows the form has placed its own first focus.
        QTimer::singleShot(0, lines_.at("name"), [line = lines_.at("name")] { line->setFocus(Qt::OtherFocusReason); });
    }
}

// The text is stored first because everything after it reads the fields: offer() searches by the
// stored text, refresh() words the help from it, and the owner may ask whether anything changed.
void ProjectFormFields::edited(const char* key, const QString& text)
{
    fields_.setText(key, text);
    if (completers_.count(key))
        offer(key);
    refresh();
    if (onChanged_)
        onChanged_();
}

void ProjectFormFields::refresh()
{
    // The clients are fetched on each call, so the help follows a client list that has changed
    // since the form was made.
    const auto help = fields_.clientHelp(clients_ ? clients_() : std::vector<ClientRef>{});
    clientHelp_->setText(help.value_or(QString()));
    clientHelp_->setVisible(help.has_value());
}

// Null for a key without a line input: the notes, which are a text box of their own, and the
// coordinate inputs when they are not shown.
QLineEdit* ProjectFormFields::line(const char* key) const
{
    const auto found = lines_.find(key);
    return found == lines_.end() ? nullptr : found->second;
}

// Null for a key that has no suggestions attached.
QCompleter* ProjectFormFields::suggestions(const char* key) const
{
    const auto found = completers_.find(key);
    return found == completers_.end() ? nullptr : found->second;
}

} // namespace drelk
