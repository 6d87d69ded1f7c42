/*
 * Holds which shell tab shows, which web tabs were built and the web tab state of each, and turns
 * back keys and the mouse back button into going back. setView follows the view's window and makes
 * this object that window's event filter, so eventFilter sees presses before any item does. The
 * object fills the HomeShell slot from construction to destruction, so showTab reaches _select
 * through select. Both arrays are indexed by tab minus one, since tab 0 has no web tab.
 */
#include "home_shell_state.h"

#include "core/api.h"

#include <QKeyEvent>
#include <QMouseEvent>

HomeShellState::HomeShellState(QObject *parent) : QObject(parent)
{
    // Before the shell is first drawn.
    HomeShell::fillSlot(this);
}

HomeShellState::~HomeShellState()
{
    HomeShell::emptySlot(this);
    if (m_window)
        m_window->removeEventFilter(this);
}

// Held modifiers must match exactly, so Shift+Escape or Control+Alt+Left give None; Key_Back
// matches whatever is held.
HomeShellState::KeyAction HomeShellState::keyAction(int key, Qt::KeyboardModifiers modifiers)
{
    // Arrow keys carry the keypad flag on some platforms.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    if (key == Qt::Key_Escape && held == Qt::NoModifier)
        return KeyAction::Back;
    if (key == Qt::Key_Left && held == Qt::AltModifier)
        return KeyAction::Back;
    if (key == Qt::Key_Back)
        return KeyAction::RouteBack;
    return KeyAction::None;
}

void HomeShellState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    if (m_view)
        disconnect(m_view, nullptr, this, nullptr);
    m_view = view;
    if (m_view)
        connect(m_view, &QQuickItem::windowChanged, this, &HomeShellState::watchWindow);
    // The current window is watched at once, since windowChanged reports only later changes; a
    // null view removes the filter.
    watchWindow(m_view ? m_view->window() : nullptr);
    emit viewChanged();
}

void HomeShellState::watchWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    // Before the items: a web page would keep the keys to itself.
    if (m_window)
        m_window->installEventFilter(this);
}

bool HomeShellState::focusWithin() const
{
    if (!m_view || !m_window || !m_view->isVisible())
        return false;
    QQuickItem *focus = m_window->activeFocusItem();
    // Focus on the view itself or on any item below it counts; focus elsewhere in the window does
    // not.
    return focus && (focus == m_view || m_view->isAncestorOf(focus));
}

bool HomeShellState::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    if (event->type() == QEvent::KeyPress && focusWithin()) {
        // A held key repeats the action.
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (keyAction(key->key(), key->modifiers())) {
        // Back is consumed and starts _back without waiting; RouteBack is consumed only when
        // allowRouteBack refuses it.
        case KeyAction::Back: _back(); return true;
        case KeyAction::RouteBack: return !allowRouteBack();
        case KeyAction::None: return false;
        }
    }
    // The mouse's back button is the same request to leave the route.
    if (event->type() == QEvent::MouseButtonPress && m_view && m_view->isVisible()
        && static_cast<QMouseEvent *>(event)->button() == Qt::BackButton)
        return !allowRouteBack();
    return false;
}

bool HomeShellState::visited(int tab) const
{
    // Tab 0 and out-of-range tabs read as not visited; tab 2 reads _visited[1].
    return tab >= 1 && tab < tabCount && _visited[size_t(tab - 1)];
}

QList<bool> HomeShellState::visitedList() const
{
    return QList<bool>(_visited.begin(), _visited.end());
}

WebTabState *HomeShellState::webTab(int tab) const
{
    return tab >= 1 && tab < tabCount ? _keys[size_t(tab - 1)].data() : nullptr;
}

void HomeShellState::attachTab(int tab, WebTabState *state)
{
    if (tab >= 1 && tab < tabCount)
        _keys[size_t(tab - 1)] = state;
}

void HomeShellState::_select(int index)
{
    if (index < 0 || index >= tabCount)
        return;
    if (index == 0 && _index != 0)
        Api::refreshProfiles();
    if (WebTabState *tab = webTab(index))
        tab->resetToHome(); // not waited for
    // moved is taken before _index changes, so indexChanged fires only on a real switch, after any
    // visitedChanged.
    const bool moved = _index != index;
    _index = index;
    if (index > 0 && !_visited[size_t(index - 1)]) {
        _visited[size_t(index - 1)] = true;
        emit visitedChanged();
    }
    if (moved)
        emit indexChanged();
}

QCoro::Task<> HomeShellState::_back()
{
    if (_index == 0)
        co_return;
    // The coroutine may resume after the state is destroyed; self is null then and the later steps
    // are skipped.
    const QPointer<HomeShellState> self(this);
    bool wentBack = false;
    if (WebTabState *tab = webTab(_index))
        wentBack = co_await tab->goBackIfPossible();
    if (wentBack || !self)
        co_return;
    // The web tab left behind keeps its page.
    Api::refreshProfiles();
    // _index is read again, since another tab may have been selected during the await.
    if (self->_index != 0) {
        self->_index = 0;
        emit self->indexChanged();
    }
}

void HomeShellState::back()
{
    _back();
}

bool HomeShellState::allowRouteBack()
{
    // On Home the route may be left; elsewhere the request is refused and goes back instead, so a
    // first press returns to Home and a second can leave.
    if (_index == 0)
        return true;
    _back();
    return false;
}

QCoro::Task<> HomeShellState::_logoutAll()
{
    // _loggingOut is never reset, so later calls return at once.
    if (_loggingOut)
        co_return;
    _loggingOut = true;
    emit loggingOutChanged();
    const QPointer<HomeShellState> self(this);
    for (int tab = 1; tab < tabCount; ++tab) {
        if (!self)
            co_return;
        if (WebTabState *state = self->webTab(tab))
            co_await state->clearSession();
    }
    if (self)
        emit self->logout();
}

void HomeShellState::logoutAll()
{
    _logoutAll();
}
