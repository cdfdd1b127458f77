#pragma once
// The "Material Symbols" document: the workspace's legend patterns with a drawn sample
// of each, a search, and for administrators adding and modifying symbols. Every load
// also writes the active symbols into the reference data on this computer. When the
// server cannot answer, the symbols of that reference data are shown, read-only.

#include "app/desktop/settings/settings_services.h"
#include "core/src/json_fwd.h"

#include <QCoroTask>
#include <QStringList>
#include <QWidget>
#include <nlohmann/json.hpp>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace drelk {

class MaterialSymbolsPage : public QWidget {
    Q_OBJECT
public:
    explicit MaterialSymbolsPage(SettingsServices services, QWidget* parent = nullptr);

    const kit::Json& symbols() const { return symbols_; }
    bool loading() const { return loading_; }
    bool canEdit() const { return canEdit_; }
    QCoro::Task<> load();

private:
    QCoro::Task<> edit(std::optional<kit::Json> symbol);
    void refresh();

    SettingsServices services_;
    kit::Json symbols_ = kit::Json::array();
    QStringList standardSymbols_;
    QString query_;
    QString errorText_;
    bool loading_ = true;
    bool canEdit_ = false;

    QLabel* count_ = nullptr;
    QLineEdit* search_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* notice_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

} // namespace drelk
