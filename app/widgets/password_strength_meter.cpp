/*
 * Turns a password into a score, a bar length and a line of text, all set together in setPassword.
 * The constructor calls it with an empty string, so the meter starts in the same state that
 * clearing the field gives.
 */
#include "widgets/password_strength_meter.h"

#include "core/health/password_strength.h"
#include "skin/strength_colors.h"
#include "widgets/skin_label.h"
#include "widgets/strength_bar.h"

#include <QVBoxLayout>

PasswordStrengthMeter::PasswordStrengthMeter(QWidget* parent)
    : QWidget(parent), m_bar(new StrengthBar(this)) {
    QFont font = this->font();
    font.setPixelSize(12);
    m_label = new SkinLabel(QString(), font, this, &SkinItem::textColor, 70);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(4);
    layout->addWidget(m_bar);
    layout->addWidget(m_label);
    setPassword(QString());
}

void PasswordStrengthMeter::setPassword(const QString& password) {
    if (password.isEmpty()) {
        m_score = -1;
        m_bar->setScore(0, QColor());
        m_label->clear();
        // No estimate is made for an empty password, so score -1 stays distinct from the weakest
        // real score, 0.
        return;
    }
    const PasswordStrength::Estimate estimate = PasswordStrength::estimate(password);
    m_score = estimate.score;
    // The added 1 keeps the weakest score visible: with a top score of 4, score 0 gives 20, score
    // 2 gives 60 and score 4 gives 100.
    m_bar->setScore((estimate.score + 1) * 100 / (PasswordStrength::kMaxScore + 1),
                    StrengthColors::forScore(estimate.score));
    QString line = QStringLiteral("强度: ") + PasswordStrength::scoreLabel(estimate.score);
    if (!estimate.reason.isEmpty())
        line += QStringLiteral(" · ") + estimate.reason;
    m_label->setText(line);
}

QString PasswordStrengthMeter::text() const {
    return m_label->text();
}
