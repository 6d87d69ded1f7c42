#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <chrono>

class QVariantAnimation;

// The payment confirmation's state: one animation that runs once from 0 to 1 over 2600 ms,
// the progress of each of its four parts, and the texts. It also tells when the dialog has
// been closed.
class PaymentReceivedState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString number READ number WRITE setNumber NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString total READ total WRITE setTotal NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString body READ body NOTIFY textsChanged FINAL)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged FINAL)
    Q_PROPERTY(double ring READ ring NOTIFY progressChanged FINAL)
    Q_PROPERTY(double tick READ tick NOTIFY progressChanged FINAL)
    Q_PROPERTY(double burst READ burst NOTIFY progressChanged FINAL)
    Q_PROPERTY(double text READ text NOTIFY progressChanged FINAL)

public:
    static constexpr std::chrono::milliseconds duration{2600};
    // Where each part runs, as fractions of the whole animation.
    struct Interval
    {
        double begin;
        double end;
    };
    static constexpr Interval ringPart{0.0, 0.3};
    static constexpr Interval tickPart{0.28, 0.45};
    static constexpr Interval burstPart{0.3, 0.75};
    static constexpr Interval textPart{0.4, 0.6};

    explicit PaymentReceivedState(QObject *parent = nullptr);

    // The standard ease-out curve, the cubic Bézier (0, 0, 0.58, 1).
    static double easeOut(double t);
    // 0 until progress reaches begin, 1 from end on, ease-out in between.
    static double part(double progress, double begin, double end);
    static double part(double progress, Interval interval)
    {
        return part(progress, interval.begin, interval.end);
    }
    // "Payment received[ (total)].\nOrder #number is being processed."
    static QString bodyText(const QString &number, const QString &total);

    QString number() const { return m_number; }
    QString total() const { return m_total; }
    void setNumber(const QString &number);
    void setTotal(const QString &total);
    QString body() const { return bodyText(m_number, m_total); }

    double progress() const { return m_progress; }
    double ring() const { return part(m_progress, ringPart); }
    double tick() const { return part(m_progress, tickPart); }
    double burst() const { return part(m_progress, burstPart); }
    double text() const { return part(m_progress, textPart); }

    // Runs the animation forward once; later calls do nothing.
    Q_INVOKABLE void start();
    // The dialog calls this when it has closed; closed() is emitted the first time only.
    Q_INVOKABLE void notifyClosed();

signals:
    void textsChanged();
    void progressChanged();
    void closed();

private:
    QVariantAnimation *m_animation;
    QString m_number;
    QString m_total;
    double m_progress = 0;
    bool m_closed = false;
};
