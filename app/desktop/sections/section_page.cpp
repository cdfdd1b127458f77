/*
 * Shows one stored section in a stack of pages and redraws it from two sources: the editor's
 * document and the tool state shared with the canvas, toolbar and side panel. A change signalled
 * by the editor, a new tool or an escape ends in `refresh`, which picks the page to show and
 * brings its widgets up to date. Pointer moves can take the cheaper `refreshPointer`, which leaves
 * the page choice alone. Keys arrive through an application-wide hook, so they are filtered by
 * page, visibility and focus before they act. Construction builds the editor first and refreshes
 * last, since the widgets and `refresh` depend on it.
 */
#include "app/desktop/sections/section_page.h"

#include "app/desktop/desktop_theme.h"
#include "app/desktop/grid/elided_label.h"
#include "app/desktop/sections/quick_section_page.h"
#include "app/desktop/sections/section_canvas.h"
#include "app/desktop/sections/section_side_panel.h"
#include "app/desktop/sections/section_toolbar.h"
#include "app/log/reference.h"
#include "app/log/reference_store.h"
#include "app/services.h"
#include "core/src/office/keyboard_hook.h"
#include "core/src/office/office_dialog.h"
#include "core/src/office/office_theme.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/design_colours.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

constexpr int statusHeight = 22;
constexpr int askWidth = 360;

// Tells whether keys belong to the focused widget as text. A combo box counts when it is editable,
// since otherwise nothing is typed into it. A null widget gives false, because `qobject_cast` of
// null is null.
bool typesText(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           (qobject_cast<const QComboBox*>(widget) && static_cast<const QComboBox*>(widget)->isEditable());
}

// The one-line question: the text field and its buttons.
class AskDialog : public QWidget {
public:
    // The buttons keep a reference to `dialog`, so it must outlive this widget. The initial text
    // is selected, so typing replaces it while OK at once returns it unchanged.
    AskDialog(kit::OfficeDialog& dialog, const QString& title, const QString& initial)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        auto* heading = new QLabel(title);
        heading->setProperty("officeRole", "dialogTitle");
        column->addWidget(heading);
        auto* field = new QLineEdit(initial);
        field->setObjectName(QStringLiteral("askField"));
        field->setFixedWidth(askWidth);
        column->addWidget(field);
        auto* actions = new QHBoxLayout;
        actions->addStretch();
        auto* cancel = new QPushButton(QStringLiteral("Cancel"));
        cancel->setFlat(true);
        auto* ok = new QPushButton(QStringLiteral("OK"));
        ok->setDefault(true);
        actions->addWidget(cancel);
        actions->addWidget(ok);
        column->addLayout(actions);
        connect(cancel, &QPushButton::clicked, this, [&dialog] { dialog.dismiss(); });
        // The text goes back as it stands, neither trimmed nor checked, so OK on an emptied field
        // answers with an empty string, which is different from cancelling.
        connect(ok, &QPushButton::clicked, this, [&dialog, field] { dialog.closeWith(field->text()); });
        connect(field, &QLineEdit::returnPressed, this, [&dialog, field] { dialog.closeWith(field->text()); });
        field->setFocus();
        field->selectAll();
    }
};

} // namespace

// The entries must stand in the order of the `SectionTool` values, because `toolInfo` finds them
// by position. A tool added to the enum needs its entry at the same place here.
const std::vector<SectionToolInfo>& sectionTools()
{
    static const std::vector<SectionToolInfo> tools{
        {SectionTool::select, QStringLiteral("Select"),
         QStringLiteral("Click a polygon to select it; drag its corners (Shift: no snapping); double-click an edge to "
                        "add a corner; Delete removes")},
        {SectionTool::polygon, QStringLiteral("Polygon"),
         QStringLiteral("Click corners (they snap to strata, collars and other corners); click the first corner or "
                        "press Enter to close")},
        {SectionTool::fill, QStringLiteral("Fill between"),
         QStringLiteral("Click a stratum on one hole, then the matching one on the next: the unit is drawn between "
                        "them. Keep clicking along the section")},
        {SectionTool::text, QStringLiteral("Text"), QStringLiteral("Click where the note goes")},
        {SectionTool::water, QStringLiteral("Water line"), QStringLiteral("Click along the water table; Enter finishes")},
    };
    return tools;
}

const SectionToolInfo& toolInfo(SectionTool tool)
{
    // The enum value is the index: `SectionTool::fill` is 2 and gives the third entry, "Fill
    // between". The index is not range-checked, so a value without an entry would read past the
    // end.
    return sectionTools()[static_cast<size_t>(tool)];
}

SectionPage::SectionPage(AppServices& services, kit::DeviceStore& store, QString projectUuid, QString sectionUuid,
                         kit::Clock& clock, QWidget* parent)
    : QWidget(parent)
    , services_(services)
    , legends_(store)
{
    setObjectName(QStringLiteral("sectionPage"));
    setFocusPolicy(Qt::StrongFocus);
    // Built before any child widget, because the children receive `*this` and can ask for
    // `editor()`. The callback captures the sync engine itself rather than the page, so the engine
    // has to outlive the editor.
    editor_ = std::make_unique<SectionEditor>(services.repository(), services.reference(), clock,
                                              [&sync = services.sync()] { sync.scheduleSync(); },
                                              std::move(projectUuid), std::move(sectionUuid));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    column->addWidget(stack_);
    // Until the section's row is read, the page says so rather than standing blank.
    auto* reading = new QLabel(readingSection);
    reading->setObjectName(QStringLiteral("sectionReading"));
    reading->setAlignment(Qt::AlignCenter);
    // Added first so that it has index 0, which `refresh` uses to return to it. Another page put
    // in front of it would be shown in its place.
    stack_->addWidget(reading);

    editorPage_ = new QWidget;
    auto* rows = new QVBoxLayout(editorPage_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The toolbar's constructor gets a page that is half built: `canvas_`, `side_` and the status
    // labels are not set yet, so it must not use them. The same holds for the canvas with regard
    // to `side_`.
    toolbar_ = new SectionToolbar(*this, editorPage_);
    rows->addWidget(toolbar_);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    canvas_ = new SectionCanvas(*this, editorPage_);
    side_ = new SectionSidePanel(*this, editorPage_);
    middle->addWidget(canvas_, 1);
    middle->addWidget(side_);
    rows->addLayout(middle, 1);
    auto* statusBar = new QWidget(editorPage_);
    statusBar->setObjectName(QStringLiteral("sectionStatus"));
    statusBar->setFixedHeight(statusHeight);
    statusBar->setAttribute(Qt::WA_StyledBackground);
    statusBar_ = statusBar;
    auto* statusRow = new QHBoxLayout(statusBar);
    statusRow->setContentsMargins(10, 0, 10, 0);
    statusRow->setSpacing(12);
    status_ = new ElidedLabel(QString(), 1, statusBar);
    status_->setColour(kit::themeMuted(this));
    status_->setFont(kit::themeFont(this, 11));
    notice_ = new QLabel(statusBar);
    notice_->setObjectName(QStringLiteral("sectionNotice"));
    notice_->setFont(kit::themeFont(this, 11, 600));
    notice_->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeAccent(this))));
    notice_->hide();
    saved_ = new QLabel(SectionEditor::savedHere, statusBar);
    saved_->setFont(kit::themeFont(this, 11));
    saved_->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeMuted(this))));
    statusRow->addWidget(status_, 1);
    statusRow->addWidget(notice_);
    statusRow->addWidget(saved_);
    rows->addWidget(statusBar);
    stack_->addWidget(editorPage_);

    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("sectionMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setContentsMargins(40, 40, 40, 40);
    message_->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeMuted(this))));
    stack_->addWidget(message_);

    // Connected after the widgets exist, since `refresh` and `tell` use them.
    connect(editor_.get(), &SectionEditor::changed, this, [this] { refresh(); });
    connect(editor_.get(), &SectionEditor::notice, this, [this](const QString& message) { tell(message); });

    // The hook hears keys from the whole application, so a stroke is turned down unless it is a
    // press, the editor page is current and this page is visible. `editing()` alone would not do:
    // it stays true for a section whose tab is hidden.
    keys_ = kit::KeyboardHook::instance().add([this](const kit::KeyStroke& stroke) {
        if (stroke.phase != kit::KeyPhase::down || !editing() || !isVisible())
            return false;
        QWidget* focus = QApplication::focusWidget();
        // The focus must be on this page or inside it, and not in a text field. Without the last
        // test, Backspace while typing a name would delete the selected polygon or corner.
        if (!focus || (focus != this && !isAncestorOf(focus)) || typesText(focus))
            return false;
        const kit::KeyboardHook& hook = kit::KeyboardHook::instance();
        Qt::KeyboardModifiers modifiers;
        if (hook.isHeld(Qt::Key_Control))
            modifiers |= Qt::ControlModifier;
        if (hook.isHeld(Qt::Key_Shift))
            modifiers |= Qt::ShiftModifier;
        return key(stroke.key, modifiers);
    });
    // Chooses the first page to show, which is the reading label as long as the editor has no row.
    refresh();
}

SectionPage::~SectionPage()
{
    // Cancelled first, so no key stroke reaches the page while it is being taken down. The
    // members, `editor_` among them, are destroyed before the `QWidget` base deletes the child
    // widgets, so the children's destructors must not use the editor.
    keys_.cancel();
    // The pending save runs now, while the repository is surely there.
    editor_->flush();
}

const Reference& SectionPage::reference() const
{
    if (const std::shared_ptr<const Reference> reference = services_.reference().reference())
        return *reference;
    // An empty reference stands in until the store has one, so callers need no null check. It is
    // static because a reference to it is returned.
    static const Reference none(kit::Json::object());
    return none;
}

bool SectionPage::editing() const { return stack_->currentWidget() == editorPage_; }

void SectionPage::change(const std::function<void(SectionDocument&)>& edit) { editor_->change(edit); }

// A half-made drawing or fill belongs to the tool that began it, so switching drops both, even
// when the same tool is chosen again. The selection, the proposals and the view are kept.
void SectionPage::setTool(SectionTool tool)
{
    state.tool = tool;
    state.drawing.clear();
    state.fillFrom.reset();
    state.snap.reset();
    refresh();
}

void SectionPage::escape()
{
    state.drawing.clear();
    state.fillFrom.reset();
    state.proposals.clear();
    editor_->select(std::nullopt, std::nullopt);
    // Called here because the drawing, fill start and proposals live in the page's `state`, which
    // the editor knows nothing of. The active tool stays as it was.
    refresh();
}

void SectionPage::undo() { editor_->undo(); }
void SectionPage::redo() { editor_->redo(); }

// Returns true for a key the page handles, even when there turns out to be nothing to undo or
// delete. Control combinations are settled before the plain keys.
bool SectionPage::key(int key, Qt::KeyboardModifiers modifiers)
{
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    if (control && key == Qt::Key_Z) {
        if (modifiers.testFlag(Qt::ShiftModifier))
            redo();
        else
            undo();
        return true;
    }
    if (control && key == Qt::Key_Y) {
        redo();
        return true;
    }
    // Stops here so that Control with Delete, Enter or Escape does not act like the plain key.
    // Shift is not tested below, so Shift+Delete deletes too.
    if (control)
        return false;
    switch (key) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        canvas_->deleteSelection();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        canvas_->closePolygon();
        return true;
    case Qt::Key_Escape:
        escape();
        return true;
    default:
        return false;
    }
}

// Needs a document, which is dereferenced unchecked, so call it only once the editor has one.
// `scene` takes the first block of marks, `pointer` the second and `all` both. A mark put in the
// wrong block would either stay behind in the kept frame or be missing from it.
SectionPainter SectionPage::painter(Marks which) const
{
    SectionEditor& editor = *editor_;
    const SectionColours colours{kit::themeSurface(this), kit::themeInk(this), kit::themeMuted(this),
                                 kit::themeLine(this), kit::themeAccent(this)};
    const SectionDocument& document = *editor.document();
    const SectionView view = state.view.value_or(SectionView{});
    SectionOverlay marks;
    if (which != Marks::pointer) {
        marks.selectedPolygon = editor.selectedPolygon();
        marks.selectedVertex = editor.selectedVertex();
        marks.proposals = state.proposals;
        // Worked out from the document and the current sticks on each call; a `pointer` painter
        // skips this, which keeps pointer moves cheap.
        for (const StaleVertex& stale : staleVertices(document, editor.sticks()))
            marks.stale.insert(stale.id);
        if (state.fillFrom)
            marks.fillFrom = std::make_pair(state.fillFrom->stick.uuid, state.fillFrom->stratum.uuid);
    }
    if (which != Marks::scene) {
        for (const DrawnCorner& corner : state.drawing)
            marks.drawing.push_back(corner.at);
        // The cursor is passed on for the two tools that build a line corner by corner.
        if (state.tool == SectionTool::polygon || state.tool == SectionTool::water)
            marks.cursor = state.cursor;
        marks.snap = state.snap;
    }
    return SectionPainter(colours, document, reference(), editor.sticks(), editor.surfaceLines(), view,
                          std::move(marks));
}

// Title and initial text are taken by value, and copied again into the lambda, because a
// coroutine's reference parameters could dangle once it is suspended.
QCoro::Task<std::optional<QString>> SectionPage::ask(QString title, QString initial)
{
    auto asking = showDesktopDialog<QString>(this, [title, initial](kit::OfficeDialog& dialog) {
        return new AskDialog(dialog, title, initial);
    });
    co_return co_await std::move(asking);
}

void SectionPage::tell(const QString& message)
{
    notice_->setText(message);
    notice_->setToolTip(message);
    notice_->show();
}

// The order of the tests matters: no row or document first, then a document that failed to read,
// then quick section settings, and the editor last. Each early return leaves the editor's widgets
// untouched, so they catch up when the editor page is next shown.
void SectionPage::refresh()
{
    SectionEditor& editor = *editor_;
    const auto& document = editor.document();
    if (!editor.hasRow() || !document) {
        stack_->setCurrentIndex(0);
        return;
    }
    // Tested before the document's data is looked into. Showing the message also makes `editing()`
    // false, which turns the page's keys off.
    if (const auto& failure = editor.readFailure()) {
        message_->setText(unreadable + *failure);
        stack_->setCurrentWidget(message_);
        return;
    }
    // The key counts only when it holds an object; with null or any other value the section opens
    // in the editor.
    const auto quick = document->data.find("quick_section");
    if (quick != document->data.end() && quick->is_object()) {
        // Made on first need and then kept, so `quickPage()` is null for a section that has never
        // had these settings.
        if (!quick_) {
            quick_ = new QuickSectionPage(*this);
            stack_->addWidget(quick_);
        }
        stack_->setCurrentWidget(quick_);
        quick_->refresh();
        return;
    }
    stack_->setCurrentWidget(editorPage_);
    // Coloured here rather than when built: the page takes its window's theme only once
    // it is placed, and again after a switch of theme.
    const QString statusStyle = QStringLiteral("#sectionStatus { background: %1; border-top: 1px solid %2; }")
                                    .arg(kit::cssColour(desktopChrome(this)), kit::cssColour(kit::themeLine(this)));
    // The style text doubles as the record of the theme last applied: the first pass finds it
    // empty and sets the colours, and later passes skip the restyling while it is unchanged.
    if (statusBar_->styleSheet() != statusStyle) {
        statusBar_->setStyleSheet(statusStyle);
        status_->setColour(kit::themeMuted(this));
        notice_->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeAccent(this))));
        saved_->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeMuted(this))));
    }
    canvas_->refresh();
    toolbar_->refresh();
    side_->refresh();
    showStatus();
}

void SectionPage::refreshPointer()
{
    if (!editing())
        return;
    // Schedules a repaint without `SectionCanvas::refresh`, which would throw away the kept frame
    // and snap targets on each pointer move.
    canvas_->update();
    showStatus();
}

void SectionPage::showStatus()
{
    SectionEditor& editor = *editor_;
    std::optional<QPointF> pointer;
    // The cursor is a canvas position and needs the view and canvas size to become a section
    // point. If cursor or view is missing, the status is made without a pointer.
    if (state.cursor && state.view)
        pointer = state.view->toSection(*state.cursor, state.canvasSize);
    status_->setText(editor.status(pointer, toolInfo(state.tool).tooltip));
    // The label is visible while the row still counts as dirty and hidden otherwise.
    saved_->setVisible(editor.rowDirty());
}

} // namespace drelk
