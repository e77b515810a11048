// Message boxes and file dialogs shown for real, answered as a person would.
#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>

#include "platform/dialog/dialog_constants.h"
#include "platform/dialog/qt/standard_dialogs.h"
#include "tests/dialog_qt/qt_fixture.h"
#include "tests/support/temp_dir.h"

namespace dlg::qt::test {
namespace {

using ::testing::ElementsAre;

// Answers blocking dialogs from inside their own event loop: a test queues a zero-delay timer and
// then makes the blocking call, and the timer's callback finds the open window by its widget type
// and drives it. The lookup gives the first visible top-level widget of that type, or null if
// there is none. The filter test opens no window and checks only the text conversion.
template <class W>
W* OpenWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<W*>(widget); found != nullptr && found->isVisible())
            return found;
    }
    return nullptr;
}

TEST(NameFiltersTest, WindowsFiltersBecomeQtFilters) {
    FileDialogRequest request;
    // Labels and patterns alternate between bars, and a double bar ends the list. Semicolons
    // become spaces, and the patterns are added even to a label that already shows them, hence
    // "(*.*) (*.*)".
    request.filterText = "Firmware|*.awc;*.prg;*.dwc|All Files (*.*)|*.*||";
    EXPECT_THAT(NameFilters(request),
                ElementsAre("Firmware (*.awc *.prg *.dwc)", "All Files (*.*) (*.*)"));
}

class StandardDialogsTest : public QtFixture {};

TEST_F(StandardDialogsTest, AMessageBoxShowsTheRequestAndAnswersTheButtonChosen) {
    QString text, title;
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        QMessageBox* box = OpenWindow<QMessageBox>();
        if (box == nullptr) return;
        text = box->text();
        title = box->windowTitle();
        for (QAbstractButton* button : box->buttons()) buttons << button->text();
        box->button(QMessageBox::No)->click();
    });
    int answer = MessageBox("Done with Debug Messages?", "Pelmar Configuration Utility",
                            MB_YESNO | MB_ICONWARNING | MB_TOPMOST);
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(text, "Done with Debug Messages?");
    EXPECT_EQ(title, "Pelmar Configuration Utility");
    EXPECT_EQ(buttons.size(), 2);
}

TEST_F(StandardDialogsTest, EscapeDoesNotAnswerAYesNoBox) {
    bool stillOpen = false;
    QTimer::singleShot(0, [&] {
        QMessageBox* box = OpenWindow<QMessageBox>();
        if (box == nullptr) return;
        QTest::keyClick(box, Qt::Key_Escape);
        // Read before Yes is clicked, since that click closes the box; the IDYES answer alone
        // would not show that Escape was ignored.
        stillOpen = box->isVisible();
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(MessageBox("Remove?", "Title", MB_YESNO), IDYES);
    EXPECT_TRUE(stillOpen);
}

TEST_F(StandardDialogsTest, ASavedNameWithoutExtensionGetsTheDefaultOne) {
    const test_support::TempDir folder("qt-files");
    const std::filesystem::path dir = folder.Path();
    QTimer::singleShot(0, [&] {
        QFileDialog* files = OpenWindow<QFileDialog>();
        if (files == nullptr) return;
        files->selectFile(QString::fromStdString((dir / "dump").string()));
        // QFileDialog::accept is a protected slot, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(files, "accept");
    });
    FileDialog save(false, "bin", "", OFN_OVERWRITEPROMPT, "Memory Image|*.bin||");
    ASSERT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(save.GetPathName(), (dir / "dump.bin").string());
}

}  // namespace
}  // namespace dlg::qt::test
