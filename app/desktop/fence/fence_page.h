#pragma once
// The document page of one fence diagram: a toolbar (the fence's name, the view presets,
// "Fit" and the "Export" menu) over the canvas with the side panel at its right, and a
// status line under them. The page is a thin view over `FencePageState`: the canvas's
// gestures, the presets and the panel change the state, and the state's signals repaint
// the canvas (a camera move) or lay out the rest again. A click on a hole column opens
// the hole's details, one on a panel its section, each as a kept tab.

#include "app/desktop/fence/fence_page_state.h"
#include "app/desktop/fence/fence_view_parts.h"
#include "app/log/scene3d/fence_painter.h"

#include <QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;

namespace kit {
class Clock;
class MessageBox;
}

namespace drelk {

class AppServices;
class DocumentsController;
class FenceCanvas;
class FencePanel;

class FencePage : public QWidget {
    Q_OBJECT
public:
    FencePage(AppServices& services, DocumentsController& documents, QString projectUuid, QString fenceUuid,
              kit::Clock& clock, QWidget* parent = nullptr);
    ~FencePage() override;

    FencePageState& state() const { return *state_; }
    FenceCanvas* canvas() const { return canvas_; }
    FencePanel* panel() const { return panel_; }
    QLabel* titleLabel() const { return toolbar_.title; }
    QPushButton* presetButton(const QString& label) const { return toolbar_.preset(label); }
    QPushButton* fitButton() const { return toolbar_.fit; }
    QPushButton* exportButton() const { return toolbar_.exportButton; }
    QMenu* exportMenu() const { return toolbar_.exportMenu; }
    // The status line's full text.
    QString statusText() const;
    kit::MessageBox* noticeBox() const { return notice_; }

    // Saves the view as "png" or "pdf" through the save dialog.
    QCoro::Task<> exportView(QString format);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void restyle();
    FencePainter painterOf() const;
    void open(const SceneHit& hit);

    DocumentsController& documents_;
    std::unique_ptr<FencePageState> state_;
    std::optional<QString> highlight_;

    QWidget* body_;
    FenceToolbar toolbar_;
    kit::MessageBox* notice_;
    FenceCanvas* canvas_;
    FencePanel* panel_;
    QWidget* status_;
    ElidedLabel* statusLabel_;
};

} // namespace drelk
