#pragma once

#include "core/update_service.h"
#include "widgets/dialog_frame.h"

#include <QCoroTask>

class FlatButton;
class QLabel;

// The bar of the update dialog: a track in accentColor at 10 % and the filled part in accentColor.
class UpdateProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit UpdateProgressBar(QWidget* parent = nullptr);
    void setProgress(double progress);
    double progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_progress = 0;
};

// Offers a found update and carries it out on request: download with progress, verification,
// start of the installer (the program then ends). Outside clicks never close it, and while an
// attempt runs it has no way out until the attempt fails.
class UpdateDialog : public DialogFrame {
    Q_OBJECT
public:
    UpdateDialog(QWidget* anyWidgetOfWindow, const UpdateInfo& info);

    bool isDownloading() const { return m_downloading; }
    bool hasFailed() const { return m_failed; }
    double progress() const { return m_progress; }
    QString message() const { return m_message; }
    const UpdateInfo& info() const { return m_info; }

    FlatButton* laterButton() const { return m_later; }
    FlatButton* updateButton() const { return m_update; }
    FlatButton* closeButton() const { return m_close; }
    FlatButton* retryButton() const { return m_retry; }
    UpdateProgressBar* progressBar() const { return m_bar; }

    // One attempt: download, verify, install. Failures end in the failed state.
    QCoro::Task<void> _startUpdate();

    // "正在下载: " + progress in percent with one decimal + "%".
    static QString progressText(double progress);

Q_SIGNALS:
    // After every redraw of the state (each step of an attempt, each progress report).
    void stateChanged();

private:
    void render();
    void applySkin();
    void startInBackground();

    UpdateInfo m_info;
    bool m_downloading = false;
    bool m_failed = false;
    double m_progress = 0;
    QString m_message;

    QWidget* m_offerRow;
    QWidget* m_downloadBox;
    QWidget* m_failedBox;
    UpdateProgressBar* m_bar;
    QLabel* m_progressLine;
    QLabel* m_errorLine;
    FlatButton* m_later;
    FlatButton* m_update;
    FlatButton* m_close;
    FlatButton* m_retry;
};
