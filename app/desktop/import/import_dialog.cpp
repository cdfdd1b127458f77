/*
 * Leads a chosen file through reading and checking into the import dialog. showImportDialog reads
 * the bytes, has the server or a worker interpret them by file kind, and ends each kind in the
 * same ImportDraft, so the dialog need not know the format. In the dialog the controls only call
 * the import model; its changed signal calls refresh, which sets the widgets from the model. While
 * rows are written a timer calls refresh too, so the count keeps moving.
 */
#include "app/desktop/import/import_dialog.h"

#include "app/data/repository.h"
#include "app/desktop/ags_export/ags_report_dialog.h"
#include "app/desktop/desktop_theme.h"
#include "app/desktop/import/notice_dialog.h"
#include "app/desktop/import/on_worker.h"
#include "app/desktop/import/reading_dialog.h"
#include "app/widgets/open_file.h"
#include "app/import/import_source.h"
#include "app/log/import/ags_check.h"
#include "app/log/import/ags_file.h"
#include "app/services.h"
#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/json_values.h"
#include "core/src/office/office_theme.h"
#include "core/src/session.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/activity_spinner.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <nlohmann/json.hpp>

#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStringDecoder>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

namespace drelk {

namespace {


// The label has no parent yet, so its font and colour come from the widget passed as themed. The
// format is fixed to plain text because QLabel otherwise guesses and could take angle brackets for
// markup.
QLabel* secondary(const QString& text, QWidget* themed)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setFont(kit::themeFont(themed, 11.5));
    label->setStyleSheet(kit::colourStyle(kit::themeMuted(themed)));
    return label;
}

} // namespace

// The holes of the plan painted as one view: each hole's identifier and what it gets,
// its notes under it once clicked. One view for the whole list keeps a re-plan quick.
class ImportOutcomeList : public QWidget {
public:
    explicit ImportOutcomeList(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("import-outcomes"));
        // The height is worked out in relayout, so the layout may change only the width.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // Keeps the filter as it is, but entries that were opened by a click are reset by the refill.
    void setOutcomes(std::vector<HoleOutcome> outcomes)
    {
        all_ = std::move(outcomes);
        refill();
    }
    // Only the holes with records left out or warnings, each opened on them; or every hole again.
    void showLeftOut(bool only)
    {
        onlyLeftOut_ = only;
        refill();
    }
    bool showingLeftOut() const { return onlyLeftOut_; }
    const std::vector<HoleOutcome>& outcomes() const { return outcomes_; }
    // The top of each entry, in the list's coordinates.
    int entryTop(size_t index) const { return index < tops_.size() ? tops_[index] : 0; }

    QSize sizeHint() const override { return { 400, height_ }; }

protected:
    // Notes wrap at the list's width, so a new width can change their heights and the top of every
    // entry after them.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        relayout();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const int y = event->position().toPoint().y();
        // Only the head line of an entry with notes toggles it; a click on the notes does nothing.
        // The loop can run on after a hit, because relayout moves only later entries and these
        // start at or below the bottom of this head, so none of them matches the same y.
        for (size_t i = 0; i < outcomes_.size(); ++i)
            if (y >= tops_[i] && y < tops_[i] + headHeight() && !outcomeLines(outcomes_[i]).isEmpty()) {
                open_[i] = !open_[i];
                relayout();
                update();
            }
    }
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        // These sizes must be the ones headHeight and noteBox measure with, or the text would not
        // fit the rows laid out for it.
        const QFont titleFont = kit::themeFont(this, 13, 600), smallFont = kit::themeFont(this, 11.5);
        const QColor ink = kit::themeInk(this), muted = kit::themeMuted(this), error = kit::themeAt(this).scheme.error;
        const int lineTitle = QFontMetrics(titleFont).height();
        for (size_t i = 0; i < outcomes_.size(); ++i) {
            const int top = tops_[i];
            // The last entry has no next top and ends at the full height.
            const int bottom = i + 1 < tops_.size() ? tops_[i + 1] : height_;
            // Entries outside the exposed strip are skipped before their notes are gathered, so
            // scrolling a long plan costs only the rows that come into view.
            if (bottom < event->rect().top() || top > event->rect().bottom())
                continue;
            const HoleOutcome& outcome = outcomes_[i];
            const QStringList lines = outcomeLines(outcome);
            // A lockedReason alone also gives the error colour, even with no notes to open.
            const bool warn = outcome.lockedReason || !lines.isEmpty();
            painter.setFont(smallFont);
            painter.setPen(muted);
            if (!lines.isEmpty())
                painter.drawText(QRect(2, top + pad, 14, lineTitle), Qt::AlignCenter,
                                 open_[i] ? QStringLiteral("▾") : QStringLiteral("▸"));
            // One line a hole, its identifier in a column of its own, so that a long plan
            // shows many holes at once.
            painter.setFont(titleFont);
            painter.setPen(ink);
            // The name runs from 18 to 160 and the subtitle starts at 168, so a long identifier is
            // cut with an ellipsis before it reaches the next column.
            const QRect name(indent, top + pad, identifierWidth - 8, lineTitle);
            painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(titleFont).elidedText(outcome.identifier, Qt::ElideRight, name.width()));
            painter.setFont(smallFont);
            painter.setPen(warn ? error : muted);
            painter.drawText(QRect(indent + identifierWidth, top + pad, width() - indent - identifierWidth, lineTitle),
                             Qt::AlignLeft | Qt::AlignVCenter, holeOutcomeSubtitle(outcome));
            if (!open_[i])
                continue;
            painter.setPen(muted);
            // The notes are placed by the same steps as in relayout, the height of noteBox and 2
            // more for each; a change to one without the other would run notes into the next
            // entry.
            int y = top + headHeight();
            for (const QString& note : lines) {
                const QRect box = noteBox(note, y);
                painter.drawText(box, Qt::AlignLeft | Qt::TextWordWrap, note);
                y += box.height() + 2;
            }
        }
    }

private:
    static constexpr int pad = 3;
    static constexpr int indent = 18;
    static constexpr int identifierWidth = 150;
    // Measured from the title font: a font 17 high gives a head of 23.
    int headHeight() const { return pad * 2 + QFontMetrics(kit::themeFont(this, 13, 600)).height(); }
    // Rebuilds the shown entries from the full list under the current filter.
    void refill()
    {
        outcomes_.clear();
        for (const HoleOutcome& outcome : all_)
            if (!onlyLeftOut_ || !outcomeLines(outcome).isEmpty())
                outcomes_.push_back(outcome);
        // The left-out view starts with all its entries open, the full view with all closed. The
        // flags must match outcomes_ in number before relayout reads them by index.
        open_.assign(outcomes_.size(), onlyLeftOut_);
        relayout();
    }
    // Measures a note for both layout and painting. The height of 10000 leaves only the width as a
    // limit; at a list width of 400 the text wraps within 374. The minimum of 100 keeps the
    // measure usable while the list is still very narrow.
    QRect noteBox(const QString& note, int y) const
    {
        const QFontMetrics metrics(kit::themeFont(this, 11.5));
        const int wide = std::max(100, width() - indent - 8);
        return metrics.boundingRect(QRect(indent + 8, y, wide, 10000), Qt::AlignLeft | Qt::TextWordWrap, note);
    }
    // Walks the entries once and records where each starts. With heads of 23 and one open note 16
    // high, the entry takes 23 + 16 + 2 + 3 = 44, so the next one starts at 44.
    void relayout()
    {
        tops_.clear();
        int y = 0;
        const int head = headHeight();
        for (size_t i = 0; i < outcomes_.size(); ++i) {
            tops_.push_back(y);
            y += head;
            if (open_[i]) {
                for (const QString& note : outcomeLines(outcomes_[i]))
                    y += noteBox(note, y).height() + 2;
                y += pad;
            }
        }
        // height_ is set before setFixedHeight, which can bring a resize event and so another
        // relayout; that second pass finds the same height and stops there.
        if (y != height_) {
            height_ = y;
            setFixedHeight(std::max(1, y));
            updateGeometry();
        }
        update();
    }

    // all_ is the whole plan and outcomes_ the part the filter lets through; open_ and tops_ run
    // parallel to outcomes_, not to all_.
    std::vector<HoleOutcome> all_, outcomes_;
    bool onlyLeftOut_ = false;
    std::vector<bool> open_;
    std::vector<int> tops_;
    int height_ = 0;
};

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // Throws with the system's reason, so a file that cannot be opened is not taken for an empty
    // one.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    return file.readAll();
}

QString utf8Text(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    // The decoder puts replacement characters in place of bad bytes and only notes the error, so
    // it has to be asked after decoding; otherwise damaged text would go on to the parser.
    if (decoder.hasError())
        throw std::runtime_error("The file is not UTF-8 text.");
    return text;
}

// Describes an upload whose progress is then followed at a path of its own. The closures own the
// bytes, name and base path, but hold the Api by reference, so it must outlive the reading.
ReadingSteps pdfLogSteps(kit::Api& api, const QString& investigation, QByteArray bytes, QString name)
{
    const QString base = QStringLiteral("/investigations/") + investigation + QStringLiteral("/log-imports");
    return ReadingSteps {
        .start = [&api, base, bytes = std::move(bytes), name = std::move(name)]() { return api.upload(base, bytes, name); },
        .pathOf = [base](const kit::Json& first) {
            // An answer with id 7 leads to the base path followed by "/7"; one without an id gives
            // an empty path.
            const QString id = first.contains("id") ? kit::jsonText(first.at("id")) : QString();
            return id.isEmpty() ? QString() : base + QLatin1Char('/') + id;
        },
        .progress = pdfLogProgress,
    };
}

} // namespace

// The last part lets the model ask for a sync without knowing the engine. It holds the engine by
// reference, so the services must outlive the model.
ImportModelParts importParts(AppServices& services)
{
    return { services.repository(), services.claims(), services.reference(),
             [&sync = services.sync()] { sync.scheduleSync(); } };
}

// Builds every widget once, from top to bottom; what changes later is set by refresh and the
// functions it calls.
ImportDialogView::ImportDialogView(kit::OfficeDialog& dialog, ImportModelParts parts, ImportDraft draft,
                                   std::optional<QString> target, QString title, std::optional<AgsReport> report)
    : QWidget(&dialog) // in the dialog from the start, so that its colours are the dialog's theme
    , dialog_(dialog)
    , model_(std::move(parts), std::move(draft), std::move(target))
    , title_(std::move(title))
{
    setObjectName(QStringLiteral("import-dialog"));
    // Tall enough for a dozen holes of the plan under the choices, and still inside a
    // window of 1280 by 800.
    setFixedSize(720, 600);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* heading = new QLabel(title_);
    heading->setProperty("officeRole", "dialogTitle");
    column->addWidget(heading);
    column->addSpacing(10);
    if (report) {
        auto* summary = new AgsReportSummary(*report);
        // Only a report with findings can be clicked to open in full.
        if (!report->clean()) {
            summary->setCursor(Qt::PointingHandCursor);
            summary->onClick = [this, report = *report] {
                // The coroutine lambda captures nothing and takes its values as parameters.
                // Parameters are kept in the coroutine's frame, while captures would belong to a
                // temporary closure that is gone once the coroutine first suspends.
                kit::runDetached(
                    [](QWidget* view, AgsReport report, QString title) -> QCoro::Task<> {
                        auto showing = showAgsReport(view, std::move(report), std::move(title));
                        co_await std::move(showing);
                    }(this, report, title_),
                    "AGS report");
            };
        }
        column->addWidget(summary);
        column->addSpacing(6);
    }
    column->addWidget(secondary(importCountLine(model_.draft()), this));
    column->addSpacing(10);

    auto* into = new QLabel(QStringLiteral("Into the investigation"));
    into->setProperty("officeRole", "fieldLabel");
    column->addWidget(into);
    column->addSpacing(3);
    logs_ = new QComboBox;
    logs_->setObjectName(QStringLiteral("import-log"));
    logs_->setPlaceholderText(QStringLiteral("Choose a log"));
    column->addWidget(logs_);
    elsewhere_ = secondary(QString(), this);
    elsewhere_->setObjectName(QStringLiteral("import-elsewhere"));
    elsewhere_->hide();
    column->addSpacing(3);
    column->addWidget(elsewhere_);
    // activated comes only from the user's own choice, not from fillChoices setting the index.
    // Picking the log that is already the target does not call the model again.
    QObject::connect(logs_, &QComboBox::activated, this, [this](int index) {
        const QString uuid = logs_->itemData(index).toString();
        if (!uuid.isEmpty() && uuid != model_.target().value_or(QString()))
            model_.chooseTarget(uuid);
    });
    column->addSpacing(10);

    auto* already = new QLabel(QStringLiteral("Data already here"));
    already->setFont(kit::themeFont(this, 13, 600));
    column->addWidget(already);
    column->addSpacing(4);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(4);
    rules_ = new QButtonGroup(this);
    int place = 0;
    for (const OverwriteText& rule : overwriteTexts()) {
        auto* entry = new QVBoxLayout;
        entry->setSpacing(0);
        auto* radio = new QRadioButton(rule.title);
        // The button's id is the Overwrite value itself, so a click can be cast back to the rule
        // and refresh can find the button for the model's rule.
        rules_->addButton(radio, int(rule.value));
        entry->addWidget(radio);
        auto* subtitle = secondary(rule.subtitle, this);
        subtitle->setContentsMargins(22, 0, 0, 0);
        entry->addWidget(subtitle);
        // Fills two columns row by row: the third rule, at place 2, goes to row 1, column 0.
        grid->addLayout(entry, place / 2, place % 2, Qt::AlignTop);
        ++place;
    }
    column->addLayout(grid);
    QObject::connect(rules_, &QButtonGroup::idClicked, this,
                     [this](int id) { model_.chooseRule(static_cast<Overwrite>(id)); });
    column->addSpacing(8);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeLine(this))));
    column->addWidget(line);

    leftOut_ = new QPushButton;
    leftOut_->setObjectName(QStringLiteral("import-left-out"));
    leftOut_->setFlat(true);
    leftOut_->setCursor(Qt::PointingHandCursor);
    leftOut_->hide();
    QObject::connect(leftOut_, &QPushButton::clicked, this, [this] {
        // The list is switched before the button is redone, because the button's wording depends
        // on what the list now shows.
        outcomes_->showLeftOut(!outcomes_->showingLeftOut());
        showLeftOut();
    });
    auto* leftOutRow = new QHBoxLayout;
    leftOutRow->setContentsMargins(0, 4, 0, 0);
    leftOutRow->addWidget(leftOut_);
    leftOutRow->addStretch();
    column->addLayout(leftOutRow);

    auto* areaHolder = new QWidget;
    // The pages are picked by number in showArea, so they must be added in this order: message,
    // spinner, list of holes.
    area_ = new QStackedLayout(areaHolder);
    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("import-message"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    area_->addWidget(message_);
    auto* spinning = new QWidget;
    auto* spinRow = new QHBoxLayout(spinning);
    spinRow->addWidget(new kit::ActivitySpinner(22), 0, Qt::AlignCenter);
    area_->addWidget(spinning);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Gives the holder the width of the viewport, so that the notes wrap to it.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 4, 8, 4);
    outcomes_ = new ImportOutcomeList;
    holderColumn->addWidget(outcomes_);
    // The stretch takes up the spare height and keeps a short list at the top.
    holderColumn->addStretch();
    scroll->setWidget(holder);
    area_->addWidget(scroll);
    column->addWidget(areaHolder, 1);

    done_ = new QLabel;
    done_->setObjectName(QStringLiteral("import-done"));
    done_->setWordWrap(true);
    done_->hide();
    column->addWidget(done_);
    column->addSpacing(10);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setFlat(true);
    import_ = new QPushButton(QStringLiteral("Import"));
    import_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(import_);
    column->addLayout(buttons);
    // While the rows are written, Cancel and Escape stop the run, which then leaves the log
    // as it was; otherwise they close the dialog.
    const auto cancelOrClose = [this] {
        if (model_.stage() == ImportModel::Stage::running)
            model_.cancel();
        else
            dialog_.dismiss();
    };
    QObject::connect(cancel_, &QPushButton::clicked, &dialog_, cancelOrClose);
    QObject::connect(import_, &QPushButton::clicked, this, [this] { kit::runDetached(model_.run(), "Importing"); });
    dialog_.setDismissRequest(cancelOrClose);
    // Runs only during a write, started and stopped by refresh, and brings the count up to date
    // five times a second.
    progress_ = new QTimer(this);
    progress_->setInterval(200);
    QObject::connect(progress_, &QTimer::timeout, this, &ImportDialogView::refresh);
    QObject::connect(&model_, &ImportModel::changed, this, &ImportDialogView::refresh);
    // Until this call the widgets have no content from the model, which may already have a target
    // or a plan under way.
    refresh();
}

// Follows the filter: while only the holes left out are on show, only those are named.
QStringList ImportDialogView::shownHoles() const
{
    QStringList out;
    for (const HoleOutcome& outcome : outcomes_->outcomes())
        out << outcome.identifier;
    return out;
}

int ImportDialogView::rowsInView() const
{
    // The list sits in the holder and the holder in the scroll area's viewport, so two steps up is
    // the widget whose height is what can be seen at once.
    const QWidget* area = outcomes_->parentWidget() ? outcomes_->parentWidget()->parentWidget() : nullptr;
    if (!area)
        return 0;
    int rows = 0;
    while (size_t(rows) < outcomes_->outcomes().size() && outcomes_->entryTop(size_t(rows) + 1) <= area->height())
        ++rows;
    return rows;
}

void ImportDialogView::fillChoices()
{
    // Refilled only when the choices differ, as refresh comes here on every timer tick too.
    if (shownChoices_ != model_.choices()) {
        shownChoices_ = model_.choices();
        // Clearing and filling the box moves its current index, which must not be announced as a
        // change.
        const QSignalBlocker quiet(logs_);
        logs_->clear();
        for (const ImportLogChoice& choice : shownChoices_)
            logs_->addItem(choice.label, choice.uuid);
    }
    const QSignalBlocker quiet(logs_);
    // findData gives -1 for a target that is not among the choices, which shows the placeholder
    // just as having no target does.
    logs_->setCurrentIndex(model_.target() ? logs_->findData(*model_.target()) : -1);
}

void ImportDialogView::fillOutcomes()
{
    // Without this test every refresh, several a second during a write, would rebuild the list,
    // close the entries the user opened and undo the filter.
    if (shownVersion_ == model_.planVersion())
        return;
    shownVersion_ = model_.planVersion();
    const auto& plan = model_.plan();
    outcomes_->setOutcomes(plan ? plan->outcomes : std::vector<HoleOutcome> {});
    // A new plan starts with every hole on show, whatever the filter was for the last one.
    outcomes_->showLeftOut(false);
    leftOutText_ = plan ? leftOutLine(*plan) : std::nullopt;
    showLeftOut();
}

// Works from the text kept by fillOutcomes, so that a click can change the wording without a new
// plan.
void ImportDialogView::showLeftOut()
{
    leftOut_->setVisible(leftOutText_.has_value());
    if (!leftOutText_)
        return;
    leftOut_->setText(*leftOutText_ + QLatin1Char(' ')
                      + (outcomes_->showingLeftOut() ? QStringLiteral("Show every hole") : QStringLiteral("Show them")));
    leftOut_->setStyleSheet(kit::colourStyle(kit::themeAt(this).scheme.error));
}

// Chooses the page for the model's stage. Stages not named here, running among them, keep the list
// of holes in view.
void ImportDialogView::showArea()
{
    using Stage = ImportModel::Stage;
    const Stage stage = model_.stage();
    if (stage == Stage::noTarget || stage == Stage::planFailed) {
        const bool failed = stage == Stage::planFailed;
        // A failed plan must come with an error text, since it is read here without a test.
        message_->setText(failed ? *model_.error() : ImportModel::chooseLog);
        message_->setStyleSheet(kit::colourStyle(failed ? kit::themeAt(this).scheme.error : kit::themeMuted(this)));
        area_->setCurrentIndex(0);
    } else if (stage == Stage::loading) {
        area_->setCurrentIndex(1);
    } else {
        area_->setCurrentIndex(2);
    }
}

// Brings the widgets in line with the model. The outcomes are filled before the area is switched,
// so the list already holds the current plan when its page appears.
void ImportDialogView::refresh()
{
    fillChoices();
    fillOutcomes();
    showArea();
    elsewhere_->setVisible(model_.elsewhere().has_value());
    if (const auto& elsewhere = model_.elsewhere()) {
        elsewhere_->setText(*elsewhere);
        elsewhere_->setStyleSheet(kit::colourStyle(kit::themeAt(this).scheme.error));
    }
    logs_->setEnabled(model_.canChooseTarget());
    const bool rules = model_.canChooseRule();
    for (QAbstractButton* radio : rules_->buttons())
        radio->setEnabled(rules);
    // Checking a button from code does not send idClicked, so this does not call chooseRule again.
    if (QAbstractButton* chosen = rules_->button(int(model_.rule())))
        chosen->setChecked(true);
    const bool running = model_.stage() == ImportModel::Stage::running;
    // A result is the end of the dialog's work: the import button goes for good and Cancel becomes
    // Close. A result the model marks as short is shown in the error colour.
    if (const auto& done = model_.done()) {
        done_->setText(*done);
        done_->setStyleSheet(kit::colourStyle(model_.doneShort() ? kit::themeAt(this).scheme.error : kit::themeAccent(this)));
        done_->show();
        import_->hide();
        cancel_->setText(QStringLiteral("Close"));
        cancel_->setEnabled(true);
    } else {
        import_->setText(model_.importLabel());
        import_->setEnabled(model_.canImport());
        // Once a stop has been asked for, the button is disabled until the model has finished
        // stopping.
        cancel_->setEnabled(!model_.cancelling());
        // The label for the result doubles as the progress line while the rows are written.
        done_->setVisible(running);
        if (running && model_.plan()) {
            done_->setText(model_.cancelling()
                               ? QStringLiteral("Stopping; nothing is written.")
                               : QStringLiteral("Writing %1 of %2 changes…")
                                     .arg(QLocale().toString(model_.written()),
                                          QLocale().toString(qlonglong(model_.plan()->changes.size()))));
            done_->setStyleSheet(kit::colourStyle(kit::themeMuted(this)));
        }
    }
    // Touched only when the state changes: start on an active timer begins its interval anew, so
    // frequent changed signals could keep it from ever firing.
    if (running != progress_->isActive())
        running ? progress_->start() : progress_->stop();
}

// Completes when the dialog is closed and passes no result on. The factory is not mutable, so the
// parts and the draft are copied into the view rather than moved.
QCoro::Task<> showDraftImport(QWidget* context, ImportDraft draft, std::optional<QString> investigation,
                              AppServices& services, QString title, std::optional<AgsReport> report)
{
    auto showing = showDesktopDialog<bool>(
        context, [parts = importParts(services), draft = std::move(draft), investigation, title, report](kit::OfficeDialog& dialog) {
            return new ImportDialogView(dialog, parts, draft, investigation, title, report);
        });
    co_await std::move(showing);
}

// Each wait may outlast the context widget, so the guarded pointer is tested before another dialog
// is opened on it, and the import ends without a word when it is gone. Cancelling the file choice
// ends it in the same way.
QCoro::Task<> showImportDialog(QWidget* context, std::optional<QString> investigation, AppServices& services)
{
    QPointer<QWidget> view(context);
    const std::optional<QString> path = chooseFileToOpen(context, importFileTypes,
        { QStringLiteral("ags"), QStringLiteral("txt"), QStringLiteral("gpj"), QStringLiteral("xlsx"),
          QStringLiteral("xlsm"), QStringLiteral("pdf") });
    if (!path || !view)
        co_return;
    const QString name = importFileName(*path);
    const QString failTitle = name + QStringLiteral(" could not be read");
    kit::Api& api = services.session().api();
    std::optional<ImportDraft> draft;
    std::optional<AgsReport> report;
    std::optional<QString> failure;
    try {
        // The read is set up once for all kinds and awaited where each needs it; a PDF log that is
        // refused leaves without waiting for the bytes.
        auto reading = onWorker([path = *path] { return fileBytes(path); });
        switch (importFileKind(*path)) {
        case ImportFileKind::pdfLogs: {
            std::optional<Investigation> log;
            if (investigation && !investigation->isEmpty()) {
                auto finding = services.repository().investigation(*investigation);
                log = co_await std::move(finding);
            }
            // The upload path belongs to one investigation, so without a chosen log, or with one
            // that has no serverId, there is nowhere to send the file. The text is shown by the
            // common notice at the end.
            if (!log || !log->serverId) {
                failure = logImportUnsynced;
                break;
            }
            const QByteArray bytes = co_await std::move(reading);
            if (!view)
                co_return;
            auto job = readOnServer(view, api, pdfLogSteps(api, *investigation, bytes, name),
                                    QStringLiteral("Reading ") + name);
            const std::optional<kit::Json> answer = co_await std::move(job);
            if (!answer || !view)
                co_return;
            draft = draftFromServerReading(*answer);
            break;
        }
        case ImportFileKind::gint: {
            const QByteArray bytes = co_await std::move(reading);
            if (!view)
                co_return;
            // Unlike the PDF logs, this upload names no investigation, so it also works before a
            // log has been chosen.
            auto asking = awaitOnServer(view, api.upload(QStringLiteral("/imports/gint"), bytes, name),
                                        QStringLiteral("Reading the gINT file on the server…"), failTitle);
            const std::optional<kit::Json> answer = co_await std::move(asking);
            if (!answer || !view)
                co_return;
            draft = draftFromGint(*answer);
            break;
        }
        case ImportFileKind::ags: {
            const QByteArray bytes = co_await std::move(reading);
            const QString text = utf8Text(bytes);
            // Read before the check is shown, so that a file that cannot be read is said so,
            // never offered for import.
            auto parsing = onWorker([text] { return ImportDraft::fromAgs(AgsFile::parse(text)); });
            ImportDraft read = co_await std::move(parsing);
            if (!view)
                co_return;
            auto checking = checkAgs(api, text);
            const AgsReport checked = co_await std::move(checking);
            if (!view)
                co_return;
            // Clean files go straight on; others wait for the user to continue, and closing the
            // report ends the import.
            if (!checked.clean()) {
                auto asking = showAgsReport(view, checked, QStringLiteral("Checking ") + name,
                                            QStringLiteral("Continue to import"));
                const bool proceed = co_await std::move(asking);
                if (!proceed || !view)
                    co_return;
            }
            // The draft parsed before the check is used as it is, and the report goes along so
            // that the import dialog can show its summary.
            draft = std::move(read);
            report = checked;
            break;
        }
        }
    } catch (const std::exception& error) {
        // Only the text is kept here, because C++ does not allow co_await inside a catch handler;
        // the notice is shown after the block.
        failure = importServerFailure(error);
    }
    if (!view)
        co_return;
    if (failure) {
        auto telling = showNotice(view, failTitle, *failure);
        co_await std::move(telling);
        co_return;
    }
    // A case that breaks out of the switch has set either the draft or a failure, and failures
    // have returned above, so the draft is there to be moved.
    auto opening = showDraftImport(view, std::move(*draft), investigation, services, QStringLiteral("Import ") + name,
                                   report);
    co_await std::move(opening);
}

} // namespace drelk
