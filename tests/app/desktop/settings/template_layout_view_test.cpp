// The template layout view over a drawn sheet of the TfNSW / RMS template: dragging a
// column edge, taps on items and columns, the read-only view, the reference PDF, the
// paper, the JSON editor, and fields left after a drag.
#include "app/desktop/settings/template_json_editor.h"
#include "app/desktop/settings/template_layout_view.h"
#include "app/desktop/settings/template_preview.h"
#include "app/log/document/log_template.h"
#include "app/log/document/template_layout_edits.h"
#include "core/src/json_values.h"

#include "settings_fixture.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QScrollArea>

using namespace settings_test;
using desktop_test::settle;
using drelk::TemplateLayoutEdits;
using drelk::TemplateLayoutView;

namespace {

// A shown layout view in the office theme; every change it hands on is kept and given
// back to it, as the editor does.
struct LayoutWindow {
    // The change callback holds this, so a LayoutWindow has to stay where it was built. The pixel
    // positions of a press come from at(), which reads the scale of the view made here.
    explicit LayoutWindow(Json tmpl, bool readOnly = false, kit::Brightness brightness = kit::Brightness::light)
        : w(brightness)
    {
        kit::applyOfficeTheme(&w.window, kit::officeTheme(kit::appTheme(brightness)));
        w.window.resize(1100, 860);
        w.page->hide();
        const drelk::LogSnapshot snapshot(Json {{"identifier", "BH1"}, {"final_depth", 6}, {"location_type", "borehole"}},
                                          {}, Json {{"name", "Riverside"}},
                                          Json {{"strata", {{{"top_depth", 0}, {"bottom_depth", 6}, {"description", "Sandy CLAY"}}}}},
                                          Json::object(), std::make_shared<const drelk::LogTemplate>(drelk::LogTemplate::fromJson(tmpl)));
        // The sheet is drawn once, from the starting template. Later changes go back to the view
        // with these same pages and geometries, so tests read new positions from the JSON and not
        // from the drawing.
        preview = drelk::drawTemplatePreview(snapshot, std::nullopt);
        view = new TemplateLayoutView(tmpl, preview.pages, preview.geometries,
                                      [this](const Json& changed) {
                                          // Kept before the view takes the change back, so the
                                          // size of applied counts the changes handed on. The
                                          // callback uses view, which is null until the
                                          // constructor of TemplateLayoutView returns.
                                          applied.push_back(changed);
                                          view->setInputs(changed, preview.pages, preview.geometries);
                                      },
                                      readOnly);
        w.window.layout()->addWidget(view);
        // Lets the new widget be laid out before a test turns points into pixels.
        QApplication::processEvents();
    }
    // Points on the sheet to the nearest whole pixel of the page widget. At a scale of 1.5, x =
    // 101 gives 151.5, and adding 0.5 before the cut to int makes it 152. This rounding holds for
    // coordinates from zero up.
    QPoint at(double x, double y) const { return QPoint(int(x * view->scale() + 0.5), int(y * view->scale() + 0.5)); }
    void press(double x, double y) { QTest::mousePress(view->page(), Qt::LeftButton, {}, at(x, y)); }
    void moveTo(double x, double y)
    {
        // Built by hand so that the move says the left button is held: the button that changed is
        // NoButton, the buttons that are down are LeftButton. sendEvent delivers it before moveTo
        // returns.
        QMouseEvent move(QEvent::MouseMove, at(x, y), view->page()->mapToGlobal(at(x, y)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view->page(), &move);
    }
    void release(double x, double y) { QTest::mouseRelease(view->page(), Qt::LeftButton, {}, at(x, y)); }
    void tap(double x, double y) { QTest::mouseClick(view->page(), Qt::LeftButton, {}, at(x, y)); }
    template <class T> T* child(const QString& name) const
    {
        QApplication::processEvents(); // widgets added to shown layouts show on the next turn
        // The first visible match wins and no match gives null. A change or a new selection can
        // replace the panel's fields, so tests look a field up again instead of keeping the
        // pointer.
        for (T* widget : view->findChildren<T*>())
            if (widget->isVisibleTo(view) && widget->accessibleName() == name)
                return widget;
        return nullptr;
    }
    QPushButton* button(const QString& text) const
    {
        // Matches the whole text, and does not run the event loop first as child() does. Null is
        // also an answer: the read-only test uses it to show that a button is absent.
        for (auto* b : view->findChildren<QPushButton*>())
            if (b->isVisibleTo(view) && b->text() == text)
                return b;
        return nullptr;
    }
    QString panelText() const
    {
        QStringList texts;
        for (auto* label : view->findChildren<QLabel*>())
            if (label->isVisibleTo(view))
                texts << label->text();
        return texts.join("\n");
    }

    // Declared first, so it is made before the members that follow and destroyed after them.
    desktop_test::Window w;
    drelk::TemplatePreview preview;
    // Becomes a child of the window when it is added to the layout, and Qt's parent ownership
    // deletes it; there is no delete for it here.
    TemplateLayoutView* view = nullptr;
    std::vector<Json> applied;
};

Json rms() { return drelk::LogTemplate::rms()->toJson(); }

// The x of a soil column is its left edge, in points. The index must be in range and the column
// must have a number for x, since neither is checked.
double columnX(const Json& tmpl, int index) { return *kit::readNumber(TemplateLayoutEdits::columns(tmpl, "soil")[size_t(index)], "x"); }

// Three pages of a drawing to trace, the last one landscape.
QByteArray threePages()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Opened before the painter begins, because the PDF is written to this device from then on.
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&pdf);
    const auto draw = [&] {
        // Read again for each page, so the lines and the band fit the landscape page as well as
        // the portrait ones.
        const QRect page = painter.viewport();
        painter.setPen(QPen(Qt::blue, page.width() / 200));
        for (int i = 1; i < 8; ++i)
            painter.drawLine(page.width() * i / 8, 0, page.width() * i / 8, page.height());
        painter.fillRect(QRect(0, page.height() / 8, page.width(), page.height() / 10), QColor(0, 0, 255, 60));
    };
    draw();
    pdf.newPage();
    draw();
    // A new orientation takes effect with the next page, so it is set before newPage and the
    // second page stays portrait.
    pdf.setPageOrientation(QPageLayout::Landscape);
    pdf.newPage();
    draw();
    // Ending the painter finishes the PDF; before this the bytes are not a complete file.
    painter.end();
    return bytes;
}

TEST(TemplateLayoutViewTest, AnEdgeDraggedFarRightStopsShortOfTheNextAndTapsSelect)
{
    // An item inside the body, where the column bands are.
    Json tmpl = TemplateLayoutEdits::moveItem(rms(), 0, 300, 400);
    LayoutWindow l(tmpl);
    ASSERT_EQ(l.view->family(), "soil");
    const double edge = columnX(tmpl, 1);
    const double next = columnX(tmpl, 2);
    // Halfway between group_top and body_top, so the press is on the column edge in the headings
    // and away from the item moved to y = 400.
    const double band = (drelk::LogTemplate::rms()->page.group_top + drelk::LogTemplate::rms()->page.body_top) / 2;
    EXPECT_EQ(l.view->cursorAt(QPointF(edge, band)), Qt::SplitHCursor);
    l.press(edge, band);
    l.moveTo(400, band);
    l.moveTo(500, band);
    // Moves alone hand nothing on. The whole drag becomes one change, at the release.
    EXPECT_TRUE(l.applied.empty());
    l.release(500, band);
    ASSERT_EQ(l.applied.size(), 1u);
    // The pointer went to 500, but the edge stops 2 pt before its neighbour, rounded to one
    // decimal. With a neighbour at 151.25 that would be 149.25, so 149.3.
    EXPECT_DOUBLE_EQ(columnX(l.applied[0], 1), kit::roundHalfAway(next - 2, 1));
    EXPECT_EQ(l.view->selection().column, 1);
    EXPECT_TRUE(l.panelText().contains("Column at "));

    // An item and a column are not selected together: this tap sets the item and clears the column
    // left by the drag.
    l.tap(300, 400);
    EXPECT_EQ(l.view->selection().item, 0);
    EXPECT_FALSE(l.view->selection().column);
    EXPECT_TRUE(l.panelText().contains("Header text"));
    // Left of the first column: nothing, and the page panel.
    l.tap(columnX(tmpl, 0) - 10, band);
    EXPECT_EQ(l.view->selection(), drelk::LayoutSelection {});
    EXPECT_TRUE(l.panelText().contains("The page"));
    // Still the one change from the drag, so the two taps changed only the selection.
    EXPECT_EQ(l.applied.size(), 1u);
}

TEST(TemplateLayoutViewTest, ReadOnlyTapsSelectAndNothingDrags)
{
    LayoutWindow l(rms(), true, kit::Brightness::dark);
    const double band = 150;
    const double edge = columnX(rms(), 1);
    EXPECT_EQ(l.view->cursorAt(QPointF(edge, band)), Qt::ArrowCursor);
    // The same press, move and release that moves an edge in the editable view, now with no change
    // handed on.
    l.press(edge, band);
    l.moveTo(400, band);
    l.release(400, band);
    EXPECT_TRUE(l.applied.empty());
    // Column x is a left edge, so 3 pt to its right is inside column 1.
    l.tap(edge + 3, 300);
    EXPECT_EQ(l.view->selection().column, 1);
    EXPECT_EQ(l.button("Edit as JSON…"), nullptr);
    EXPECT_EQ(l.button("Remove column"), nullptr);
    EXPECT_TRUE(l.panelText().contains("Make a copy to change the layout."));
    shot(l.w.window, "template_layout_read_only_dark");
}

TEST(TemplateLayoutViewTest, AReferencePageIsKeptWithinThePdf)
{
    LayoutWindow l(rms());
    l.view->setReferencePdf(threePages());
    awaitTask(l.view->showReference());
    shot(l.w.window, "template_layout_reference_light");
    ASSERT_FALSE(l.view->referenceImage().isNull());
    // The orientation tells which page is drawn: the first is portrait and the last landscape, so
    // no pixels need to be read.
    EXPECT_LT(l.view->referenceImage().width(), l.view->referenceImage().height());
    QLineEdit* page = l.child<QLineEdit>("Its page");
    // Past the end of a PDF of three pages. The view draws the last page but keeps 99 as the
    // number asked for.
    typeInto(page, "99");
    QTest::keyClick(page, Qt::Key_Return);
    // The page is drawn later, not within the key press, so the test waits for the image to change
    // shape.
    ASSERT_TRUE(settle([&] { return l.view->referenceImage().width() > l.view->referenceImage().height(); }));
    EXPECT_EQ(l.view->referencePage(), 99);
    l.tap(columnX(rms(), 4) + 3, 300);
    shot(l.w.window, "template_layout_reference_landscape_light");
    page = l.child<QLineEdit>("Its page");
    // Text that is no number leads back to page 1, seen in the number and in the portrait image.
    typeInto(page, "abc");
    QTest::keyClick(page, Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return l.view->referenceImage().width() < l.view->referenceImage().height(); }));
    EXPECT_EQ(l.view->referencePage(), 1);
}

TEST(TemplateLayoutViewTest, PaperScalesTheLayoutAndASizeOfItsOwnHasNoPaper)
{
    LayoutWindow l(rms());
    QComboBox* paper = l.child<QComboBox>("Paper");
    ASSERT_NE(paper, nullptr);
    EXPECT_EQ(paper->currentText(), "A4 portrait");
    const int index = paper->findText("Letter landscape");
    paper->setCurrentIndex(index);
    // Qt emits activated for a choice made by the user and not for setCurrentIndex, so the test
    // emits it itself.
    emit paper->activated(index);
    ASSERT_EQ(l.applied.size(), 1u);
    EXPECT_EQ(TemplateLayoutEdits::paperOf(l.applied[0]), "Letter landscape");
    // Choosing a paper moves the columns too, not just the page size.
    EXPECT_NE(columnX(l.applied[0], 3), columnX(rms(), 3));
    EXPECT_EQ(l.child<QComboBox>("Paper")->currentText(), "Letter landscape");

    Json own = rms();
    own["page"]["width"] = 600;
    own["page"]["height"] = 800;
    // The right edge is set as well, so that the layout ends inside the page of 600 pt.
    own["page"]["right"] = 580;
    LayoutWindow other(own);
    paper = other.child<QComboBox>("Paper");
    EXPECT_EQ(paper->currentIndex(), -1);
    EXPECT_EQ(paper->placeholderText(), "A size of its own");

    // Letters change nothing; a body above the headings is refused with the reader's message.
    typeInto(l.child<QLineEdit>("Body from"), "abc");
    QTest::keyClick(l.child<QLineEdit>("Body from"), Qt::Key_Return);
    EXPECT_EQ(l.applied.size(), 1u);
    typeInto(l.child<QLineEdit>("Body from"), "20");
    QTest::keyClick(l.child<QLineEdit>("Body from"), Qt::Key_Return);
    // The one change is still the paper: neither the letters nor the refused 20 was handed on.
    EXPECT_EQ(l.applied.size(), 1u);
    ASSERT_TRUE(l.view->error());
    EXPECT_TRUE(l.panelText().contains(*l.view->error()));
    // The refused text stays in the field, beside the message, so it can be corrected.
    EXPECT_EQ(l.child<QLineEdit>("Body from")->text(), "20");
    shot(l.w.window, "template_layout_refused_light");
}

TEST(TemplateLayoutViewTest, TheJsonEditorKeepsARefusedTemplateOpenWithTheReadersMessage)
{
    LayoutWindow l(rms(), false, kit::Brightness::dark);
    click(l.button("Edit as JSON…"));
    ASSERT_TRUE(settle([&] { return top(l.w) && top(l.w)->findChild<drelk::TemplateJsonEditor*>(); }));
    auto* editor = top(l.w)->findChild<drelk::TemplateJsonEditor*>();
    Json broken = rms();
    broken.erase("page");
    editor->text()->setPlainText(QString::fromStdString(broken.dump(2)));
    click(found<QPushButton>(l.w, "Apply"));
    // The expected message comes from the reader itself, so a new wording there does not break
    // this test.
    QString message;
    try {
        drelk::LogTemplate::fromJson(broken);
    } catch (const drelk::TemplateFormatError& error) {
        message = error.message();
    }
    // Every string contains the empty one, so without this the next check would pass even if the
    // reader had accepted the template.
    ASSERT_FALSE(message.isEmpty());
    EXPECT_TRUE(dialogText(l.w).contains(message));
    EXPECT_NE(top(l.w), nullptr);
    shot(l.w.window, "template_json_editor_error_dark");
    // Valid JSON of the wrong kind has a message of its own, and the same open editor takes this
    // second attempt.
    editor->text()->setPlainText("[1, 2]");
    click(found<QPushButton>(l.w, "Apply"));
    EXPECT_TRUE(dialogText(l.w).contains("The text is JSON, but not an object."));
    click(found<QPushButton>(l.w, "Cancel"));
    EXPECT_TRUE(settle([&] { return top(l.w) == nullptr; }));
    // Two refused Applies and a Cancel leave the layout as it was.
    EXPECT_TRUE(l.applied.empty());
}

TEST(TemplateLayoutViewTest, AFieldLeftAfterADragKeepsTheDraggedPosition)
{
    LayoutWindow l(rms());
    const Json item = TemplateLayoutEdits::items(rms())[0];
    const double x = *kit::readNumber(item, "x");
    const double y = *kit::readNumber(item, "y");
    // Selecting the item first fills the panel with its position from before the drag, which is
    // the value that must not come back.
    l.tap(x, y);
    ASSERT_EQ(l.view->selection().item, 0);
    QLineEdit* field = l.child<QLineEdit>("x (pt)");
    ASSERT_NE(field, nullptr);
    l.press(x, y);
    l.moveTo(x + 40, y + 20);
    l.release(x + 40, y + 20);
    ASSERT_EQ(l.applied.size(), 1u);
    const double dragged = *kit::readNumber(TemplateLayoutEdits::items(l.applied[0])[0], "x");
    // The press and the move are each rounded to whole pixels, so the item may travel slightly
    // more or less than 40 pt.
    EXPECT_NEAR(dragged, x + 40, 0.2);
    field = l.child<QLineEdit>("x (pt)");
    // Enters and leaves the x field without typing. Leaving it must not write the older position
    // over the dragged one.
    field->setFocus();
    l.child<QLineEdit>("y (pt)")->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(*kit::readNumber(TemplateLayoutEdits::items(l.view->doc())[0], "x"), dragged);
    // A changed field applies when it is left.
    typeInto(l.child<QLineEdit>("Room (pt)"), "120");
    QTest::keyClick(l.child<QLineEdit>("Room (pt)"), Qt::Key_Return);
    // One change from the drag and one from the width. A third would mean that leaving the
    // untouched field had also applied.
    ASSERT_EQ(l.applied.size(), 2u);
    EXPECT_EQ(TemplateLayoutEdits::items(l.applied[1])[0]["width"], Json(120.0));
    EXPECT_EQ(*kit::readNumber(TemplateLayoutEdits::items(l.applied[1])[0], "x"), dragged);
}

} // namespace
