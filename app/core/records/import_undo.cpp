/*
 * Ties the ids added by an import to the vault's data version at that moment; undo removes them
 * through RecordStore only while that version still stands.
 */
#include "core/records/import_undo.h"

#include "base/lockwren_error.h"
#include "core/category_provider.h"
#include "core/records/record_store.h"
#include "utils/off_thread.h"

namespace {
void releaseOffThread(const QStringList* ids) {
    // The new shared_ptr takes over the raw pointer and deletes it when its last holder lets go.
    OffThread::release(std::shared_ptr<const QStringList>(ids));
}
} // namespace

ImportUndo::ImportUndo(QStringList addedIds)
    : m_ids(new QStringList(std::move(addedIds)), releaseOffThread),
      m_dataVersion(CategoryProvider::instance().dataVersion()) {}

const QStringList& ImportUndo::ids() const {
    // Gives a default-constructed object a list to refer to; being empty, it also keeps available
    // false.
    static const QStringList none;
    return m_ids ? *m_ids : none;
}

bool ImportUndo::available() const {
    return !ids().isEmpty() && CategoryProvider::instance().dataVersion() == m_dataVersion;
}

QCoro::Task<int> ImportUndo::undo() const {
    if (!available())
        throw LockwrenError(QStringLiteral("保险库在导入后已有改动，无法撤销导入"));
    co_return co_await RecordStore::instance().removeImported(ids());
}
