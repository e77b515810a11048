/*
 * Keeps a Qt window equal to a dialog model and passes the user's input back to that model. The
 * constructor builds a binding for each control before it starts observing; the window appears
 * only once SyncShown finds the model visible. Input runs through Act, which performs an action on
 * the model and then syncs the widgets, while the model's own changes arrive through
 * OnControlChanged and OnDialogChanged. m_Syncing is raised around the view's own widget changes
 * so that they are not taken for input, and m_Alive tells code that has called out whether the
 * view still exists.
 */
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

// WS_TABSTOP decides whether Tab reaches a control; without it one that takes focus gets it by a
// click only.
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
    : m_Dialog(dialog),
      m_Icons(std::move(icons)),
      m_Font(ChooseDialogFont(dialog.Template(), *QApplication::style())) {
    const DialogTemplate& tmpl = dialog.Template();
    m_Window = new DialogWindow(*this, parent, tmpl.style, dialog.IsModal());
    m_Window->setFont(m_Font.font);
    m_Window->setFixedSize(m_Font.units.Size(tmpl.cx, tmpl.cy));
    Build();
    Views()[&m_Dialog] = this;
    // Observing starts last, when the window and the bindings that the notifications work on
    // exist.
    m_Dialog.AddObserver(this);
}

DialogView::~DialogView() {
    *m_Alive = false;
    // The entry may belong to a later view of the same dialog, so it is erased only if it still
    // points here.
    auto it = Views().find(&m_Dialog);
    if (it != Views().end() && it->second == this) Views().erase(it);
    // Detach has already removed the observer, and after kDestroyed the dialog must not be called
    // again.
    if (!m_Detached) m_Dialog.RemoveObserver(this);
    for (auto& binding : m_Bindings) binding->Unbind();
    if (m_Window) {
        // With deleteLater the window outlives the view for a while; without its pointer back it
        // can't call into a destroyed one.
        m_Window->Orphan();
        m_Window->hide();
        // A window whose own event is still being handled goes later.
        if (m_Acting > 0) {
            m_Window->deleteLater();
        } else {
            delete m_Window;
        }
    }
}

QWidget* DialogView::Window() const {
    return m_Window;
}

QWidget* DialogView::WidgetFor(int id) const {
    for (const auto& binding : m_Bindings) {
        if (binding->Id() == id) return binding->Widget();
    }
    return nullptr;
}

// Bindings are made in the order of the model's controls, which the label search below and
// NameValueControls rely on. m_Bindings owns them; the two maps hold plain pointers, which stay
// valid when the unique_ptr is moved into the vector.
void DialogView::Build() {
    for (const auto& control : m_Dialog.Controls()) {
        auto binding = MakeBinding(*this, *control, m_Window);
        QWidget* widget = binding->Widget();
        widget->setFocusPolicy(FocusPolicyOf(*control));
        widget->installEventFilter(this);
        binding->Place(m_Font.units.Rect(control->Template()));
        m_ByControl[control.get()] = binding.get();
        m_ByWidget[widget] = binding.get();
        m_Bindings.push_back(std::move(binding));
    }
    // A label's mnemonic moves the focus to the next control that takes it.
    for (size_t i = 0; i < m_Bindings.size(); ++i) {
        const Control& control = m_Bindings[i]->Model();
        if (control.Kind() != ControlKind::kLabel ||
            control.GetWindowText().find('&') == std::string::npos) {
            continue;
        }
        // Only controls after the label are tried: if control 4 takes no focus and control 5 does,
        // label 3 gets control 5.
        for (size_t j = i + 1; j < m_Bindings.size(); ++j) {
            if (m_Bindings[j]->Model().TakesFocus()) {
                m_Bindings[i]->SetBuddy(m_Bindings[j]->Widget());
                break;
            }
        }
    }
    GiveLabelsRoom();
    NameValueControls();
    m_Window->setWindowTitle(QString::fromStdString(m_Dialog.GetWindowText()));
    SyncWindowIcon();
    SyncAll();
}

// The room ends one pixel above the nearest control that starts lower and shares some of the
// label's columns, or at the window's bottom. A label from y 10 to 22 with such a control at y 40
// gets the room from 10 to 39. Group boxes don't count, and a label with nothing to gain is left
// alone.
void DialogView::GiveLabelsRoom() {
    const QRect client = m_Window->rect();
    for (auto& label : m_Bindings) {
        if (label->Model().Kind() != ControlKind::kLabel) continue;
        const QRect place = m_Font.units.Rect(label->Model().Template());
        int bottom = client.bottom();
        for (const auto& other : m_Bindings) {
            const QRect below = m_Font.units.Rect(other->Model().Template());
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
    const DialogTemplate& tmpl = m_Dialog.Template();
    // LabelOf returns an index into the template's controls that is used on m_Bindings below, so
    // the two lists must match in length.
    if (tmpl.controls.size() != m_Bindings.size()) return;
    for (size_t i = 0; i < m_Bindings.size(); ++i) {
        if (!IsValueControl(tmpl.controls[i].kind)) continue;
        QWidget* widget = m_Bindings[i]->Widget();
        const int label = LabelOf(tmpl, i);
        if (label >= 0) {
            m_Bindings[label]->AddNamed(widget);
        } else {
            // Nothing beside it: the window's caption says what it holds.
            widget->setAccessibleName(QString::fromStdString(tmpl.caption));
        }
    }
}

// A null or unknown control gives null, so callers can pass the result of GetFocus unchecked.
ControlBinding* DialogView::BindingOf(const Control* control) const {
    auto it = m_ByControl.find(control);
    return it == m_ByControl.end() ? nullptr : it->second;
}

void DialogView::SyncShown() {
    if (!m_Window) return;
    // A modal dialog that has ended is hidden even while the model still calls its window visible.
    bool shown =
        !m_Detached && m_Dialog.IsWindowVisible() && !(m_Dialog.IsModal() && m_Dialog.IsEnded());
    if (shown == m_Window->isVisible()) return;
    ++m_Syncing;
    if (shown) {
        // Placed only the first time, so a window that is hidden and shown again stays where the
        // user moved it.
        if (!m_Placed) PlaceOnScreen();
        m_Window->show();
        m_Window->raise();
        m_Window->activateWindow();
    } else {
        m_Window->hide();
    }
    --m_Syncing;
    // Showing and activating the window can let Qt pick a focus widget of its own; this puts the
    // focus back where the model has it.
    if (shown) SyncFocus();
}

void DialogView::PlaceOnScreen() {
    m_Placed = true;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (m_Window->parentWidget() != nullptr || screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    if (m_Owner != nullptr && m_Owner->isVisible()) {
        QRect over(QPoint(), m_Window->size());
        over.moveCenter(m_Owner->frameGeometry().center());
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires. On an area 1920 wide starting at 0, a window 400 wide gets a left edge from 0
        // to 1520; one wider than the area starts at its left edge.
        over.moveLeft(std::clamp(over.left(), area.left(),
                                 std::max(area.left(), area.right() + 1 - over.width())));
        over.moveTop(std::clamp(over.top(), area.top(),
                                std::max(area.top(), area.bottom() + 1 - over.height())));
        m_Window->move(over.topLeft());
        // Asking for the id creates the native window, without which windowHandle would still be
        // null and no transient parent could be set.
        m_Window->winId();
        if (m_Window->windowHandle() != nullptr)
            m_Window->windowHandle()->setTransientParent(m_Owner->windowHandle());
        return;
    }
    const DialogTemplate& tmpl = m_Dialog.Template();
    QRect wanted(QPoint(), m_Window->size());
    if (m_Dialog.IsModal()) {
        wanted.moveCenter(area.center());
    } else {
        wanted.moveTopLeft(area.topLeft() + QPoint(m_Font.units.X(tmpl.x), m_Font.units.Y(tmpl.y)));
    }
    // Only visible dialog windows count as obstacles, measured with their frames; other top-level
    // windows may be covered.
    std::vector<QRect> shown;
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other != m_Window && other->isVisible() &&
            dynamic_cast<DialogWindow*>(other) != nullptr)
            shown.push_back(other->frameGeometry());
    }
    m_Window->move(PlaceUncovering(wanted, shown, area).topLeft());
}

void DialogView::SyncWindowIcon() {
    // GetIcon(true) is preferred and GetIcon(false) is the fallback; when both give 0 the window
    // keeps the icon it has.
    int id = m_Dialog.GetIcon(true);
    if (id == 0) id = m_Dialog.GetIcon(false);
    if (id != 0) m_Window->setWindowIcon(Icon(id));
}

void DialogView::SyncFocus() {
    ControlBinding* binding = BindingOf(m_Dialog.GetFocus());
    if (binding == nullptr || binding->Widget()->hasFocus()) return;
    ++m_Syncing;
    // Neither the raised m_Syncing nor this reason passes the test in eventFilter, so the change
    // isn't sent back to the model as the user's.
    binding->Widget()->setFocus(Qt::OtherFocusReason);
    --m_Syncing;
}

void DialogView::SyncAll() {
    ++m_Syncing;
    for (auto& binding : m_Bindings) binding->Sync();
    --m_Syncing;
    SyncFocus();
}

// Does nothing while the view is changing widgets, since their signals then come from the view and
// not from the user. The action's result is not used: accepted or refused, the widgets are synced
// to whatever the model now holds.
void DialogView::Act(const std::function<bool(Dialog&)>& action) {
    if (m_Detached || m_Syncing > 0) return;
    // The action may destroy this view, so the flag is held by a local copy and no member is
    // touched until it has been checked.
    auto alive = m_Alive;
    ++m_Acting;
    action(m_Dialog);
    if (!*alive) return;  // the window went away with its dialog
    --m_Acting;
    if (!m_Detached) SyncAll();
}

void DialogView::ShowSystemMenu(const QPoint& globalPos) {
    if (m_Detached || !m_Window) return;
    SystemMenu* menu = m_Dialog.GetSystemMenu();
    if (menu == nullptr) return;
    auto alive = m_Alive;
    int command = PopupSystemMenu(*menu, m_Window, globalPos);
    // The view may have been destroyed while the menu was open, so the flag is checked before any
    // member is used; 0 means there is no command to run.
    if (!*alive || command == 0) return;
    // Stays false when Act skips the action, so the window isn't moved for a command the model
    // never got.
    bool done = false;
    Act([&](Dialog& dialog) { return done = User::SystemMenu(dialog, command); });
    // Moving the window is the window manager's business.
    if (*alive && done && command == SC_MOVE && m_Window && m_Window->windowHandle()) {
        m_Window->windowHandle()->startSystemMove();
    }
}

void DialogView::OnControlChanged(Control& control, Change what, int index) {
    ControlBinding* binding = m_Detached ? nullptr : BindingOf(&control);
    if (binding == nullptr) return;
    // A counter rather than a flag, because this can run inside SyncAll or another update, whose
    // end must not be announced early.
    ++m_Syncing;
    binding->Update(what, index);
    --m_Syncing;
}

void DialogView::OnDialogChanged(Dialog& /*dialog*/, Change what) {
    if (m_Detached) return;
    switch (what) {
        case Change::kCaption:
            m_Window->setWindowTitle(QString::fromStdString(m_Dialog.GetWindowText()));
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
            // The callback comes after the window is hidden, and no member is used once it
            // returns.
            if (m_Ended) m_Ended();
            break;
        case Change::kDestroyed:
            Detach();
            if (m_Ended) m_Ended();
            break;
        default:
            break;
    }
}

// Has to run while the dialog can still take RemoveObserver. From then on m_Detached keeps Act,
// the notifications and the event filter away from the model.
void DialogView::Detach() {
    m_Detached = true;
    m_Dialog.RemoveObserver(this);
    for (auto& binding : m_Bindings) binding->Unbind();
    if (m_Window) m_Window->hide();
}

bool DialogView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && m_Syncing == 0 && !m_Detached) {
        auto* focus = static_cast<QFocusEvent*>(event);
        auto it = m_ByWidget.find(watched);
        if (it != m_ByWidget.end() && UserFocusReason(focus->reason())) {
            int id = it->second->Id();
            // If the model refuses the focus, the sync at the end of Act moves it back to the
            // control the model names.
            Act([id](Dialog& dialog) { return User::Focus(dialog, id); });
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace dlg::qt
