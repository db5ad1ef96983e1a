#pragma once

#include <QCoroTask>
#include <QStringList>

#include <memory>

// What one import added, to take back until the vault changes again: any later change (an edit, a
// delete, another import, a category, a restore) raises the data version and the offer is gone, so
// an undo never removes a record the user has touched since.
class ImportUndo {
public:
    ImportUndo() = default;
    // Made once the import has announced its records: the current data version is the import's.
    explicit ImportUndo(QStringList addedIds);

    const QStringList& ids() const;
    bool available() const;
    // Removes exactly the added records and returns how many were there. Fails when the offer is
    // gone.
    QCoro::Task<int> undo() const;

    inline static const QString kLabel = QStringLiteral("撤销导入");

private:
    // Shared by the copies; the last one lets the list go on a worker (a large import's ids take
    // longer than a frame to free).
    std::shared_ptr<const QStringList> m_ids;
    int m_dataVersion = -1;
};
