#include "platform/dialog/qt/dialog_view.h"

#include <QApplication>
#include <QFocusEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "platform/dialog/control_labels.h"
#include "platform/dialog/qt/dialog_window.h"
#include "platform/dialog/qt/system_menu_view.h"
#include "platform/dialog/qt/window_placement.h"
#include "platform/dialog/user.h"

namespace dlg::qt {

namespace {

std::map<const Dialog*, DialogView*>& Views() {
    static std::map<const Dialog*, DialogView*> views;
    return views;
}

// Focus the user gave a control; the view's own focus changes and window
// activation are not the user's.
bool UserFocusReason(Qt::FocusReason reason) {
    return reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason ||
           reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

Qt::FocusPolicy FocusPolicyOf(const Control& control) {
    if (!control.TakesFocus()) return Qt::NoFocus;
    return (control.GetStyle() & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
}

}  // namespace

DialogView* FindView(const Dialog& dialog) {
    auto it = Views().find(&dialog);
    return it == Views().end() ? nullptr : it->second;
}

DialogView::DialogView(Dialog& dialog, QWidget* parent, IconSource icons)
    : dialog_(dialog),
      icons_(std::move(icons)),
      font_(ChooseDialogFont(dialog.Template(), *QApplication::style())) {
    const DialogTemplate& tmpl = dialog.Template();
    window_ = new DialogWindow(*this, parent, tmpl.style, dialog.IsModal());
    window_->setFont(font_.font);
    window_->setFixedSize(font_.units.Size(tmpl.cx, tmpl.cy));
    Build();
    Views()[&dialog_] = this;
    dialog_.AddObserver(this);
}

DialogView::~DialogView() {
    *alive_ = false;
    auto it = Views().find(&dialog_);
    if (it != Views().end() && it->second == this) Views().erase(it);
    if (!detached_) dialog_.RemoveObserver(this);
    for (auto& binding : bindings_) binding->Unbind();
    if (window_) {
        window_->Orphan();
        window_->hide();
        // A window whose own event is still being handled goes later.
        if (acting_ > 0) {
            window_->deleteLater();
        } else {
            delete window_;
        }
    }
}

QWidget* DialogView::Window() const {
    return window_;
}

QWidget* DialogView::WidgetFor(int id) const {
    for (const auto& binding : bindings_) {
        if (binding->Id() == id) return binding->Widget();
    }
    return nullptr;
}

void DialogView::Build() {
    for (const auto& control : dialog_.Controls()) {
        auto binding = MakeBinding(*this, *control, window_);
        QWidget* widget = binding->Widget();
        widget->setFocusPolicy(FocusPolicyOf(*control));
        widget->installEventFilter(this);
        binding->Place(font_.units.Rect(control->Template()));
        byControl_[control.get()] = binding.get();
        byWidget_[widget] = binding.get();
        bindings_.push_back(std::move(binding));
    }
    // A label's mnemonic moves the focus to the next control that takes it.
    for (size_t i = 0; i < bindings_.size(); ++i) {
        const Control& control = bindings_[i]->Model();
        if (control.Kind() != ControlKind::kLabel ||
            control.GetWindowText().find('&') == std::string::npos) {
            continue;
        }
        for (size_t j = i + 1; j < bindings_.size(); ++j) {
            if (bindings_[j]->Model().TakesFocus()) {
                bindings_[i]->SetBuddy(bindings_[j]->Widget());
                break;
            }
        }
    }
    GiveLabelsRoom();
    NameValueControls();
    window_->setWindowTitle(QString::fromStdString(dialog_.GetWindowText()));
    SyncWindowIcon();
    SyncAll();
}

void DialogView::GiveLabelsRoom() {
    const QRect client = window_->rect();
    for (auto& label : bindings_) {
        if (label->Model().Kind() != ControlKind::kLabel) continue;
        const QRect place = font_.units.Rect(label->Model().Template());
        int bottom = client.bottom();
        for (const auto& other : bindings_) {
            const QRect below = font_.units.Rect(other->Model().Template());
            if (other == label || other->Model().Kind() == ControlKind::kGroupBox ||
                below.top() <= place.top() || below.right() < place.left() ||
                below.left() > place.right()) {
                continue;
            }
            bottom = std::min(bottom, below.top() - 1);
        }
        if (bottom > place.bottom())
            label->SetRoom(QRect(place.topLeft(), QPoint(place.right(), bottom)));
    }
}

void DialogView::NameValueControls() {
    const DialogTemplate& tmpl = dialog_.Template();
    if (tmpl.controls.size() != bindings_.size()) return;
    for (size_t i = 0; i < bindings_.size(); ++i) {
        if (!IsValueControl(tmpl.controls[i].kind)) continue;
        QWidget* widget = bindings_[i]->Widget();
        const int label = LabelOf(tmpl, i);
        if (label >= 0) {
            bindings_[label]->AddNamed(widget);
        } else {
            // Nothing beside it: the window's caption says what it holds.
            widget->setAccessibleName(QString::fromStdString(tmpl.caption));
        }
    }
}

ControlBinding* DialogView::BindingOf(const Control* control) const {
    auto it = byControl_.find(control);
    return it == byControl_.end() ? nullptr : it->second;
}

void DialogView::SyncShown() {
    if (!window_) return;
    bool shown =
        !detached_ && dialog_.IsWindowVisible() && !(dialog_.IsModal() && dialog_.IsEnded());
    if (shown == window_->isVisible()) return;
    ++syncing_;
    if (shown) {
        if (!placed_) PlaceOnScreen();
        window_->show();
        window_->raise();
        window_->activateWindow();
    } else {
        window_->hide();
    }
    --syncing_;
    if (shown) SyncFocus();
}

void DialogView::PlaceOnScreen() {
    placed_ = true;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (window_->parentWidget() != nullptr || screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    if (owner_ != nullptr && owner_->isVisible()) {
        QRect over(QPoint(), window_->size());
        over.moveCenter(owner_->frameGeometry().center());
        over.moveLeft(std::clamp(over.left(), area.left(),
                                 std::max(area.left(), area.right() + 1 - over.width())));
        over.moveTop(std::clamp(over.top(), area.top(),
                                std::max(area.top(), area.bottom() + 1 - over.height())));
        window_->move(over.topLeft());
        window_->winId();
        if (window_->windowHandle() != nullptr)
            window_->windowHandle()->setTransientParent(owner_->windowHandle());
        return;
    }
    const DialogTemplate& tmpl = dialog_.Template();
    QRect wanted(QPoint(), window_->size());
    if (dialog_.IsModal()) {
        wanted.moveCenter(area.center());
    } else {
        wanted.moveTopLeft(area.topLeft() + QPoint(font_.units.X(tmpl.x), font_.units.Y(tmpl.y)));
    }
    std::vector<QRect> shown;
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other != window_ && other->isVisible() && dynamic_cast<DialogWindow*>(other) != nullptr)
            shown.push_back(other->frameGeometry());
    }
    window_->move(PlaceUncovering(wanted, shown, area).topLeft());
}

void DialogView::SyncWindowIcon() {
    int id = dialog_.GetIcon(true);
    if (id == 0) id = dialog_.GetIcon(false);
    if (id != 0) window_->setWindowIcon(Icon(id));
}

void DialogView::SyncFocus() {
    ControlBinding* binding = BindingOf(dialog_.GetFocus());
    if (binding == nullptr || binding->Widget()->hasFocus()) return;
    ++syncing_;
    binding->Widget()->setFocus(Qt::OtherFocusReason);
    --syncing_;
}

void DialogView::SyncAll() {
    ++syncing_;
    for (auto& binding : bindings_) binding->Sync();
    --syncing_;
    SyncFocus();
}

void DialogView::Act(const std::function<bool(Dialog&)>& action) {
    if (detached_ || syncing_ > 0) return;
    auto alive = alive_;
    ++acting_;
    action(dialog_);
    if (!*alive) return;  // the window went away with its dialog
    --acting_;
    if (!detached_) SyncAll();
}

void DialogView::ShowSystemMenu(const QPoint& globalPos) {
    if (detached_ || !window_) return;
    SystemMenu* menu = dialog_.GetSystemMenu();
    if (menu == nullptr) return;
    auto alive = alive_;
    int command = PopupSystemMenu(*menu, window_, globalPos);
    if (!*alive || command == 0) return;
    bool done = false;
    Act([&](Dialog& dialog) { return done = User::SystemMenu(dialog, command); });
    // Moving the window is the window manager's business.
    if (*alive && done && command == SC_MOVE && window_ && window_->windowHandle()) {
        window_->windowHandle()->startSystemMove();
    }
}

void DialogView::OnControlChanged(Control& control, Change what, int index) {
    ControlBinding* binding = detached_ ? nullptr : BindingOf(&control);
    if (binding == nullptr) return;
    ++syncing_;
    binding->Update(what, index);
    --syncing_;
}

void DialogView::OnDialogChanged(Dialog& /*dialog*/, Change what) {
    if (detached_) return;
    switch (what) {
        case Change::kCaption:
            window_->setWindowTitle(QString::fromStdString(dialog_.GetWindowText()));
            break;
        case Change::kFocus:
            SyncFocus();
            break;
        case Change::kWindowIcon:
            SyncWindowIcon();
            break;
        case Change::kShown:
            SyncShown();
            break;
        case Change::kEnded:
            SyncShown();
            if (ended_) ended_();
            break;
        case Change::kDestroyed:
            Detach();
            if (ended_) ended_();
            break;
        default:
            break;
    }
}

void DialogView::Detach() {
    detached_ = true;
    dialog_.RemoveObserver(this);
    for (auto& binding : bindings_) binding->Unbind();
    if (window_) window_->hide();
}

bool DialogView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && syncing_ == 0 && !detached_) {
        auto* focus = static_cast<QFocusEvent*>(event);
        auto it = byWidget_.find(watched);
        if (it != byWidget_.end() && UserFocusReason(focus->reason())) {
            int id = it->second->Id();
            Act([id](Dialog& dialog) { return User::Focus(dialog, id); });
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace dlg::qt
