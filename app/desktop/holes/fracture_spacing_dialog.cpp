/*
 * Turns a cored hole's records into spacing bands the user can preview and then store.
 * showFractureSpacingDialog() reads the records and the lock, and the dialog keeps both. A change
 * of banding or of left-out types updates byRuns_, band_ or leftOut_ and calls refresh(), which
 * redraws the widgets from plan(). write() takes the same plan() and hands its bands through
 * saving_ to replaceBands(), so what is stored follows the choices on screen.
 */
#include "app/desktop/holes/fracture_spacing_dialog.h"

#include "app/data/repository.h"
#include "app/desktop/holes/dialog_parts.h"
#include "app/desktop/holes/hole_write_lock.h"
#include "app/import/first_value.h"
#include "app/log/reference.h"
#include "app/log/reference_store.h"
#include "core/src/json_values.h"
#include "core/src/office/office_dialog.h"
#include "core/src/ui/detached_task.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace drelk {

namespace {

QLabel* heading(const QString& text)
{
    auto* label = new QLabel(text);
    label->setProperty("officeRole", "fieldLabel");
    return label;
}

// The loop only borrows pointers to the records, so each one is copied out. The result then stays
// valid after the parsed reply is gone.
std::vector<kit::Json> listOf(const kit::Json& byType, const char* type)
{
    std::vector<kit::Json> out;
    for (const kit::Json* record : kit::objectsIn(kit::listAt(byType, type)))
        out.push_back(*record);
    return out;
}

} // namespace

// Members initialise in the order the header declares them. records_ comes before byRuns_ and
// runs_, which read it, and saving_ comes last because it is given message_ and a callback into
// refresh(). Keep that order when adding fields.
FractureSpacingDialog::FractureSpacingDialog(kit::OfficeDialog& dialog, HoleServices services, LocationOnDevice hole,
                                             FractureRecords records, std::optional<QString> lock)
    : dialog_(dialog)
    , services_(services)
    , hole_(std::move(hole))
    , records_(std::move(records))
    , lock_(std::move(lock))
    , byRuns_(!records_.runs.empty())
    , runs_(new QRadioButton(QStringLiteral("Core runs (") + QString::number(records_.runs.size()) + QStringLiteral(")")))
    , metre_(new QRadioButton(QStringLiteral("Each 1 m")))
    , half_(new QRadioButton(QStringLiteral("Each 0.5 m")))
    , summary_(new MessageLine)
    , message_(new MessageLine)
    , cancel_(new QPushButton(QStringLiteral("Cancel")))
    , write_(new QPushButton)
    , saving_(*this, dialog, services.sync, message_, [this] { refresh(); })
{
    DialogForm form(this, QStringLiteral("Fracture spacing for ") + hole_.identifier(), 480);
    QVBoxLayout* inside = form.body();
    inside->addWidget(helperText(QStringLiteral("Works out Defect spacing from the ") + QString::number(records_.defects.size())
                                 + QStringLiteral(" defects: closest, widest and average spacing, and fracture frequency "
                                                  "per metre of core recovered. Core loss is taken off the length.")));
    inside->addWidget(heading(QStringLiteral("Band by")));
    auto* choices = new QHBoxLayout;
    choices->setSpacing(16);
    auto* group = new QButtonGroup(this);
    for (QRadioButton* choice : {runs_, metre_, half_}) {
        group->addButton(choice);
        choices->addWidget(choice);
    }
    choices->addStretch();
    inside->addLayout(choices);
    // Without core runs byRuns_ starts false and this choice stays disabled, so the dialog opens
    // on 1 m bands, the initial value of band_.
    runs_->setEnabled(!records_.runs.empty());
    inside->addWidget(heading(QStringLiteral("Leave out (not natural fractures)")));
    auto* chipGrid = new QGridLayout;
    chipGrid->setSpacing(6);
    for (const QString& type : fractureChipTypes()) {
        auto* chip = new QPushButton(Vocab::label(type));
        chip->setCheckable(true);
        // In a QDialog, a push button with autoDefault on can be pressed by Enter, which here
        // would flip a defect type by accident.
        chip->setAutoDefault(false);
        // The type travels with the button as a property. chip() and refresh() both find a chip's
        // type through it, so the name must match in all three places.
        chip->setProperty("defectType", type);
        const int index = int(chips_.size());
        // Four chips to a row: the sixth chip has index 5 and lands in row 1, column 1.
        chipGrid->addWidget(chip, index / 4, index % 4);
        chips_.push_back(chip);
        // The type is captured by value, since the loop's reference would not outlive the
        // constructor. leftOut_ is changed before refresh(), which works out the plan from it.
        connect(chip, &QPushButton::toggled, this, [this, type](bool on) {
            if (on)
                leftOut_.insert(type);
            else
                leftOut_.remove(type);
            refresh();
        });
    }
    inside->addLayout(chipGrid);
    inside->addWidget(summary_);
    inside->addWidget(message_);
    form.addActions(cancel_, write_);

    // Uses clicked rather than toggled: refresh() checks a radio button itself, and setChecked()
    // emits toggled but not clicked, so the handler does not call itself again.
    connect(runs_, &QRadioButton::clicked, this, [this] {
        byRuns_ = true;
        refresh();
    });
    for (const auto& [choice, length] : {std::pair{metre_, 1.0}, std::pair{half_, 0.5}})
        connect(choice, &QRadioButton::clicked, this, [this, length] {
            byRuns_ = false;
            band_ = length;
            refresh();
        });
    connect(cancel_, &QPushButton::clicked, this, [this] { dialog_.dismiss(); });
    connect(write_, &QPushButton::clicked, this, [this] { kit::runDetached(write(), "fracture spacing"); });
    refresh();
}

// Gives null for a type that has no chip, so callers must check before using the result.
QPushButton* FractureSpacingDialog::chip(const QString& type) const
{
    for (QPushButton* chip : chips_)
        if (chip->property("defectType").toString() == type)
            return chip;
    return nullptr;
}

// Worked out afresh on each call from the current choices and the records read on opening. Nothing
// is cached, so no choice can leave a stale plan behind.
FracturePlan FractureSpacingDialog::plan() const
{
    return fracturePlan(byRuns_, records_.runs, records_.defects, leftOut_, band_, records_.bands);
}

// Brings the widgets in line with the fields, never the other way round. It is called at the end
// of the constructor, after each choice and by saving_, so anything that changes a field the
// widgets depend on must call it too.
void FractureSpacingDialog::refresh()
{
    const FracturePlan shown = plan();
    (byRuns_ ? runs_ : band_ == 0.5 ? half_ : metre_)->setChecked(true);
    for (QPushButton* chip : chips_) {
        // setChecked() would emit toggled, whose handler edits leftOut_ and calls refresh() again.
        // Blocking the chip's signals keeps this a one-way update.
        const QSignalBlocker quiet(chip);
        chip->setChecked(leftOut_.contains(chip->property("defectType").toString()));
        chip->setEnabled(!saving_.running());
    }
    summary_->show(fractureSummary(shown, records_.bands), false);
    // Only a lock is written here. Without one the line is left as it is, so a message put there
    // by other code survives a refresh.
    if (lock_)
        message_->show(lock_, true);
    write_->setText(fractureButton(shown, saving_.running()));
    write_->setEnabled(!saving_.running() && !lock_ && !shown.bands.empty());
    cancel_->setEnabled(!saving_.running());
}

// Repeats the conditions that enable the button, so a call that arrives while a save is running,
// under a lock or with no bands does nothing. The lambda copies the bands into the parameter of
// replaceBands(), which keeps them alive across its waits.
QCoro::Task<> FractureSpacingDialog::write()
{
    const FracturePlan written = plan();
    if (saving_.running() || lock_ || written.bands.empty())
        co_return;
    auto saving = saving_.run([this, bands = written.bands] { return replaceBands(bands); });
    co_await std::move(saving);
}

QCoro::Task<std::optional<std::any>> FractureSpacingDialog::replaceBands(std::vector<kit::Json> bands)
{
    QPointer<FractureSpacingDialog> self(this);
    QStringList replaced;
    // Only bands that workedOut() recognises are listed for replacement. The others are not named
    // to the repository, which is how bands typed by hand stay.
    for (const kit::Json& band : records_.bands)
        if (workedOut(band))
            replaced << kit::textOr(band, "uuid");
    auto checking = storedWriteLock(services_.repository, hole_.location.uuid);
    const std::optional<QString> lock = co_await std::move(checking);
    // The dialog may be destroyed while the lock is being read, so no member may be touched before
    // this check.
    if (!self)
        co_return std::nullopt;
    if (lock) {
        // Kept in lock_ so that refresh() shows the reason and leaves the write button disabled
        // from then on.
        lock_ = lock;
        co_return std::nullopt;
    }
    // Counted before the bands are moved into the repository call. After that wait the method uses
    // only this local, so it needs no second check on the dialog.
    const int written = int(bands.size());
    auto writing = services_.repository.replaceRecords(hole_.location.uuid, QStringLiteral("defect_spacings"), replaced,
                                                       std::move(bands));
    co_await std::move(writing);
    co_return std::any(written);
}

QCoro::Task<std::optional<int>> showFractureSpacingDialog(QWidget* context, LocationOnDevice hole, HoleServices services)
{
    QPointer<QWidget> alive(context);
    auto reading = firstRecords(services.repository, hole.location.uuid);
    const kit::Json byType = co_await std::move(reading);
    auto checking = storedWriteLock(services.repository, hole.location.uuid);
    const std::optional<QString> lock = co_await std::move(checking);
    // One check after both reads is enough, because the context is not used until the dialog is
    // shown. The reads themselves need only the services.
    if (!alive)
        co_return std::nullopt;
    const std::shared_ptr<const Reference> reference = services.reference.reference();
    FractureRecords records{.defects = standardDefects(listOf(byType, "discontinuities"), *reference),
                            .runs = listOf(byType, "core_runs"),
                            .bands = listOf(byType, "defect_spacings")};
    auto shown = kit::showOfficeDialog<int>(context, [=](kit::OfficeDialog& dialog) {
        return new FractureSpacingDialog(dialog, services, hole, records, lock);
    });
    co_return co_await std::move(shown);
}

} // namespace drelk
