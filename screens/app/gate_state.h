#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The sign-in gate's state: reads the stored token once when the gate is made, then only
// its two entries decide what the gate shows. A read that fails shows the sign-in screen.
//
//   signIn()  - every way of signing in ends here, after the token is stored.
//   signOut() - the signed-out entry: the home shell calls it at the end of its sign-out of
//               all tabs (after "Log out" or a lost sign-in has disconnected, deleted the
//               token and cleared the tabs' cookies; after a sign-out inside a web tab only
//               the cookies are cleared and the token is kept).
// An entry that sets what the gate already shows changes nothing.
class GateState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(Shown shown READ shown NOTIFY shownChanged FINAL)

public:
    enum class Shown { Progress, SignIn, Home };
    Q_ENUM(Shown)

    explicit GateState(QObject *parent = nullptr);

    Shown shown() const;
    // None until the stored token has been read.
    std::optional<bool> signedIn() const { return m_signedIn; }

    Q_INVOKABLE void signIn();
    Q_INVOKABLE void signOut();

    void classBegin() override { }
    void componentComplete() override;

signals:
    void shownChanged();

private:
    QCoro::Task<> readToken();
    void set(bool signedIn);

    std::optional<bool> m_signedIn;
};
