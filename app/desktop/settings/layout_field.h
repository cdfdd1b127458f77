#pragma once
// A labelled text field of the layout panels. It hands its text on when Enter is pressed
// (one-line fields) and whenever it loses focus, but only when the text differs from
// the one it was made with: leaving a field unchanged changes nothing.

#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;
class QPlainTextEdit;

namespace drelk {

class LayoutField : public QWidget {
    Q_OBJECT
public:
    LayoutField(const QString& label, const QString& text, std::function<void(const QString&)> onSubmit, bool readOnly,
                const QString& hint = {}, int maxLines = 1);

    QString text() const;
    void setText(const QString& text);
    QWidget* input() const;
    void submit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const QString made_;
    std::function<void(const QString&)> onSubmit_;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* lines_ = nullptr;
};

} // namespace drelk
