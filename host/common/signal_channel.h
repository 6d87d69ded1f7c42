#pragma once

#include <QList>
#include <QObject>

class QSocketNotifier;

// Turns Unix signals into a Qt signal on the event loop. The handler only writes one byte
// into a socket pair that is non-blocking (a full pair never blocks a handler) and
// close-on-exec (the programs we start, OpenVPN's root runner among them, inherit neither
// end). One channel per process.
class SignalChannel : public QObject
{
    Q_OBJECT

public:
    explicit SignalChannel(const QList<int> &signalNumbers, QObject *parent = nullptr);
    ~SignalChannel() override;

    bool isOpen() const { return m_notifier != nullptr; }
    // Both ends of the pair: the handler writes into the first, the loop reads the second.
    std::pair<int, int> descriptors() const;

signals:
    void raised();

private:
    QList<int> m_signals;
    QSocketNotifier *m_notifier = nullptr;
};
