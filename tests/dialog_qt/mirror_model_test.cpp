// The mirror model under Qt's own model checker: each change the control
// tells keeps the rows Qt sees equal to the control's.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <string>
#include <vector>

#include "platform/dialog/qt/mirror_model.h"

namespace dlg::qt::test {
namespace {

// A vector of strings stands in for the control, and the model reads it through callbacks, so each
// test edits the vector first and then tells the model what changed. Shown() reads the rows back
// through the model's own index and data calls, and comparing that with the vector shows whether
// the mirror followed. Meanwhile the tester listens to the model's signals and aborts on a notice
// that breaks Qt's rules.
class MirrorModelTest : public ::testing::Test {
  protected:
    MirrorModelTest()
        : m_Model({.rows = [this] { return static_cast<int>(m_Texts.size()); },
                   .columns = [] { return 2; },
                   .text = [this](int row, int column) { return Cell(row, column); },
                   .heading = [](int column) { return QString("column %1").arg(column); },
                   .alignment = nullptr},
                  nullptr),
          m_Tester(&m_Model, QAbstractItemModelTester::FailureReportingMode::Fatal) {}

    QString Cell(int row, int column) const {
        return QString::fromStdString(m_Texts[row]) + (column == 0 ? "" : " detail");
    }
    // What Qt sees: every row's first column.
    std::vector<std::string> Shown() const {
        std::vector<std::string> rows;
        for (int row = 0; row < m_Model.rowCount(); ++row)
            rows.push_back(m_Model.index(row, 0).data().toString().toStdString());
        return rows;
    }

    // Declared first because members are built in this order: the rows exist before the model can
    // ask for them, and the tester, which holds the model's address, goes away before the model
    // does.
    std::vector<std::string> m_Texts{"a", "c"};
    MirrorModel m_Model;
    QAbstractItemModelTester m_Tester;
};

TEST_F(MirrorModelTest, EachToldChangeKeepsTheRowsEqualToTheControls) {
    EXPECT_EQ(Shown(), m_Texts);
    EXPECT_EQ(m_Model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "column 1");
    EXPECT_EQ(m_Model.index(1, 1).data().toString(), "c detail");

    m_Texts.insert(m_Texts.begin() + 1, "b");
    m_Model.Inserted(1);
    EXPECT_EQ(Shown(), m_Texts);

    m_Texts.erase(m_Texts.begin());
    m_Model.Removed(0);
    EXPECT_EQ(Shown(), m_Texts);

    m_Texts[0] = "B";
    m_Model.Changed(0);
    EXPECT_EQ(Shown(), m_Texts);

    // The rows are now "B" and "c", so the first new row is 2, the count before the append.
    m_Texts.insert(m_Texts.end(), {"d", "e", "f"});
    m_Model.Appended(2);
    EXPECT_EQ(Shown(), m_Texts);

    m_Texts = {"x"};
    m_Model.Reset();
    EXPECT_EQ(Shown(), m_Texts);
}

TEST_F(MirrorModelTest, AChangeItCannotPlaceReadsEverythingAnew) {
    // Two rows came but the notice names a first row past the known end.
    m_Texts.insert(m_Texts.end(), {"d", "e"});
    // The model knows two rows, so an append should start at 2; 3 leaves a gap.
    m_Model.Appended(3);
    EXPECT_EQ(Shown(), m_Texts);

    m_Texts.clear();
    m_Model.Removed(7);
    EXPECT_EQ(Shown(), m_Texts);
}

TEST_F(MirrorModelTest, ADetachedModelShowsNothingAndReadsNothing) {
    m_Model.Detach();
    m_Texts.clear();  // the control is gone
    EXPECT_EQ(m_Model.rowCount(), 0);
    EXPECT_FALSE(m_Model.index(0, 0).data().isValid());
    m_Model.Inserted(0);
    m_Model.Appended(0);
    m_Model.Reset();
    EXPECT_EQ(m_Model.rowCount(), 0);
    // The heading callback needs no rows and would still answer "column 0", so this shows that a
    // detached model no longer asks.
    EXPECT_NE(m_Model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "column 0");
}

}  // namespace
}  // namespace dlg::qt::test
