#pragma once
// The first destination of the phone and tablet shell: "Investigations", the
// investigations on this device as a large-title page; pulling it down runs a sync.

#include "app/data/rows_on_device.h"
#include "app/screens/screen_services.h"
#include "core/src/db/subscription.h"

#include <QWidget>
#include <vector>

class QVBoxLayout;

namespace kit {
class LargeTitlePage;
}

namespace drelk {

class HomeScreen : public QWidget {
public:
    explicit HomeScreen(ScreenServices services, QWidget* parent = nullptr);

    kit::LargeTitlePage* page() const { return page_; }
    const std::vector<InvestigationOnDevice>& investigations() const { return investigations_; }

private:
    void show(std::vector<InvestigationOnDevice> investigations);

    ScreenServices services_;
    kit::LargeTitlePage* page_;
    QWidget* list_;
    QVBoxLayout* rows_;
    std::vector<InvestigationOnDevice> investigations_;
    kit::Subscription watch_;
};

} // namespace drelk
