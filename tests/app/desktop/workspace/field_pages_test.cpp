// The field screens inside the desktop window: a hole's details tab is the header form.

#include "app/desktop/workspace/desktop_workspace.h"
#include "app/widgets/log/form_widgets.h"
#include "app/widgets/log/header_form.h"
#include "tests/app/desktop/workspace/workspace_fixture.h"

#include <QLineEdit>
#include <QTest>

using namespace drelk;
using namespace workspace_test;

namespace {

// Members are built in the order they are declared, and the certificate is read from
// server.caFile(), so the server has to come first.
class FieldPages : public testing::Test {
protected:
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
};

TEST_F(FieldPages, AHolesDetailsTabIsItsHeaderForm)
{
    Computer computer(server);
    const Bridge b = bridge(computer);
    Desk desk(computer);
    // The workspace fills its list of holes after the window is made, so the tab is opened only
    // once the bridge's one hole is listed.
    ASSERT_TRUE(settle([&] { return desk.workspace->holes().size() == 1; }));
    desk.documents().show({.kind = DocumentKind::details, .locationUuid = b.bh01}, true);
    HeaderFormView* form = nullptr;
    ASSERT_TRUE(settle([&] {
        // Searched afresh on each poll. A hidden form is passed over, and the cast leaves form
        // null for a widget that only shares the name.
        for (QWidget* found : desk.top.findChildren<QWidget*>("header-form"))
            if (found->isVisible())
                form = dynamic_cast<HeaderFormView*>(found);
        return form != nullptr;
    }));
    EXPECT_EQ(button(&desk.top, PageRegistry::missingTitle), nullptr);
    auto* depth = qobject_cast<QLineEdit*>(form->fields()->input("Final depth"));
    ASSERT_NE(depth, nullptr);
    QTest::mouseClick(depth, Qt::LeftButton);
    // Selecting the old text first makes the typed depth replace it. The decimal comma in 7,5 has
    // to be accepted for the save to reach "Saved".
    depth->selectAll();
    QTest::keyClicks(depth, "7,5");
    ASSERT_TRUE(click(&desk.top, "Save changes"));
    ASSERT_TRUE(settle([&] { return button(&desk.top, "Saved") != nullptr; }));
    screenshot(desk.top, "details-header-form");
}

} // namespace
