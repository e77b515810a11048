// What a Qt list shows, read through its item model: the tests look at rows
// as a person sees them, whatever kind of view draws them.
#pragma once

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QRect>
#include <QString>

namespace test_support {

inline int RowCount(const QAbstractItemView& view) {
    return view.model()->rowCount();
}

inline QString RowText(const QAbstractItemView& view, int row, int column = 0) {
    return view.model()->index(row, column).data().toString();
}

inline QString Heading(const QAbstractItemView& view, int column) {
    return view.model()->headerData(column, Qt::Horizontal).toString();
}

// Where the row is drawn, in the view's viewport.
inline QRect RowRect(const QAbstractItemView& view, int row) {
    return view.visualRect(view.model()->index(row, 0));
}

inline bool RowSelected(const QAbstractItemView& view, int row) {
    return view.selectionModel()->isRowSelected(row, {});
}

inline int SelectedRowCount(const QAbstractItemView& view) {
    return static_cast<int>(view.selectionModel()->selectedRows().size());
}

}  // namespace test_support
