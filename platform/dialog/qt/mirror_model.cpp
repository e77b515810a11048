#include "platform/dialog/qt/mirror_model.h"

#include <algorithm>
#include <utility>

namespace dlg::qt {

MirrorModel::MirrorModel(Source source, QObject* parent)
    : QAbstractTableModel(parent), source_(std::move(source)) {
    rows_ = source_.rows();
    columns_ = std::max(1, source_.columns());
}

// A change the mirror cannot place (the control changed more than it told)
// reads everything anew.
void MirrorModel::Inserted(int row) {
    if (!attached_) return;
    if (row < 0 || row > rows_) return Reset();
    // Until Qt has heard of the new row, the rows from it on are one further
    // down in the control.
    told_ = {.from = row, .by = 1};
    beginInsertRows({}, row, row);
    told_ = {};
    ++rows_;
    endInsertRows();
}

void MirrorModel::Removed(int row) {
    if (!attached_) return;
    if (row < 0 || row >= rows_) return Reset();
    // Until Qt has let the row go, it is gone from the control and the rows
    // after it are one further up there.
    told_ = {.from = row, .by = -1};
    beginRemoveRows({}, row, row);
    told_ = {};
    --rows_;
    endRemoveRows();
}

void MirrorModel::Changed(int row) {
    if (!attached_ || row < 0 || row >= rows_) return;
    emit dataChanged(index(row, 0), index(row, columns_ - 1));
}

void MirrorModel::Appended(int first) {
    if (!attached_) return;
    const int last = source_.rows() - 1;
    if (first != rows_ || last < first) return Reset();
    beginInsertRows({}, first, last);
    rows_ = last + 1;
    endInsertRows();
}

void MirrorModel::Reset() {
    beginResetModel();
    rows_ = attached_ ? source_.rows() : 0;
    columns_ = attached_ ? std::max(1, source_.columns()) : 1;
    endResetModel();
}

void MirrorModel::Detach() {
    if (!attached_) return;
    attached_ = false;
    Reset();
}

int MirrorModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int MirrorModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

int MirrorModel::ControlRow(const QModelIndex& index) const {
    if (!attached_ || !index.isValid() || index.row() >= rows_ || index.column() >= columns_)
        return -1;
    int row = index.row();
    if (told_.by > 0 && row >= told_.from) row += told_.by;
    if (told_.by < 0 && row == told_.from) return -1;
    if (told_.by < 0 && row > told_.from) row += told_.by;
    return row < source_.rows() ? row : -1;
}

QVariant MirrorModel::data(const QModelIndex& index, int role) const {
    const int row = ControlRow(index);
    if (row < 0) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return source_.text(row, index.column());
        case Qt::TextAlignmentRole:
            if (source_.alignment) return static_cast<int>(source_.alignment(index.column()));
            return {};
        default:
            return {};
    }
}

QVariant MirrorModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || !attached_ || !source_.heading || section < 0 ||
        section >= columns_) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (role) {
        case Qt::DisplayRole:
            return section < source_.columns() ? source_.heading(section) : QString();
        case Qt::TextAlignmentRole:
            if (source_.alignment) return static_cast<int>(source_.alignment(section));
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
