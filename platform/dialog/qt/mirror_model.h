// A Qt item model that reads a control's items where the control keeps them:
// the view is told of each change as it happens, and texts are read only
// when a row is drawn, so a list of thousands of rows costs no copy.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <functional>

namespace dlg::qt {

class MirrorModel : public QAbstractTableModel {
  public:
    struct Source {
        std::function<int()> rows;     // the control's rows now
        std::function<int()> columns;  // at least 1
        std::function<QString(int row, int column)> text;
        // Optional: a column's heading and how its texts are aligned.
        std::function<QString(int column)> heading;
        std::function<Qt::Alignment(int column)> alignment;
    };

    MirrorModel(Source source, QObject* parent);

    // The control's changes, told after the control made them.
    void Inserted(int row);
    void Removed(int row);
    void Changed(int row);
    void Appended(int first);  // rows from first to the control's end
    void Reset();              // rows and columns anew

    // The control is going: the model shows nothing from now on and never
    // reads the control again.
    void Detach();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    // The control's row that a row Qt knows of stands at now; -1: none.
    int ControlRow(const QModelIndex& index) const;

    // A change the control made and Qt is being told of: rows from `from` on
    // stand `by` rows further in the control than where Qt knows them.
    struct Told {
        int from = 0;
        int by = 0;
    };

    Source m_Source;
    Told m_Told;
    bool m_Attached = true;
    int m_Rows = 0;
    int m_Columns = 1;
};

}  // namespace dlg::qt
