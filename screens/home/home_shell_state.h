#pragma once

#include "screens/home/home_shell.h"
#include "screens/web/web_tab_state.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>
#include <array>

// The state of the home shell: which of its four tabs shows (0 "Home", 1 "Nodes",
// 2 "Orders", 3 "Account"), which web tabs have been built, going back, and the sign-out of
// all tabs. From its creation to its disposal it is the shell that HomeShell::showTab
// reaches.
//
// The shell's QML builds a web tab on its first visit (`visited`) and hands its state over
// with attachTab(); logout() asks the gate for the sign-in screen. QML input: `view`, the
// shell's item: while the keyboard focus is within it, the back keys reach the state before
// anything inside (a web page included) sees them.
class HomeShellState : public QObject, public HomeShell::Tabs
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged FINAL)
    Q_PROPERTY(int index READ index NOTIFY indexChanged FINAL)
    Q_PROPERTY(QList<bool> visited READ visitedList NOTIFY visitedChanged FINAL)
    Q_PROPERTY(bool loggingOut READ loggingOut NOTIFY loggingOutChanged FINAL)

public:
    static constexpr int tabCount = 4;
    static constexpr int webTabCount = tabCount - 1;

    // What a key press means to the shell.
    enum class KeyAction { None, Back, RouteBack };
    // Escape alone and Alt+Left alone (no Control, Shift or Command) go back; the platform's
    // back key asks to leave the shell's route.
    static KeyAction keyAction(int key, Qt::KeyboardModifiers modifiers);

    explicit HomeShellState(QObject *parent = nullptr);
    ~HomeShellState() override;

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);

    int index() const { return _index; }
    // Whether the web tab of tab `tab` (1 to 3) has been built.
    bool visited(int tab) const;
    QList<bool> visitedList() const;
    bool loggingOut() const { return _loggingOut; }
    WebTabState *webTab(int tab) const;

    // Shows a tab: back to Home asks for a profile reload; a web tab shown before goes back
    // to its own page (also when it is the one shown).
    Q_INVOKABLE void _select(int index);
    void select(int index) override { _select(index); }
    // Escape and Alt+Left: the shown web tab goes back a page, or Home shows.
    QCoro::Task<> _back();
    Q_INVOKABLE void back();
    // A request to leave the shell's route: let through (true) only on Home; elsewhere it
    // goes back instead.
    Q_INVOKABLE bool allowRouteBack();
    // Clears the cookies through every web tab built, in tab order, then asks the gate to
    // sign out; once per shell.
    QCoro::Task<> _logoutAll();
    Q_INVOKABLE void logoutAll();

    // The state of the web tab of tab `tab` (1 to 3), once built.
    Q_INVOKABLE void attachTab(int tab, WebTabState *state);

signals:
    void viewChanged();
    void indexChanged();
    void visitedChanged();
    void loggingOutChanged();
    void logout();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow(QQuickWindow *window);
    bool focusWithin() const;

    QPointer<QQuickItem> m_view;
    QPointer<QQuickWindow> m_window;
    int _index = 0;
    bool _loggingOut = false;
    std::array<bool, webTabCount> _visited{};
    std::array<QPointer<WebTabState>, webTabCount> _keys;
};
