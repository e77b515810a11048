// Item views whose mouse and keyboard input goes to the model as user
// actions instead of changing the view: the model's changes alone move the
// selection shown.
#pragma once

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <functional>

#include "platform/dialog/dialog_constants.h"

namespace dlg::qt {

// The Windows virtual key of a Qt key a list handles; 0 for the others
// (Tab, Return, Escape ... go on to the dialog).
int ListVirtualKey(const QKeyEvent& event);

template <class View>
class RoutedItemView : public View {
  public:
    explicit RoutedItemView(QWidget* parent) : View(parent) {
        this->setEditTriggers(QAbstractItemView::NoEditTriggers);
        this->setSelectionMode(QAbstractItemView::SingleSelection);
        this->setDragEnabled(false);
    }

    std::function<void(int row)> onPress;        // -1: below the rows
    std::function<void(int row)> onDoubleClick;  // a row
    std::function<void(int key)> onKey;          // a virtual key

    void Unroute() {
        onPress = nullptr;
        onDoubleClick = nullptr;
        onKey = nullptr;
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return event->ignore();
        event->accept();
        if (onPress) onPress(this->indexAt(event->position().toPoint()).row());
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return event->ignore();
        event->accept();
        int row = this->indexAt(event->position().toPoint()).row();
        if (row >= 0 && onDoubleClick) onDoubleClick(row);
    }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void keyPressEvent(QKeyEvent* event) override {
        int key = ListVirtualKey(*event);
        if (key == 0 || !onKey) return event->ignore();
        event->accept();
        onKey(key);
    }
};

}  // namespace dlg::qt
