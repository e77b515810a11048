// The mirror model under Qt's own model checker: each change the control
// tells keeps the rows Qt sees equal to the control's.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <string>
#include <vector>

#include "platform/dialog/qt/mirror_model.h"

namespace dlg::qt::test {
namespace {

class MirrorModelTest : public ::testing::Test {
  protected:
    MirrorModelTest()
        : model_({.rows = [this] { return static_cast<int>(texts_.size()); },
                  .columns = [] { return 2; },
                  .text = [this](int row, int column) { return Cell(row, column); },
                  .heading = [](int column) { return QString("column %1").arg(column); },
                  .alignment = nullptr},
                 nullptr),
          tester_(&model_, QAbstractItemModelTester::FailureReportingMode::Fatal) {}

    QString Cell(int row, int column) const {
        return QString::fromStdString(texts_[row]) + (column == 0 ? "" : " detail");
    }
    // What Qt sees: every row's first column.
    std::vector<std::string> Shown() const {
        std::vector<std::string> rows;
        for (int row = 0; row < model_.rowCount(); ++row)
            rows.push_back(model_.index(row, 0).data().toString().toStdString());
        return rows;
    }

    std::vector<std::string> texts_{"a", "c"};
    MirrorModel model_;
    QAbstractItemModelTester tester_;
};

TEST_F(MirrorModelTest, EachToldChangeKeepsTheRowsEqualToTheControls) {
    EXPECT_EQ(Shown(), texts_);
    EXPECT_EQ(model_.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "column 1");
    EXPECT_EQ(model_.index(1, 1).data().toString(), "c detail");

    texts_.insert(texts_.begin() + 1, "b");
    model_.Inserted(1);
    EXPECT_EQ(Shown(), texts_);

    texts_.erase(texts_.begin());
    model_.Removed(0);
    EXPECT_EQ(Shown(), texts_);

    texts_[0] = "B";
    model_.Changed(0);
    EXPECT_EQ(Shown(), texts_);

    texts_.insert(texts_.end(), {"d", "e", "f"});
    model_.Appended(2);
    EXPECT_EQ(Shown(), texts_);

    texts_ = {"x"};
    model_.Reset();
    EXPECT_EQ(Shown(), texts_);
}

TEST_F(MirrorModelTest, AChangeItCannotPlaceReadsEverythingAnew) {
    // Two rows came but the notice names a first row past the known end.
    texts_.insert(texts_.end(), {"d", "e"});
    model_.Appended(3);
    EXPECT_EQ(Shown(), texts_);

    texts_.clear();
    model_.Removed(7);
    EXPECT_EQ(Shown(), texts_);
}

TEST_F(MirrorModelTest, ADetachedModelShowsNothingAndReadsNothing) {
    model_.Detach();
    texts_.clear();  // the control is gone
    EXPECT_EQ(model_.rowCount(), 0);
    EXPECT_FALSE(model_.index(0, 0).data().isValid());
    model_.Inserted(0);
    model_.Appended(0);
    model_.Reset();
    EXPECT_EQ(model_.rowCount(), 0);
    EXPECT_NE(model_.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "column 0");
}

}  // namespace
}  // namespace dlg::qt::test
