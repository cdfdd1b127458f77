/*
 * Gives each test a fresh window on top of the database fixture, and drives the sheet shown in it
 * as a user would. A test opens a sheet with open(), reaches its fields through form() and
 * input(), acts with click(), type() and clickIn(), and reads the outcome back from the database
 * with recordsOf(). Lookups start at the window and mostly skip hidden widgets, so a closed sheet
 * counts as gone once it is no longer visible. Opening and saving finish later than the call that
 * starts them, so tests wait with settle() before they look.
 */
#pragma once
// The entry sheets on screen over a real database: a themed window of 1280 × 800 in the
// desktop or the phone layout, and helpers that find, click and type into its widgets.

#include "app/field/record_sheet.h"
#include "app/log/record_kind.h"
#include "app/widgets/log/form_widgets.h"
#include "app/widgets/log/record_forms.h"
#include "app/widgets/log/sheet_presentation.h"
#include "core/src/office/office_dialog.h"
#include "core/src/ui/action_sheet.h"
#include "core/src/ui/alert_dialog.h"
#include "core/src/ui/shared_views.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"
#include "core/src/ui/detached_task.h"
#include "tests/app/field/field_fixture.h"
#include "tests/support/settle.h"
#include "tests/support/screenshot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace sheet_test {

using namespace drelk;
using kit::Json;

enum class Layout { desktop, phone };

// GoogleTest puts this after the test's name, where only letters, digits and underscores are
// allowed.
inline std::string layoutName(const testing::TestParamInfo<Layout>& info)
{
    return info.param == Layout::desktop ? "Desktop" : "Phone";
}

using testing_support::settle;

class SheetTest : public drelk_testing::FieldTest, public testing::WithParamInterface<Layout> {
protected:
    // Owns the widgets under it: pointers returned by the helpers die with the window, so none may
    // be kept across makeWindow().
    std::unique_ptr<QWidget> window;

    void SetUp() override
    {
        FieldTest::SetUp();
        makeWindow(kit::Brightness::light);
    }
    // The window goes first and pending events are run, so no widget is left using the database or
    // services when FieldTest takes them down.
    void TearDown() override
    {
        window.reset();
        QApplication::processEvents();
        FieldTest::TearDown();
    }
    bool phone() const { return GetParam() == Layout::phone; }
    QString layoutTag() const { return phone() ? QStringLiteral("phone") : QStringLiteral("desktop"); }

    // Theme and phone mark are set before the window is shown and before a sheet can open in it.
    // Calling this again destroys the previous window with its sheets.
    void makeWindow(kit::Brightness brightness)
    {
        window = std::make_unique<QWidget>();
        kit::applyTheme(window.get(), kit::appTheme(brightness));
        if (phone())
            markPhoneLayout(window.get());
        // The phone window is 430 wide; both layouts are 800 high.
        window->resize(phone() ? QSize(430, 800) : QSize(1280, 800));
        window->show();
        window->activateWindow();
        // Qt gives keyboard focus only within an active window, so the hasFocus() checks would
        // fail without this wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    QString title() const
    {
        for (QLabel* label : window->findChildren<QLabel*>(QStringLiteral("sheet-title")))
            if (label->isVisible())
                return label->text();
        return {};
    }

    // Without `existing` the sheet is for a new record. The opening runs detached, so the wait is
    // what makes form() usable on return. A failed ASSERT leaves only this helper, not the calling
    // test, which then runs on with form() null.
    void open(const QString& kind, const LocationOnDevice& on, Json records = Json::array(),
              std::optional<Json> existing = std::nullopt)
    {
        kit::runDetached(RecordFormSheet::open(window.get(), RecordKind::of(kind), on, services, records, existing),
                         "test sheet");
        ASSERT_TRUE(settle([this] { return form() != nullptr; }));
    }
    // Null means that no form is visible, which is how the tests recognise a sheet that has
    // closed.
    RecordFormSheet* form() const
    {
        for (QWidget* found : window->findChildren<QWidget*>(QStringLiteral("record-form")))
            if (found->isVisible())
                return dynamic_cast<RecordFormSheet*>(found);
        return nullptr;
    }
    // The frame around the form: the office dialog or the phone sheet's card.
    QWidget* frame() const
    {
        QWidget* at = form();
        // Climbs from the form until it meets an office dialog or a widget placed directly in a
        // modal layer. With no form open, or neither found on the way up, the result is null.
        while (at && !qobject_cast<kit::OfficeDialog*>(at) && !(at->parentWidget() && qobject_cast<kit::ModalLayer*>(at->parentWidget())))
            at = at->parentWidget();
        return at;
    }
    QWidget* input(const QString& keyOrLabel) const
    {
        return form() ? form()->fields()->input(keyOrLabel) : nullptr;
    }
    QPushButton* button(const QString& text) const
    {
        for (QPushButton* found : window->findChildren<QPushButton*>())
            if (found->isVisible() && found->text() == text)
                return found;
        return nullptr;
    }
    bool click(const QString& text)
    {
        QPushButton* found = nullptr;
        // The condition stores the button as it finds it, so a button that appears late is still
        // clicked. The result is false if it never shows up, so callers should assert on it.
        if (!settle([&] { return (found = button(text)) != nullptr; }))
            return false;
        QTest::mouseClick(found, Qt::LeftButton);
        QApplication::processEvents();
        return true;
    }
    void clickWidget(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
        QApplication::processEvents();
    }
    // Clicks into the field and types; a number field's click selects its text, so
    // the typing replaces it; a words field is cleared first.
    void type(const QString& keyOrLabel, const QString& text)
    {
        QWidget* field = input(keyOrLabel);
        ASSERT_NE(field, nullptr) << keyOrLabel.toStdString();
        clickWidget(field);
        if (auto* line = qobject_cast<QLineEdit*>(field)) {
            // Selects everything unless the click already did, so the typed text replaces the old
            // in any line edit. Tests that want to append send keys directly instead.
            if (!line->hasSelectedText() || line->selectedText() != line->text())
                line->selectAll();
        } else if (auto* lines = qobject_cast<QPlainTextEdit*>(field)) {
            lines->selectAll();
        }
        // Typing an empty string would send no keys, so Backspace removes the selected text
        // instead.
        if (!text.isEmpty())
            QTest::keyClicks(field, text);
        else
            QTest::keyClick(field, Qt::Key_Backspace);
        QApplication::processEvents();
    }
    QString textOf(const QString& keyOrLabel) const
    {
        QWidget* field = input(keyOrLabel);
        if (auto* line = qobject_cast<QLineEdit*>(field))
            return line->text();
        if (auto* lines = qobject_cast<QPlainTextEdit*>(field))
            return lines->toPlainText();
        // A missing field, or one that is not a text box, also gives an empty string, so an empty
        // result does not prove that the field is empty.
        return {};
    }
    // The open action sheet's or alert's buttons, in order.
    QStringList layerButtons(const char* name) const
    {
        QStringList out;
        for (auto* layer : window->findChildren<kit::ModalLayer*>(QString::fromLatin1(name)))
            if (layer->isVisible())
                for (QPushButton* b : layer->findChildren<QPushButton*>())
                    out << b->text();
        return out;
    }
    // Judged by its buttons: a visible layer without any would count as closed.
    bool layerOpen(const char* name) const { return !layerButtons(name).isEmpty(); }
    // Does not wait as click() does, so the layer must already be open.
    bool clickIn(const char* name, const QString& text)
    {
        for (auto* layer : window->findChildren<kit::ModalLayer*>(QString::fromLatin1(name)))
            if (layer->isVisible())
                for (QPushButton* b : layer->findChildren<QPushButton*>())
                    if (b->text() == text) {
                        QTest::mouseClick(b, Qt::LeftButton);
                        QApplication::processEvents();
                        // Returns at once, because the click may close the layer and leave both
                        // button lists stale.
                        return true;
                    }
        return false;
    }
    void shot(const QString& name) { drelk::test::screenshot(*window, QStringLiteral("widgets_log"), name); }

    std::vector<Json> recordsOf(const QString& holeUuid, const QString& type)
    {
        std::vector<Json> out;
        // The lambda writes to locals by reference, which holds only because awaitTask() waits for
        // the call to end.
        testing_support::awaitTask(db.call([&](kit::Connection& c) {
            for (const auto& r : db.logRecords().select(c))
                if (r.locationUuid == holeUuid && r.recordType == type) {
                    Json document = kit::decodeDocument(r.data);
                    // The uuid is taken from its own column and put into the document, so that a
                    // result can be passed to open() as the existing record.
                    document["uuid"] = kit::toStdString(r.uuid);
                    out.push_back(document);
                }
        }));
        return out;
    }
};

} // namespace sheet_test
