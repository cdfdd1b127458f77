#pragma once
// The page of a quick section: the sheet as a live preview, its settings (name, paper,
// scales, start and top, notes, grid and groundwater), the corridor and the project's
// holes, and the export as PDF. Scales shown fitted are written only with the first
// change; a number field that was not edited writes nothing.

#include "core/src/json_fwd.h"

#include <QCoroTask>
#include <QImage>
#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace drelk {

class QuickSectionPainter;
class SectionPage;

// A number entry of the quick section page: the value shown with the sheet's number
// format; Enter or leaving the field applies what was typed, once it was edited.
class QuickNumberField : public QWidget {
public:
    QuickNumberField(QString label, bool scale, std::optional<QString> hint,
                     std::function<void(std::optional<double>)> onValue, QWidget* parent = nullptr);

    // A value of the page; the text follows it when it differs from the last one given.
    void setValue(std::optional<double> value);
    QLineEdit* field() const { return field_; }
    QLabel* errorLabel() const { return error_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void save();

    bool scale_;
    std::function<void(std::optional<double>)> onValue_;
    std::optional<std::optional<double>> value_;
    bool edited_ = false;
    QLineEdit* field_;
    QLabel* error_;
};

class QuickSectionPage : public QWidget {
public:
    static inline const QString clipsWarning = QStringLiteral(
        "The selected scales clip the section. Use Fit scales to sheet or increase the scale denominators.");
    static inline const QString nonePlottable =
        QStringLiteral("No selected holes with coordinates and RL are available to plot.");

    explicit QuickSectionPage(SectionPage& page, QWidget* parent = nullptr);
    ~QuickSectionPage() override;

    void refresh();
    QCoro::Task<> exportPdf();
    // The file name offered for the PDF.
    QString fileName() const;

    QLabel* title() const { return title_; }
    QLabel* warning() const { return warning_; }
    QPushButton* fitButton() const { return fit_; }
    QPushButton* exportButton() const { return export_; }
    QLineEdit* nameField() const { return name_; }
    QComboBox* paperBox() const { return paper_; }
    QuickNumberField* horizontalField() const { return horizontal_; }
    QuickNumberField* verticalField() const { return vertical_; }
    QuickNumberField* startField() const { return start_; }
    QuickNumberField* topField() const { return top_; }
    QuickNumberField* corridorField() const { return corridor_; }
    QCheckBox* holeTick(const QString& uuid) const;
    QLabel* holeNote(const QString& uuid) const;
    QLabel* holesHeading() const { return holesHeading_; }
    // The sheet as the preview draws it now.
    QuickSectionPainter sheet() const;
    bool logoLoaded() const { return logoLoaded_; }

private:
    void settings(const kit::Json& map);
    void patch(const char* key, const kit::Json& value);
    void saveName();
    void refreshLogo();
    kit::Json displayed() const;

    SectionPage& page_;
    QWidget* preview_;
    QLabel* title_;
    QLabel* warning_;
    QPushButton* fit_;
    QPushButton* export_;
    QLineEdit* name_;
    QComboBox* paper_;
    QuickNumberField* horizontal_;
    QuickNumberField* vertical_;
    QuickNumberField* start_;
    QuickNumberField* top_;
    QPlainTextEdit* notes_;
    QCheckBox* grid_;
    QCheckBox* water_;
    QuickNumberField* corridor_;
    QLabel* holesHeading_;
    QVBoxLayout* holeList_;
    struct HoleRow {
        QString uuid;
        QWidget* row;
        QCheckBox* tick;
        QLabel* note;
    };
    std::vector<HoleRow> holes_;
    QString holesKey_;
    bool exporting_ = false;
    bool filling_ = false;
    std::optional<QImage> logo_;
    bool logoLoaded_ = false;
    std::optional<std::optional<QString>> logoUrl_;
    int requests_ = 0;
};

} // namespace drelk
