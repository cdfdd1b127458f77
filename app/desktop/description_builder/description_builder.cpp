/*
 * Shows the focused grid row's description as a form of its separate parts and writes edits back
 * into the grid. The grid's changed signal drives rebuild, which makes new widgets only for
 * another row or layout and otherwise refreshes those it has. An edit in a part reaches the grid
 * through setField, and the row is committed when the focus leaves the form. rowKey_ ties these
 * together: it names the row the widgets belong to and is cleared with them.
 */
#include "app/desktop/description_builder/description_builder.h"

#include "app/desktop/description_builder/part_field.h"
#include "app/desktop/wrap_layout.h"
#include "app/grid/grid_controller.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/detached_task.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace drelk {

namespace {

QLabel* mutedLabel(const QString& text, QWidget* themed)
{
    auto* label = new QLabel(text);
    label->setFont(kit::themeFont(themed, 11.5));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

DescriptionBuilder::DescriptionBuilder(GridController* grid, TextMacros& macros, Spelling& spelling, QWidget* parent)
    : QWidget(parent), grid_(grid), macros_(macros), spelling_(spelling), column_(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("description-builder"));
    column_->setContentsMargins(0, 0, 0, 0);
    // Without a grid nothing is connected and the form stays empty; rebuild relies on this, as it
    // uses grid_ unchecked.
    if (!grid_)
        return;
    connect(grid_, &GridController::changed, this, &DescriptionBuilder::rebuild);
    // Moving between the parts keeps the row open; leaving the form saves it. A list
    // opened from a part leaves nothing.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* before, QWidget* now) {
        // The widget now focused is null when the focus goes to another application, which counts
        // as leaving and saves the row.
        if (before && isAncestorOf(before) && !(now && isAncestorOf(now)) && !QApplication::activePopupWidget())
            commit();
    });
    rebuild();
}

// The parts go after this body, and the focus leaving them would commit through a
// builder that is gone.
DescriptionBuilder::~DescriptionBuilder() { disconnect(qApp, nullptr, this, nullptr); }

// Null when the layout lacks the field or no row is shown. The pointer is good only until the form
// is cleared or built for another row.
PartField* DescriptionBuilder::part(const QString& key) const
{
    for (const auto& [field, part] : parts_)
        if (field.key == key)
            return part;
    return nullptr;
}

void DescriptionBuilder::clear()
{
    if (content_) {
        // Deletion waits for the event loop, as the grid's change may have come from one of these
        // widgets still handling its event. They are hidden while rowKey_ still names the old row:
        // if that moves the focus out of the form, the commit it sets off is for that row.
        content_->hide();
        content_->deleteLater();
    }
    content_ = nullptr;
    rowKey_.clear();
    layout_.reset();
    caption_ = text_ = hint_ = nullptr;
    useParts_ = nullptr;
    parts_.clear();
    shown_ = {};
}

void DescriptionBuilder::rebuild()
{
    GridController& grid = *grid_;
    const GridRows rows = grid.rows();
    const int index = grid.focus.row;
    const RecordTypePtr layout = grid.layout();
    if (!layout || index < 0 || index >= rows.size()) {
        if (content_)
            clear();
        return;
    }
    const GridRow& row = rows[index];
    // Changes within the same row keep the widgets, and with them the focus in a part. When a row
    // inserted above moves the focused one from index 3 to 4, its key is the same and the form
    // stays.
    if (row.key != rowKey_ || layout != layout_)
        build(row, layout);

    const bool editable = grid.editable();
    // This runs after a build too, which leaves the caption and the description text empty for it
    // to fill.
    shown_ = descriptionHeading(row, index);
    caption_->setText(shown_.caption);
    text_->setText(shown_.text);
    useParts_->setVisible(shown_.overridden);
    useParts_->setEnabled(editable);
    hint_->setVisible(shown_.hint);
    const CellCodec codec = grid.codec();
    for (const auto& [field, part] : parts_) {
        part->setEditable(editable);
        part->offer(codec.editText(field, row.working()));
    }
}

void DescriptionBuilder::build(const GridRow& row, const RecordTypePtr& layout)
{
    clear();
    rowKey_ = row.key;
    layout_ = layout;
    const bool editable = grid_->editable();
    const CellCodec codec = grid_->codec();
    QPointer<GridController> target = grid_;
    const QString rowKey = row.key;
    // The row is looked up by key at each write, since its index may have changed after the form
    // was built. A row that is no longer there gives a negative index, and the text is dropped.
    const auto write = [target, rowKey](const QString& key, const QString& text) {
        if (!target)
            return;
        if (const int index = target->rows().indexOf(rowKey); index >= 0)
            target->setField(index, key, text);
    };

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget;
    auto* form = new QVBoxLayout(inner);
    form->setContentsMargins(10, 8, 10, 12);
    form->setSpacing(0);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(0);
    caption_ = mutedLabel(QString(), this);
    heading->addWidget(caption_, 0, Qt::AlignTop);
    heading->addSpacing(12);
    text_ = new QLabel;
    text_->setObjectName(QStringLiteral("description-text"));
    text_->setFont(kit::themeFont(this, 13, 500));
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    heading->addWidget(text_, 1, Qt::AlignTop);
    heading->addSpacing(8);
    useParts_ = new QPushButton(useParts);
    useParts_->setObjectName(QStringLiteral("description-use-parts"));
    useParts_->setFlat(true);
    useParts_->setAutoDefault(false);
    useParts_->setToolTip(usePartsTip);
    useParts_->setFont(kit::themeFont(this, 12, 500));
    connect(useParts_, &QPushButton::clicked, this, [write] { write(QStringLiteral("description"), QString()); });
    heading->addWidget(useParts_, 0, Qt::AlignTop);
    form->addLayout(heading);

    hint_ = mutedLabel(partsHint, this);
    hint_->setObjectName(QStringLiteral("description-hint"));
    hint_->setWordWrap(true);
    form->addSpacing(4);
    form->addWidget(hint_);
    form->addSpacing(6);

    bool first = true;
    for (const PartGroup& group : descriptionPartGroups()) {
        if (!first)
            form->addSpacing(6);
        first = false;
        auto* line = new QHBoxLayout;
        line->setSpacing(0);
        auto* label = mutedLabel(QString::fromUtf8(group.label), this);
        label->setObjectName(QStringLiteral("description-group"));
        label->setFixedWidth(128);
        label->setContentsMargins(0, 8, 0, 0);
        line->addWidget(label, 0, Qt::AlignTop);
        auto* fields = new QWidget;
        auto* flow = new WrapLayout(fields, 6);
        for (const PartFieldSpec& spec : group.fields) {
            const QString key = QString::fromLatin1(spec.key);
            const FieldSpec* field = layout->field(key);
            // A part the layout does not have is left out, so parts_ holds only fields that exist;
            // the group's label stays.
            if (!field)
                continue;
            auto* part = new PartField(QString::fromUtf8(spec.label), codec.editText(*field, row.working()), macros_,
                                       spelling_, field->suggestions, editable,
                                       [write, key](const QString& text) { write(key, text); });
            part->setObjectName(row.key + u'-' + key);
            part->setFixedWidth(spec.width);
            flow->addWidget(part);
            parts_.emplace_back(*field, part);
        }
        line->addWidget(fields, 1);
        form->addLayout(line);
    }
    form->addStretch();
    scroll->setWidget(inner);
    content_ = scroll;
    column_->addWidget(content_);
}

void DescriptionBuilder::commit()
{
    if (!grid_ || rowKey_.isEmpty())
        return;
    // The coroutine may outlive this call and the builder. Its lambda is gone once the statement
    // ends, so it captures nothing and takes the grid and the row key as arguments, which the
    // coroutine keeps. The copied key also holds the save to the row that was left, even when the
    // form has moved on to another.
    kit::runDetached([](QPointer<GridController> grid, QString row) -> QCoro::Task<> {
        if (grid)
            co_await grid->commitRow(row);
    }(grid_, rowKey_), "save the stratum");
}

} // namespace drelk
