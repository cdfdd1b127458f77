#pragma once
// A page pushed over the whole desktop window, as the settings are: it covers the window
// until its back button or Escape takes it away, and follows the window's size. The view
// it covers is hidden meanwhile, so that its keys do not act under the page; a view built
// again in its place while the page is up (choosing a theme builds the window's view
// again) is hidden in its turn. However the page goes, the focus goes back to where it
// was, or into the view, so that the window's keys act again.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace drelk {

class FullPage : public QWidget {
public:
    // Takes the page and lays it over `covered`'s window; `back` is handed the closing,
    // for the page's own back button.
    FullPage(QWidget* covered, QWidget* page, const std::function<void(std::function<void()>)>& back);
    ~FullPage() override;

    // Takes the page away.
    void leave();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The view that took the covered one's place, hidden under the page; the page on top.
    void coverAgain();

    QPointer<QWidget> covered_;
    QString coveredName_;
    QPointer<QWidget> focusBefore_;
};

// Pushes the page over the window and completes when it has gone (or the window went).
QCoro::Task<> showFullPage(QWidget* window, QWidget* page, std::function<void(std::function<void()>)> back);

} // namespace drelk
