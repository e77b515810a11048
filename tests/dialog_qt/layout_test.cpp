// Every template of the program lays out with no text cut off: each
// control's text fits the widget that shows it, in the font it is drawn in.
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include "platform/dialog/qt/dialog_font.h"
#include "platform/dialog/qt/text_fit.h"
#include "tests/dialog_qt/qt_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/rc_dialog.h"

namespace dlg::qt::test {
namespace {

QString ShownText(const QWidget& widget) {
    if (auto* button = qobject_cast<const QAbstractButton*>(&widget)) return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(&widget)) return group->title();
    if (auto* label = qobject_cast<const QLabel*>(&widget)) return label->text();
    return {};
}

class TemplateLayoutTest : public QtFixture, public ::testing::WithParamInterface<int> {};

TEST_P(TemplateLayoutTest, EveryControlShowsItsWholeText) {
    TemplatesScope templates(&Resources());
    Dialog dialog(GetParam());
    ASSERT_TRUE(dialog.Create());
    DialogView* view = FindView(dialog);
    ASSERT_NE(view, nullptr);
    QRect client = view->Window()->rect();
    for (const auto& control : dialog.Controls()) {
        const ControlTemplate& tmpl = control->Template();
        QWidget* widget = view->WidgetFor(tmpl.id);
        if (tmpl.id == IDC_STATIC) {
            // Statics share their id: find the one at this control's place.
            for (QWidget* child :
                 view->Window()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (child->geometry().topLeft() == view->Font().units.Rect(tmpl).topLeft() &&
                    ShownText(*child) == QString::fromStdString(tmpl.text)) {
                    widget = child;
                }
            }
        }
        ASSERT_NE(widget, nullptr) << "control " << tmpl.id << " at line " << tmpl.line;
        EXPECT_TRUE(client.contains(widget->geometry()))
            << "control " << tmpl.id << " \"" << tmpl.text << "\" outside the window";
        EXPECT_TRUE(TextFits(tmpl.kind, ShownText(*widget), widget->size(), widget->font(),
                             *widget->style()))
            << "template " << GetParam() << ", control " << tmpl.id << " \"" << tmpl.text
            << "\" is cut off in " << widget->width() << "x" << widget->height() << " pixels";
        // A drop-down's closed field is as high as Qt's own field; the rest of
        // the template's height is for the list.
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            EXPECT_EQ(combo->height(),
                      std::min(view->Font().units.Rect(tmpl).height(), combo->sizeHint().height()))
                << "template " << GetParam() << ", combo box " << tmpl.id;
        }
    }
    dialog.DestroyWindow();
}

std::vector<int> TemplateIds() {
    std::vector<int> ids;
    for (const auto& entry : Resources().dialogs) ids.push_back(entry.first);
    return ids;
}

INSTANTIATE_TEST_SUITE_P(Resources, TemplateLayoutTest, ::testing::ValuesIn(TemplateIds()),
                         test_support::CaseName());

// The fit check itself finds a cut-off text.
class TextFitTest : public QtFixture {};

TEST_F(TextFitTest, ATextWiderThanItsControlDoesNotFit) {
    QFont font = QApplication::font();
    const QStyle& style = *QApplication::style();
    QString text = "Use PLOGI instead of PDISC after LIP";
    int width = QFontMetrics(font).horizontalAdvance(text);
    EXPECT_TRUE(TextFits(ControlKind::kLabel, text, QSize(width + 1, 40), font, style));
    EXPECT_FALSE(TextFits(ControlKind::kLabel, text, QSize(width / 2, 12), font, style));
    // The check box's indicator takes room beside its text.
    EXPECT_FALSE(TextFits(ControlKind::kCheckBox, text, QSize(width + 1, 40), font, style));
    // A two-line label wraps.
    EXPECT_TRUE(TextFits(ControlKind::kLabel, text, QSize(width * 2 / 3, 40), font, style));
}

// Each template is drawn at the largest size its own texts fit at, whatever
// templates alike in all but a text or a place were shown before it.
TEST_F(TextFitTest, EachTemplateGetsTheSizeItsOwnTextsFitAt) {
    auto withLabel = [](const std::string& text, int width) {
        return test_support::DialogFromRc(
            "7 DIALOGEX 0, 0, 420, 40\nSTYLE WS_POPUP | WS_CAPTION\nFONT 8, \"MS Sans Serif\"\n"
            "BEGIN\n    LTEXT \"" +
            text + "\", -1, 4, 4, " + std::to_string(width) + ", 8\nEND\n");
    };
    const std::string wide(40, 'W');
    struct Case {
        const char* what;
        DialogTemplate tmpl;
        bool shrunk;
    };
    const std::vector<Case> cases = {
        {"short text", withLabel("Lun", 60), false},
        {"text too wide", withLabel(wide, 60), true},
        {"short text again", withLabel("Lun", 60), false},
        {"wide text in a wide place", withLabel(wide, 400), false},
        {"text too wide again", withLabel(wide, 60), true},
    };
    const double nominal = MapTemplateFont("MS Sans Serif", 8).pointSizeF();
    for (const Case& c : cases) {
        const double size = ChooseDialogFont(c.tmpl, *QApplication::style()).font.pointSizeF();
        if (c.shrunk) {
            EXPECT_LT(size, nominal) << c.what;
        } else {
            EXPECT_EQ(size, nominal) << c.what;
        }
    }
}

}  // namespace
}  // namespace dlg::qt::test
