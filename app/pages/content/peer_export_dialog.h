#pragma once

#include "widgets/dialog_frame.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class FlatButton;
class MusicSplitPage;
class QComboBox;
class QLabel;

// "导出为其他格式" from the record page's "more" menu: KeePass 2 XML or the browsers' CSV, after
// saying plainly that the file holds every password unencrypted. The export then runs as the
// spreadsheet export does (read with the key once, a save dialog, the page's toast), and the file is
// written readable by its owner only, through a temporary file.
class PeerExportDialog : public QObject {
    Q_OBJECT
public:
    enum class Kind { KeePassXml, BrowserCsv };

    static PeerExportDialog* open(MusicSplitPage* page);
    // The dialog open over the window of anyWidgetOfWindow, or null.
    static PeerExportDialog* current(QWidget* anyWidgetOfWindow);

    DialogFrame* frame() const { return m_frame; }
    QComboBox* formatChoice() const { return m_format; }
    QLabel* warningLabel() const { return m_warning; }
    FlatButton* exportButton() const { return m_export; }

    // Closes the dialog and exports in the chosen format.
    QCoro::Task<void> runExport();
    // The export itself, reporting through the page's toast.
    static QCoro::Task<void> exportVault(QPointer<MusicSplitPage> page, Kind kind);

    inline static const QString kWarning = QStringLiteral(
        "导出的文件包含全部密码，且未加密：任何能打开这个文件的人都能看到它们。请只存放在自己的设备上，"
        "导入其他密码管理器后立即删除。");

private:
    explicit PeerExportDialog(MusicSplitPage* page);

    QPointer<MusicSplitPage> m_page;
    QPointer<DialogFrame> m_frame;
    QComboBox* m_format;
    QLabel* m_warning;
    FlatButton* m_export;
};
