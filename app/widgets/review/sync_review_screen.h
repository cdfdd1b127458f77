#pragma once
// "Needs review": the changes of this device that the server did not take, one card each,
// with the ways out: keep this device's version, take the server's, try again, or discard
// the change. The page follows the queue's unresolved count and reads the list again on
// every value; a resolved change leaves the list when the next read no longer has it.

#include "app/widgets/review/review_texts.h"
#include "app/widgets/screen_services.h"
#include "core/src/db/subscription.h"
#include "core/src/sync/mutation.h"
#include "core/src/ui/shared_views.h"

#include <QCoroTask>
#include <QWidget>
#include <map>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace kit {
class LargeTitlePage;
class MessageBox;
}

namespace kit {
class EmptyState;
}

namespace drelk {

// The review's text when nothing needs review: the changes still waiting to be sent, or,
// with none, that every change sent was accepted.
QString nothingToReviewText(long long pending);

// A new hole whose identifier the server found taken, renamed here: the hole takes the
// new identifier and its creation is queued again with it; in one transaction.
QCoro::Task<void> renameNewHole(Repository& repository, kit::Mutation mutation, QString identifier);

// What this device holds of each change's subject, by the change's client operation id.
QCoro::Task<std::map<QString, ReviewContext>> readReviewContexts(Repository& repository,
                                                                 std::vector<kit::Mutation> mutations);

class ReviewCard : public kit::ThemedView {
public:
    ReviewCard(ScreenServices services, kit::Mutation mutation, ReviewContext context = {}, QWidget* parent = nullptr);

    const kit::Mutation& mutation() const { return mutation_; }
    QLabel* title() const { return title_; }
    // The hole, the kind of record and its depths.
    QLabel* about() const { return about_; }
    QLabel* explanation() const { return explanation_; }
    // The fields that clash, one line each; empty when the verdict names none.
    QLabel* clashes() const { return clashes_; }
    // The new identifier of a new hole whose identifier is taken; none on other cards.
    QLineEdit* renameField() const { return rename_; }
    // The card's buttons by label, in their order ("Keep mine", "Take theirs", "Try again",
    // "Discard").
    std::vector<QAbstractButton*> buttons() const { return buttons_; }
    QAbstractButton* button(const QString& label) const;
    // Why the last resolution failed; empty while none has.
    kit::MessageBox* problem() const { return problem_; }
    // The buttons take no press while a way out runs, so that it runs once.
    void setBusy(bool busy);

protected:
    void restyle() override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Way { keepMine, takeTheirs, tryAgain, rename, discard };
    QAbstractButton* addButton(const QString& label, Way way, bool destructive);
    void resolve(Way way);

    ScreenServices services_;
    kit::Mutation mutation_;
    QLabel* title_;
    QLabel* about_;
    QLabel* explanation_;
    QLabel* clashes_;
    QLineEdit* rename_ = nullptr;
    kit::MessageBox* problem_;
    std::vector<QAbstractButton*> buttons_;
    std::vector<QAbstractButton*> destructive_;
};

class SyncReviewScreen : public QWidget {
public:
    explicit SyncReviewScreen(ScreenServices services, QWidget* parent = nullptr);

    kit::LargeTitlePage* page() const { return page_; }
    // The cards of the last read, in its order (oldest change first).
    std::vector<ReviewCard*> cards() const;
    // Whether the empty state is shown (before the first read and for an empty list).
    bool showsEmptyState() const;
    // The empty state's text: what still waits to be sent, or that everything was accepted.
    QString emptyText() const;
    // Reads completed since the page opened.
    int reads() const { return reads_; }

protected:
    bool event(QEvent* event) override;

private:
    QCoro::Task<> read();
    void show(std::vector<kit::Mutation> mutations, std::map<QString, ReviewContext> contexts);

    ScreenServices services_;
    kit::LargeTitlePage* page_;
    kit::EmptyState* empty_;
    QWidget* list_;
    kit::Subscription count_;
    kit::Subscription pending_;
    int asked_ = 0;
    int reads_ = 0;
};

// Styles every view inside the root again from the theme where the root now stands: a page
// built before it was put in its window styled itself from the default theme.
void restyleWithin(QWidget* root);

// Pushes the review on the page stack that holds `from`, with its back button popping it;
// false when `from` is in no page stack.
bool pushSyncReview(QWidget* from, ScreenServices services);

} // namespace drelk
