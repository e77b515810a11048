#include "platform/dialog/qt/mirror_model.h"

#include <algorithm>

namespace dlg::qt {

MirrorModel::MirrorModel(Source source, QObject* parent)
    : QAbstractTableModel(parent), source_(std::move(source)) {
    rows_ = source_.rows();
    columns_ = std::max(1, source_.columns());
}

void MirrorModel::Inserted(int row) {
    if (!attached_ || row < 0 || row > rows_) return Reset();
    beginInsertRows({}, row, row);
    ++rows_;
    endInsertRows();
}

void MirrorModel::Removed(int row) {
    if (!attached_ || row < 0 || row >= rows_) return Reset();
    beginRemoveRows({}, row, row);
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

bool MirrorModel::Readable(const QModelIndex& index) const {
    // Between the control's change and its notice, a row past the control's
    // end may still be asked for.
    return attached_ && index.isValid() && index.row() < rows_ && index.row() < source_.rows() &&
           index.column() < columns_;
}

QVariant MirrorModel::data(const QModelIndex& index, int role) const {
    if (!Readable(index)) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return source_.text(index.row(), index.column());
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
