/*
 * Drives one QVariantAnimation from 0 to 1 and republishes each new value as progress. Each part
 * getter maps that progress through part, which rescales it to the part's interval and eases it
 * with a cubic Bézier solved numerically. Both text setters share textsChanged, and notifyClosed
 * lets closed fire only once.
 */
#include "payment_received_state.h"

#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace {

// The curve's control points are (0, 0), (0, 0), (0.58, 1), (1, 1); at curve parameter s:
double curveX(double s)
{
    // Bézier x with control x values 0 and 0.58: 3(1−s)s²·0.58 + s³; the (1−s)²s term vanishes
    // because its control x is 0.
    return 3 * 0.58 * (1 - s) * s * s + s * s * s;
}

double curveY(double s)
{
    return 3 * (1 - s) * s * s + s * s * s;
}

double curveXSlope(double s)
{
    // The derivative of curveX, 3.48s − 5.22s² + 3s², which is 0 at s = 0.
    return 3.48 * s - 2.22 * s * s;
}

} // namespace

PaymentReceivedState::PaymentReceivedState(QObject *parent)
    : QObject(parent), m_animation(new QVariantAnimation(this))
{
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(int(duration.count()));
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double progress = value.toDouble();
        if (progress == m_progress)
            return;
        m_progress = progress;
        emit progressChanged();
    });
}

double PaymentReceivedState::easeOut(double t)
{
    // Written as !(t > 0) so that a NaN or a negative t gives 0.
    if (!(t > 0))
        return 0;
    if (t >= 1)
        return 1;
    // Solve curveX(s) = t by Newton's method, kept inside a shrinking bracket (x rises
    // monotonically in s, but its slope is 0 at s = 0).
    double low = 0;
    double high = 1;
    double s = t;
    for (int i = 0; i < 60; ++i) {
        const double error = curveX(s) - t;
        if (std::abs(error) < 1e-12)
            break;
        (error > 0 ? high : low) = s;
        const double slope = curveXSlope(s);
        // A near-zero slope yields −1, which lies outside the bracket and forces bisection.
        const double next = slope > 1e-9 ? s - error / slope : -1;
        s = next > low && next < high ? next : (low + high) / 2;
    }
    return curveY(s);
}

double PaymentReceivedState::part(double progress, double begin, double end)
{
    if (!(progress > begin))
        return 0;
    if (progress >= end)
        return 1;
    // Example: tickPart at progress 0.35 eases (0.35 − 0.28) / 0.17 ≈ 0.41.
    return easeOut((progress - begin) / (end - begin));
}

QString PaymentReceivedState::bodyText(const QString &number, const QString &total)
{
    QString body = QStringLiteral("Payment received");
    if (!total.isEmpty())
        body += QStringLiteral(" (") + total + QLatin1Char(')');
    // Example: number 42, total "$9": "Payment received ($9).\nOrder #42 is being processed."
    return body + QStringLiteral(".\nOrder #") + number + QStringLiteral(" is being processed.");
}

void PaymentReceivedState::setNumber(const QString &number)
{
    if (number == m_number)
        return;
    m_number = number;
    emit textsChanged();
}

void PaymentReceivedState::setTotal(const QString &total)
{
    if (total == m_total)
        return;
    m_total = total;
    emit textsChanged();
}

void PaymentReceivedState::start()
{
    // After a finished run, the animation is stopped but its current time stays at the end, so a
    // second start is refused.
    if (m_animation->state() != QAbstractAnimation::Stopped || m_animation->currentTime() > 0)
        return;
    m_animation->start();
}

void PaymentReceivedState::notifyClosed()
{
    if (m_closed)
        return;
    m_closed = true;
    emit closed();
}
