#pragma once
// Survey photos: the picked photos or scans go up as one survey reading, and the review
// of what the server read lets the user move readings to other holes, untick them and
// write the positions, which a sync then brings here.

#include "app/survey/survey_review.h"

#include <QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace kit {
class OfficeDialog;
}

namespace drelk {

class AppServices;
class Repository;

inline const QString surveyFileTypes = QStringLiteral("Photos or scans");

QCoro::Task<> showSurveyImport(QWidget* context, std::optional<QString> investigation, AppServices& services);

// The review dialog's content. The review lives on while a move or the write it started
// runs, also when the dialog closes under it.
class SurveyReviewView : public QWidget {
    Q_OBJECT
public:
    SurveyReviewView(kit::OfficeDialog& dialog, Repository& repository, std::shared_ptr<SurveyReview> review,
                     QString investigation);

    SurveyReview& review() { return *review_; }

private:
    void refresh();
    void scheduleRefresh();
    QWidget* card(const kit::Json& reading);
    void start(QCoro::Task<> step);

    kit::OfficeDialog& dialog_;
    std::shared_ptr<SurveyReview> review_;
    kit::Subscription holes_;
    std::vector<SurveyHoleChoice> choices_;
    QWidget* list_ = nullptr;
    QVBoxLayout* listColumn_ = nullptr;
    QPushButton* close_;
    QPushButton* write_;
    bool pending_ = false;
};

} // namespace drelk
