#pragma once

#include "core/health/health_digest.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class FlatButton;
class QLabel;
class QListWidget;
class QListWidgetItem;

// Page 12, "密码体检": checks every record's password (weak with the reason, reused, not changed
// for a year, sent over http) off the user-interface thread and lists the findings; a click on one
// shows its record on the record page. Runs when shown after the vault changed, and on request.
class HealthPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 12;

    explicit HealthPage(QWidget* parent = nullptr);

    // Reads the records and runs the check; a newer run replaces an older one's result.
    QCoro::Task<void> runCheck();
    // A check was started and its result has not landed yet.
    bool isChecking() const { return m_finishedGeneration != m_generation; }

    // The last check's counts and the findings the page lists.
    const std::optional<HealthDigest>& report() const { return m_report; }
    QLabel* summaryLabel() const { return m_summary; }
    QListWidget* findingsList() const { return m_findings; }
    FlatButton* checkButton() const { return m_check; }

    // The record id a line of the findings list stands for ("" for headings).
    static QString recordIdOf(const QListWidgetItem* item);

Q_SIGNALS:
    // After a click on a finding; the home shell shows the record on the record page.
    void recordChosen(const QString& id);
    void checkFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showReport();
    void applySkin();

    QLabel* m_summary;
    QLabel* m_progress;
    QListWidget* m_findings;
    FlatButton* m_check;
    std::optional<HealthDigest> m_report;
    quint64 m_generation = 0;
    quint64 m_finishedGeneration = 0;
    int m_checkedVersion = -1;
};
