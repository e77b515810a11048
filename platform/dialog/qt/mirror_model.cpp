/*
 * A table model that holds no text, just row and column counts; cell contents are fetched from the
 * control through the source's functions when a view asks. The control changes first and reports
 * afterwards, so for a moment its row numbers differ from those Qt knows, and m_Told records that
 * shift for ControlRow. Once detached, the mirror is empty and calls none of the source's
 * functions.
 */
#include "platform/dialog/qt/mirror_model.h"

#include <algorithm>
#include <utility>

namespace dlg::qt {

MirrorModel::MirrorModel(Source source, QObject* parent)
    : QAbstractTableModel(parent), m_Source(std::move(source)) {
    m_Rows = m_Source.rows();
    // At least one column is kept, so that column 0 exists for the index and range calls even if
    // the control has none.
    m_Columns = std::max(1, m_Source.columns());
}

// A change the mirror cannot place (the control changed more than it told)
// reads everything anew.
void MirrorModel::Inserted(int row) {
    if (!m_Attached) return;
    // A row equal to m_Rows is valid and means an insertion at the end.
    if (row < 0 || row > m_Rows) return Reset();
    // Until Qt has heard of the new row, the rows from it on are one further
    // down in the control.
    m_Told = {.from = row, .by = 1};
    // Views may read cells while this call notifies them, which is why the shift is set around it
    // and cleared before the count changes.
    beginInsertRows({}, row, row);
    m_Told = {};
    ++m_Rows;
    endInsertRows();
}

void MirrorModel::Removed(int row) {
    if (!m_Attached) return;
    if (row < 0 || row >= m_Rows) return Reset();
    // Until Qt has let the row go, it is gone from the control and the rows
    // after it are one further up there.
    m_Told = {.from = row, .by = -1};
    beginRemoveRows({}, row, row);
    m_Told = {};
    --m_Rows;
    endRemoveRows();
}

void MirrorModel::Changed(int row) {
    // A bad row is dropped without a reset, since no count depends on it.
    if (!m_Attached || row < 0 || row >= m_Rows) return;
    emit dataChanged(index(row, 0), index(row, m_Columns - 1));
}

void MirrorModel::Appended(int first) {
    if (!m_Attached) return;
    const int last = m_Source.rows() - 1;
    // With 100 rows known and 5 appended, first is 100 and last 104. Any other first means a
    // change was missed. Rows added at the end move no others, so no shift is recorded.
    if (first != m_Rows || last < first) return Reset();
    beginInsertRows({}, first, last);
    m_Rows = last + 1;
    endInsertRows();
}

void MirrorModel::Reset() {
    beginResetModel();
    m_Rows = m_Attached ? m_Source.rows() : 0;
    m_Columns = m_Attached ? std::max(1, m_Source.columns()) : 1;
    endResetModel();
}

void MirrorModel::Detach() {
    if (!m_Attached) return;
    // Cleared before the reset, which then sets zero rows without asking the source.
    m_Attached = false;
    Reset();
}

int MirrorModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells in a table have no children.
    return parent.isValid() ? 0 : m_Rows;
}

int MirrorModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_Columns;
}

int MirrorModel::ControlRow(const QModelIndex& index) const {
    if (!m_Attached || !index.isValid() || index.row() >= m_Rows || index.column() >= m_Columns)
        return -1;
    int row = index.row();
    // After an insertion at 2, the mirror's row 2 is read from the control's row 3. After a
    // removal at 2, row 2 has nothing left to read and row 3 is read from row 2.
    if (m_Told.by > 0 && row >= m_Told.from) row += m_Told.by;
    if (m_Told.by < 0 && row == m_Told.from) return -1;
    if (m_Told.by < 0 && row > m_Told.from) row += m_Told.by;
    // The control may have shrunk further than it has reported so far.
    return row < m_Source.rows() ? row : -1;
}

QVariant MirrorModel::data(const QModelIndex& index, int role) const {
    const int row = ControlRow(index);
    if (row < 0) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return m_Source.text(row, index.column());
        case Qt::TextAlignmentRole:
            // The alignment function is optional (list boxes give none), and calling an empty
            // std::function throws.
            if (m_Source.alignment) return static_cast<int>(m_Source.alignment(index.column()));
            return {};
        default:
            return {};
    }
}

QVariant MirrorModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || !m_Attached || !m_Source.heading || section < 0 ||
        section >= m_Columns) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (role) {
        case Qt::DisplayRole:
            // The mirror's single column may have no counterpart in the control; its heading is
            // then empty.
            return section < m_Source.columns() ? m_Source.heading(section) : QString();
        case Qt::TextAlignmentRole:
            if (m_Source.alignment) return static_cast<int>(m_Source.alignment(section));
            return {};
        default:
            return {};
    }
}

Qt::ItemFlags MirrorModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace dlg::qt
