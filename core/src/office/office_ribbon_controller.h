#pragma once
// The ribbon's changing state, owned by the window and driven by its key handler too:
// the current tab, whether a collapsed ribbon peeks, which key tips show and the key
// tip letters typed so far.

#include <QObject>
#include <QString>
#include <optional>

namespace kit {

enum class KeyTipStage { tabs, commands };

class OfficeRibbonController : public QObject {
    Q_OBJECT
public:
    explicit OfficeRibbonController(QString tab, QObject* parent = nullptr);

    const QString& tab() const { return tab_; }
    // Stores and notifies when the tab differs.
    void setTab(const QString& tab);
    std::optional<KeyTipStage> stage() const { return stage_; }
    void showKeyTips(std::optional<KeyTipStage> stage);
    const QString& typed() const { return typed_; }
    void setTyped(const QString& typed);
    // Ends a peek and notifies.
    void peek();

    // Set directly, without notice; the caller calls showKeyTips right after.
    bool peeking = false;

signals:
    void changed();

private:
    QString tab_;
    std::optional<KeyTipStage> stage_;
    QString typed_;
};

} // namespace kit
