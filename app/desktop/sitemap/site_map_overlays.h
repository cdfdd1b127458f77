#pragma once
// What lies over the site map's drawing: the status strip along its foot, the colour
// band legend at the top left and the card of the selected hole at the bottom right.

#include "app/desktop/sitemap/site_map_model.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace drelk {

// 22 px high on the window chrome at 92 %, the status text and the note that holes need
// coordinates, muted at 11.5 on one line cut with an ellipsis.
class StatusStrip : public QWidget {
public:
    static constexpr int height = 22;
    explicit StatusStrip(QWidget* parent = nullptr);
    void setTexts(QString status, QString note);
    const QString& status() const { return status_; }
    const QString& note() const { return note_; }
    // Both texts as the strip shows them before cutting.
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString status_;
    QString note_;
};

// The bands of the value surface, highest first, under the map's subject text.
class BandLegend : public QWidget {
public:
    explicit BandLegend(QWidget* parent = nullptr);
    // Hidden without bands.
    void show(const std::vector<Band>& bands, const QString& title);
    // "2.00 – 2.50", highest first.
    QStringList rows() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_;
    QVBoxLayout* column_;
    std::vector<Band> bands_;
};

// The selected hole: identifier, type and status, depth and level, position, the
// subject's value, and the buttons to its details and log sheet.
class HoleCard : public QWidget {
public:
    static constexpr int width = 240;
    explicit HoleCard(QWidget* parent = nullptr);
    void show(const SiteHole& hole, ContourSubject subject, const std::optional<QString>& legend);
    // The lines from the identifier to the value, as shown.
    QStringList lines() const;

    std::function<void(const QString& uuid)> onDetails;
    std::function<void(const QString& uuid)> onLogSheet;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString uuid_;
    QLabel* identifier_;
    QLabel* kind_;
    QLabel* depth_;
    QLabel* position_;
    QLabel* value_;
    QPushButton* details_;
    QPushButton* logSheet_;
};

} // namespace drelk
