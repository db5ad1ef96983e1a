#pragma once

#include "core/peers/peer_records.h"
#include "core/records/record_store.h"
#include "widgets/dialog_frame.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>

class FlatButton;
class MusicSplitPage;
class QCheckBox;
class QComboBox;
class QLabel;

// "从其他密码管理器导入" from the record page's "more" menu, in steps: the file is chosen and read as
// the format its content has (shown, and changeable), a preview says how many records it holds, how
// many are exact duplicates of the vault's, what is left out and why, and the text encoding; then
// the import runs with its count and a cancel, and the page's toast sums it up (with "撤销导入")
// while the list shows the records, the first one selected.
class PeerImportDialog : public QObject {
    Q_OBJECT
public:
    // Asks for the file, opens the dialog and returns once its preview (or the reason there is none)
    // is shown. Nothing when the file dialog is cancelled.
    static QCoro::Task<void> start(QPointer<MusicSplitPage> page);
    // The dialog open over the window of anyWidgetOfWindow, or null.
    static PeerImportDialog* current(QWidget* anyWidgetOfWindow);

    DialogFrame* frame() const { return m_frame; }
    QComboBox* formatChoice() const { return m_format; }
    QLabel* previewLabel() const { return m_preview; }
    QLabel* statusLabel() const { return m_status; }
    QCheckBox* skipDuplicatesBox() const { return m_skipDuplicates; }
    FlatButton* importButton() const { return m_import; }
    FlatButton* cancelButton() const { return m_cancel; }
    // What was read, or null when the file could not be read as the chosen format.
    const PeerReadout* readout() const { return m_readout.get(); }
    int duplicates() const { return m_duplicates; }
    bool importing() const { return m_importing; }

    // Reads the file again as format (Unknown: as its content is recognised) and shows the preview.
    QCoro::Task<void> read(PeerFormat format);
    // Runs the import as the preview stands; ends with the dialog closed and the summary toast.
    QCoro::Task<void> runImport();
    // Stops the running import after the batch being stored.
    void cancelImport();

    // The summary toast's text.
    static QString summary(const RecordStore::PeerImportResult& result);
    // The preview's text for a readout with duplicates exact duplicates (-1: not known).
    static QString preview(const PeerReadout& readout, int duplicates);

Q_SIGNALS:
    // Records stored so far, after each batch.
    void progressed(int done);

private:
    PeerImportDialog(MusicSplitPage* page, QString path);
    ~PeerImportDialog() override;
    void setBusy(bool busy);
    void applySkin();

    QPointer<MusicSplitPage> m_page;
    QString m_path;
    QPointer<DialogFrame> m_frame;
    QComboBox* m_format;
    QLabel* m_preview;
    QLabel* m_status;
    QCheckBox* m_skipDuplicates;
    FlatButton* m_import;
    FlatButton* m_cancel;
    std::shared_ptr<const PeerReadout> m_readout;
    int m_duplicates = -1;
    bool m_reading = false;
    bool m_importing = false;
    RecordStore::CancelFlag m_cancelFlag;
};
