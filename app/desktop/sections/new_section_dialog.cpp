/*
 * Builds the form for a new section and turns its state into a stored section document. Edits to
 * the name, corridor, source box and hole ticks lead to refresh(), which derives the hints, badges
 * and create button from the current state. The plan line comes from the chosen source section if
 * there is one, else from the caller's line; without a usable line, the ticked holes in order_
 * give the points. create() asks ready() again, builds and writes the document, requests a sync
 * and closes the dialog with the uuid. The write is awaited, so the dialog may be gone when it
 * resumes.
 */
#include "app/desktop/sections/new_section_dialog.h"

#include "app/data/repository.h"
#include "app/desktop/desktop_theme.h"
#include "app/log/sections/section_line.h"
#include "app/services.h"
#include "core/src/json_values.h"
#include "core/src/office/office_theme.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include <cmath>

namespace drelk {

using kit::Json;

namespace {

constexpr int dialogWidth = 460;
// An upper limit: a shorter list takes just the height of its rows.
constexpr int listHeight = 300;
// The trailing space is part of the prefix. The constructor both strips and prepends this text, so
// "Quick A-A" becomes "A-A" and a new pair gets the same form back.
const QString quickPrefix = QStringLiteral("Quick ");

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(kit::themeFont(parent, 11.5, 600));
    return label;
}

// The muted colour is read from the theme of `parent` and written into the style sheet once, when
// the label is made.
QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(kit::themeFont(parent, 11.5));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeMuted(parent))));
    return label;
}

// None for text that does not parse or for a negative number; 0 passes. ready() tests the corridor
// field with it.
std::optional<double> corridorOf(const QString& text)
{
    const std::optional<double> value = kit::parseDecimal(text.trimmed());
    if (!value || *value < 0)
        return std::nullopt;
    return value;
}

// The quotient says how often the letter repeats, the remainder which letter it is: 0 gives "A",
// 25 "Z", 26 "AA" and 77 "ZZZ".
QString letters(int k)
{
    return QString(k / 26 + 1, QChar(u'A' + k % 26));
}

} // namespace

// Compares in trimmed upper case, so " a-a" takes "A-A", and the names "A-A" and "b-b" give "C-C".
// The pairs are joined by a plain hyphen; a name written with another dash does not take its pair.
QString nextSectionName(const QStringList& names)
{
    QSet<QString> taken;
    for (const QString& name : names)
        taken.insert(name.trimmed().toUpper());
    // 78 is three rounds of 26 letters, so the last candidate is "ZZZ-ZZZ".
    for (int k = 0; k < 78; ++k) {
        const QString pair = letters(k);
        const QString candidate = pair + QLatin1Char('-') + pair;
        if (!taken.contains(candidate))
            return candidate;
    }
    // The number counts the whole list, not just the letter pairs: 80 names give "Section 81".
    return QStringLiteral("Section %1").arg(names.size() + 1);
}

NewSectionDialog::NewSectionDialog(kit::OfficeDialog& dialog, AppServices& services, QString projectUuid,
                                   std::vector<HoleEntry> holes, std::optional<std::vector<QPointF>> line,
                                   QStringList names, NewSectionChoices choices)
    : dialog_(dialog)
    , services_(services)
    , projectUuid_(std::move(projectUuid))
    , holes_(std::move(holes))
    , line_(std::move(line))
    , names_(std::move(names))
    , choices_(std::move(choices))
{
    // Only uuids of offered holes enter order_, once each and in the caller's sequence. An unknown
    // uuid would count as a hole in ready() but add no point in create().
    for (const QString& uuid : choices_.chosen)
        for (const HoleEntry& hole : holes_)
            if (hole.uuid == uuid && !order_.contains(uuid))
                order_ << uuid;

    setFixedWidth(dialogWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* title = new QLabel(choices_.quick ? QStringLiteral("Quick section") : QStringLiteral("New cross-section"));
    title->setProperty("officeRole", "dialogTitle");
    column->addWidget(title);

    QString firstName;
    if (choices_.quick) {
        QStringList plain;
        // Quick and ordinary sections share the letter pairs: with "A-A" and "Quick B-B" in the
        // project the proposal is "Quick C-C".
        for (const QString& name : names_)
            plain << (name.startsWith(quickPrefix) ? name.mid(quickPrefix.size()) : name);
        firstName = quickPrefix + nextSectionName(plain);
    } else {
        firstName = nextSectionName(names_);
    }

    auto* fields = new QHBoxLayout;
    fields->setSpacing(12);
    auto* nameBox = new QVBoxLayout;
    nameBox->setSpacing(3);
    nameBox->addWidget(fieldLabel(QStringLiteral("Name"), this));
    name_ = new QLineEdit(firstName);
    name_->setObjectName(QStringLiteral("sectionName"));
    nameBox->addWidget(name_);
    nameBox->addStretch();
    fields->addLayout(nameBox, 3);
    auto* corridorBox = new QVBoxLayout;
    corridorBox->setSpacing(3);
    corridorBox->addWidget(fieldLabel(QStringLiteral("Corridor"), this));
    auto* corridorRow = new QHBoxLayout;
    corridorRow->setSpacing(4);
    corridor_ = new QLineEdit(QStringLiteral("25"));
    corridor_->setObjectName(QStringLiteral("sectionCorridor"));
    corridorRow->addWidget(corridor_, 1);
    corridorRow->addWidget(new QLabel(QStringLiteral("m"), this));
    corridorBox->addLayout(corridorRow);
    corridorBox->addWidget(note(QStringLiteral("Holes this close are shown"), this));
    fields->addLayout(corridorBox, 2);
    column->addLayout(fields);
    connect(name_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(corridor_, &QLineEdit::textChanged, this, [this] { refresh(); });

    if (choices_.quick && !choices_.sections.empty()) {
        auto* box = new QVBoxLayout;
        box->setSpacing(3);
        box->addWidget(fieldLabel(QStringLiteral("Section line"), this));
        source_ = new QComboBox(this);
        source_->setObjectName(QStringLiteral("sectionSource"));
        source_->addItem(QStringLiteral("Choose holes in order"), QString());
        for (const SectionOnDevice& section : choices_.sections)
            source_->addItem(section.name().isEmpty() ? QStringLiteral("Section") : section.name(), section.uuid());
        box->addWidget(source_);
        column->addLayout(box);
        // Connected after the items are in. The first item added to an empty box becomes current
        // and would emit this signal while the widgets refresh() uses do not exist yet.
        connect(source_, &QComboBox::currentIndexChanged, this, [this](int index) {
            const QString uuid = source_->itemData(index).toString();
            if (uuid.isEmpty()) {
                sourceSectionUuid_.reset();
            } else {
                sourceSectionUuid_ = uuid;
                // Picking a section also takes over its corridor; going back to choosing holes
                // leaves the text as it is. setText() can itself run refresh() through
                // textChanged, so sourceSectionUuid_ is set before it.
                if (const auto document = source())
                    corridor_->setText(kit::formatDouble(document->corridor()));
            }
            refresh();
        });
    }

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("sectionError"));
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeAt(this).scheme.error)));
    error_->hide();
    column->addWidget(error_);

    hint_ = note(QString(), this);
    hint_->setObjectName(QStringLiteral("sectionLineHint"));
    column->addWidget(hint_);
    listHint_ = note(QStringLiteral("Tick the holes in the order the section runs through them."), this);
    column->addWidget(listHint_);

    // list_ is either this note or the scroll area, so refresh() does no more than show or hide
    // it. rows_ stays empty when there are no holes.
    if (holes_.empty()) {
        list_ = note(noHoles, this);
    } else {
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* inner = new QWidget;
        auto* rows = new QVBoxLayout(inner);
        rows->setContentsMargins(0, 0, 8, 0);
        rows->setSpacing(2);
        const QColor accent = kit::themeAccent(this);
        const QColor onAccent = kit::themeOnAccent(this);
        for (const HoleEntry& hole : holes_) {
            auto* row = new QWidget(inner);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(2, 2, 2, 2);
            auto* tick = new QCheckBox(hole.identifier, row);
            // Ticked before the signal is connected. Otherwise toggled() would move each preset
            // hole to the end of order_, and the caller's order would turn into that of the list.
            tick->setChecked(order_.contains(hole.uuid));
            auto* badge = new QLabel(row);
            badge->setFixedSize(20, 20);
            badge->setAlignment(Qt::AlignCenter);
            badge->setFont(kit::themeFont(this, 10.5, 600));
            badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 10px;")
                                     .arg(kit::cssColour(accent), kit::cssColour(onAccent)));
            line->addWidget(tick, 1);
            line->addWidget(badge);
            rows->addWidget(row);
            rows_.push_back({hole.uuid, tick, badge});
            connect(tick, &QCheckBox::toggled, this, [this, uuid = hole.uuid](bool on) { toggled(uuid, on); });
        }
        rows->addStretch();
        scroll->setWidget(inner);
        // Taken once all rows are in: rows of 120 pixels give a height of 120, rows of 900 give
        // 300 and scrolling.
        const int wanted = inner->sizeHint().height();
        scroll->setFixedHeight(std::min(wanted, listHeight));
        list_ = scroll;
    }
    column->addWidget(list_);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setFlat(true);
    create_ = new QPushButton;
    create_->setDefault(true);
    create_->setObjectName(QStringLiteral("sectionCreate"));
    actions->addWidget(cancel_);
    actions->addWidget(create_);
    column->addLayout(actions);
    connect(cancel_, &QPushButton::clicked, this, [this] { dialog_.dismiss(); });
    connect(create_, &QPushButton::clicked, this, [this] { kit::runDetached(create(), "Creating a section"); });

    // The first call comes last because it touches widgets made throughout the constructor, up to
    // create_.
    refresh();
    // Once the dialog is up: the office dialog gives the focus to its card first.
    QTimer::singleShot(0, name_, [field = name_] {
        field->setFocus();
        field->selectAll();
    });
}

// Null for a uuid without a row, as for any uuid when no holes were offered.
QCheckBox* NewSectionDialog::tick(const QString& uuid) const
{
    for (const Row& row : rows_)
        if (row.uuid == uuid)
            return row.tick;
    return nullptr;
}

QLabel* NewSectionDialog::badge(const QString& uuid) const
{
    for (const Row& row : rows_)
        if (row.uuid == uuid)
            return row.badge;
    return nullptr;
}

// Parses the chosen section afresh on each call. The result is none when no section is chosen,
// when its uuid is not among those offered, or when its document throws.
std::optional<SectionDocument> NewSectionDialog::source() const
{
    if (!sourceSectionUuid_)
        return std::nullopt;
    for (const SectionOnDevice& section : choices_.sections)
        if (section.uuid() == *sourceSectionUuid_) {
            try {
                return SectionDocument(section.document());
            } catch (const std::exception&) {
                return std::nullopt; // a document that does not read gives no line
            }
        }
    return std::nullopt;
}

// A chosen section takes precedence over line_, with no falling back: if its document or its line
// cannot be read, the result is none, fromLine() is false and the hole list is shown instead.
std::optional<std::vector<QPointF>> NewSectionDialog::sourceLine() const
{
    if (sourceSectionUuid_) {
        const auto document = source();
        if (!document)
            return std::nullopt;
        try {
            return document->line();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return line_;
}

// A line needs two points. With fewer, the user is left to tick holes, because refresh() picks
// between hint and hole list by this answer.
bool NewSectionDialog::fromLine() const
{
    const auto line = sourceLine();
    return line && line->size() >= 2;
}

// Decides both the state of the create button and the guard in create(). The name is compared
// without regard to case, so "a-a" is refused beside "A-A"; the holes count only when there is no
// line to follow.
bool NewSectionDialog::ready() const
{
    if (saving_)
        return false;
    const QString name = name_->text().trimmed();
    if (name.isEmpty())
        return false;
    for (const QString& existing : names_)
        if (existing.toLower() == name.toLower())
            return false;
    if (!fromLine() && order_.size() < 2)
        return false;
    return corridorOf(corridor_->text()).has_value();
}

void NewSectionDialog::toggled(const QString& uuid, bool on)
{
    // Removing first keeps a uuid from standing in the list twice and puts a hole ticked again at
    // the end: from A, B, C, unticking and ticking A gives B, C, A.
    order_.removeAll(uuid);
    if (on)
        order_ << uuid;
    refresh();
}

void NewSectionDialog::refresh()
{
    const bool line = fromLine();
    // A quick section from ticked holes is stored with the selection "selected" and shows just
    // those holes, so its corridor cannot be edited here.
    corridor_->setEnabled(!choices_.quick || line);
    if (line) {
        QString what;
        if (sourceSectionUuid_)
            what = QStringLiteral("a copy of the selected section line");
        else if (choices_.alignment)
            what = QStringLiteral("%1 from chainage %2")
                       .arg(choices_.alignment->name, QString::number(choices_.alignment->startChainage, 'f', 0));
        else
            what = QStringLiteral("the line drawn on the site map");
        // `line` is true only when sourceLine() holds at least two points, which is what allows
        // the dereference.
        hint_->setText(QStringLiteral("The section follows %1 (%2 m).")
                           .arg(what, QString::number(lineLength(*sourceLine()), 'f', 0)));
    }
    hint_->setVisible(line);
    listHint_->setVisible(!line);
    list_->setVisible(!line);
    for (const Row& row : rows_) {
        // indexOf() gives -1 for an unticked hole, which hides its badge; places count from 0, so
        // the third hole ticked shows 3.
        const int place = static_cast<int>(order_.indexOf(row.uuid));
        row.badge->setText(place >= 0 ? QString::number(place + 1) : QString());
        row.badge->setVisible(place >= 0);
    }
    create_->setText(saving_ ? QStringLiteral("Saving\u2026")
                             : choices_.quick ? QStringLiteral("Create quick section")
                                              : QStringLiteral("Create section"));
    create_->setEnabled(ready());
}

QCoro::Task<> NewSectionDialog::create()
{
    // While saving_ is set this also stops a second call from writing another section.
    if (!ready())
        co_return;
    const bool line = fromLine();
    const std::optional<SectionDocument> copied = source();
    std::vector<QPointF> points;
    if (line) {
        points = *sourceLine();
    } else {
        // The outer loop follows order_, so the points run in ticking order and not in the order
        // of the list; this sets the direction of the section.
        for (const QString& uuid : order_)
            for (const HoleEntry& hole : holes_)
                if (hole.uuid == uuid)
                    points.push_back(hole.position);
    }
    const QString name = name_->text().trimmed();
    // ready() has just accepted this text, so the fallback is not reached.
    const double corridor = kit::parseDecimal(corridor_->text().trimmed()).value_or(25);
    QStringList included;
    // Ticked holes are included explicitly, and a copied line brings the included holes of its
    // source. A line given by the caller starts with none.
    if (!line)
        included = order_;
    else if (copied)
        included = copied->included();
    SectionDocument document = SectionDocument::create(included, points, name, corridor);
    // The starting chainage belongs to the alignment's own line, so it is left out when the line
    // is copied from another section.
    if (choices_.alignment && !sourceSectionUuid_) {
        document.data["chainage_origin"] = choices_.alignment->startChainage;
        document.data["alignment_name"] = kit::toStdString(choices_.alignment->name);
    }
    // A length of 0 means that all points coincide, as with two holes at one position. The check
    // comes before saving_ is set, so there is nothing to undo on this return.
    if (lineLength(points) == 0) {
        error_->setText(sameCoordinates);
        error_->show();
        co_return;
    }
    if (choices_.quick) {
        // "corridor" or "selected" decides later whether the sheet shows the editor's sticks or
        // just the included holes. No scales are stored here; the quick section page fits them as
        // long as they are missing.
        document.data["quick_section"] = Json{
            {"paper", "A3"},
            {"selection", line ? "corridor" : "selected"},
            {"source_section_uuid", sourceSectionUuid_ ? Json(kit::toStdString(*sourceSectionUuid_)) : Json()},
        };
        // Replaces the "holes" entry with the explicit include and exclude lists of the source, so
        // the copy treats the same holes the same way.
        if (copied) {
            Json include = Json::array(), exclude = Json::array();
            for (const QString& uuid : copied->included())
                include.push_back(kit::toStdString(uuid));
            for (const QString& uuid : copied->excluded())
                exclude.push_back(kit::toStdString(uuid));
            document.data["holes"] = Json{{"include", include}, {"exclude", exclude}};
        }
    }
    // Set before refresh(), which reads it for the "Saving" text and, through ready(), to switch
    // the button off.
    saving_ = true;
    error_->hide();
    refresh();

    // The dialog can be destroyed during the await. The code after it therefore reaches the
    // services through a local reference and touches members only once `self` has been checked.
    QPointer<NewSectionDialog> self(this);
    AppServices& services = services_;
    std::optional<QString> failure;
    QString uuid;
    try {
        auto writing = services.repository().createSection(projectUuid_, document.data, name);
        uuid = co_await std::move(writing);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // Runs even when the dialog has gone meanwhile, since the section is written all the same.
    if (!failure)
        services.sync().scheduleSync();
    // `self` is tested first because dialog_ is a member and cannot be read once the widget is
    // gone.
    if (!self || dialog_.isFinished())
        co_return;
    if (failure) {
        // Makes the form usable again with its input kept, so the user can retry. On success the
        // flag stays set and no second write can start while the dialog closes.
        saving_ = false;
        error_->setText(couldNotSave + *failure);
        error_->show();
        refresh();
        co_return;
    }
    dialog_.closeWith(uuid);
}

QCoro::Task<std::optional<QString>> showNewSectionDialog(QWidget* context, std::vector<HoleEntry> holes,
                                                         std::optional<std::vector<QPointF>> line, QString projectUuid,
                                                         AppServices& services, QStringList names,
                                                         NewSectionChoices choices)
{
    auto showing = showDesktopDialog<QString>(
        context, [&services, holes = std::move(holes), line = std::move(line), projectUuid = std::move(projectUuid),
                  names = std::move(names), choices = std::move(choices)](kit::OfficeDialog& dialog) {
            // The lambda is not mutable, so the dialog receives copies of the captured values.
            // `services` is held by reference and has to outlive the dialog.
            return new NewSectionDialog(dialog, services, projectUuid, holes, line, names, choices);
        });
    co_return co_await std::move(showing);
}

} // namespace drelk
