#include "pages/content/selected_record.h"

#include "base/clock.h"
#include "base/console.h"
#include "base/lockwren_error.h"
#include "core/records/record_store.h"
#include "core/records/record_totp_clock.h"
#include "utils/totp.h"

#include <QPointer>

SelectedRecord::SelectedRecord(QObject* parent) : QObject(parent) {
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &SelectedRecord::tick);
}

SelectedRecord::~SelectedRecord() {
    m_timer.stop();
}

QVariantMap SelectedRecord::record(const RecordRow* row) const {
    if (!row)
        return QVariantMap();
    if (!m_stored || m_stored->row.idUtf8() != row->idUtf8())
        return row->toRecord(); // its other columns are still being read
    // The list row is the newer one for what it holds (a favourite or pin flipped here).
    StoredRecord merged = *m_stored;
    constexpr quint8 kStoredOnly =
        RecordRow::CategoryNull | RecordRow::UpdateTimeNull | RecordRow::CreatedTimeNull;
    merged.row = *row;
    merged.row.nulls = row->nulls | (m_stored->row.nulls & kStoredOnly);
    return merged.toRecord();
}

void SelectedRecord::setPasswordVisible(bool visible) {
    m_passwordVisible = visible;
    Q_EMIT changed();
}

QCoro::Task<void> SelectedRecord::select(QString id) {
    // Nothing of the previous selection may be shown or copied under the new one.
    const quint64 generation = ++m_generation;
    m_id = id;
    m_secretsReady = false;
    m_passwordVisible = false;
    m_password.clear();
    m_totpSecret.clear();
    m_totpBroken = false;
    stopTotp();
    // A reload that keeps the selection shows its columns until they are read again.
    if (m_stored && (id.isNull() || m_stored->row.id() != id))
        m_stored.reset();
    Q_EMIT changed();

    QPointer<SelectedRecord> self(this);
    std::optional<RecordStore::OpenedRecord> read;
    if (!id.isNull()) {
        try {
            read = co_await RecordStore::instance().openRecord(id);
        } catch (const std::exception& e) {
            Console::line(QStringLiteral("Error loading passwords: ") + errorText(e));
        }
        if (!self || generation != m_generation)
            co_return;
    }
    if (read) {
        m_stored = read->stored;
        m_password = read->password;
        // A secret that did not open is never used to compute codes.
        m_totpBroken = read->totpUnreadable;
        m_totpSecret = read->totpSecret;
    } else {
        m_stored.reset();
    }
    stopTotp();
    if (!m_totpSecret.isEmpty())
        startTotp();
    m_secretsReady = true;
    Q_EMIT changed();
    Q_EMIT opened();
}

void SelectedRecord::resetTotp(bool clearSecret) {
    stopTotp();
    if (clearSecret)
        m_totpSecret.clear();
    Q_EMIT changed();
}

void SelectedRecord::stopTotp() {
    m_timer.stop();
    m_totpCode.reset();
    m_totpSecondsLeft = 30;
}

void SelectedRecord::startTotp() {
    if (m_totpSecret.isEmpty())
        return;
    updateCode();
    m_timer.start();
}

void SelectedRecord::updateCode() {
    if (m_id.isNull() || m_totpSecret.isEmpty())
        return;
    const qint64 now = Clock::currentMSecsSinceEpoch();
    m_totpStep = RecordLogic::totpStep(now);
    m_totpCode = TotpUtil::_calculateTotpAt(m_totpSecret, now);
    // The countdown belongs to the code: right from the first paint, not from the first tick.
    m_totpSecondsLeft = RecordLogic::totpSecondsLeft(QDateTime::fromMSecsSinceEpoch(now));
    Q_EMIT totpChanged();
}

void SelectedRecord::tick() {
    if (!m_totpCode)
        return;
    m_totpSecondsLeft = RecordLogic::totpSecondsLeft(Clock::currentDateTime());
    // A late or skipped tick must not leave an expired code up: recompute whenever the step moved.
    if (m_totpSecondsLeft == 30 || RecordLogic::totpStep(Clock::currentMSecsSinceEpoch()) != m_totpStep)
        updateCode();
    Q_EMIT totpChanged();
}
