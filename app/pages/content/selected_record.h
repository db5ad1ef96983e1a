#pragma once

#include "core/records/record_row.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <optional>

// The record a page has selected: its secrets opened by the store, the revealed flag, and its
// one-time code with the one-second countdown. Nothing of a previous selection is ever kept under a
// new one.
class SelectedRecord : public QObject {
    Q_OBJECT
public:
    explicit SelectedRecord(QObject* parent = nullptr);
    ~SelectedRecord() override;

    // Forgets everything of the previous selection at once, then opens the record with this id
    // (none: nothing selected). Only the latest call lands.
    QCoro::Task<void> select(QString id);

    // The in-memory record: every stored column once read, with what the list row holds now (a
    // heart or pin flipped on the page); the row's own record until then.
    QVariantMap record(const RecordRow* row) const;

    const QString& id() const { return m_id; }
    bool secretsReady() const { return m_secretsReady; }
    const QString& password() const { return m_password; }
    bool passwordVisible() const { return m_passwordVisible; }
    void setPasswordVisible(bool visible);
    const QString& totpSecret() const { return m_totpSecret; }
    bool totpBroken() const { return m_totpBroken; }
    const std::optional<QString>& totpCode() const { return m_totpCode; }
    int totpSecondsLeft() const { return m_totpSecondsLeft; }
    bool totpTimerActive() const { return m_timer.isActive(); }

    // The code display after a binding was written or removed: no code until the record is opened
    // again (cleared: the secret too).
    void resetTotp(bool clearSecret);

    // One tick of the one-second refresh (the timer calls it; tests call it under a set clock).
    void tick();

Q_SIGNALS:
    // Everything shown for the selection changed (masked again, secrets opened, code reset).
    void changed();
    // Only the code or its countdown changed.
    void totpChanged();
    // The secrets of the selection are open.
    void opened();

private:
    void stopTotp();
    void startTotp();
    void updateCode();

    QString m_id;
    quint64 m_generation = 0;
    std::optional<StoredRecord> m_stored;
    bool m_secretsReady = false;
    QString m_password;
    bool m_passwordVisible = false;
    QString m_totpSecret;
    bool m_totpBroken = false;
    std::optional<QString> m_totpCode;
    int m_totpSecondsLeft = 30;
    qint64 m_totpStep = 0;
    QTimer m_timer;
};
