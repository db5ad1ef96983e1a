#include "core/records/import_undo.h"

#include "base/lockwren_error.h"
#include "core/category_provider.h"
#include "core/records/record_store.h"

ImportUndo::ImportUndo(QStringList addedIds)
    : m_ids(std::move(addedIds)), m_dataVersion(CategoryProvider::instance().dataVersion()) {}

bool ImportUndo::available() const {
    return !m_ids.isEmpty() && CategoryProvider::instance().dataVersion() == m_dataVersion;
}

QCoro::Task<int> ImportUndo::undo() const {
    if (!available())
        throw LockwrenError(QStringLiteral("保险库在导入后已有改动，无法撤销导入"));
    co_return co_await RecordStore::instance().removeImported(m_ids);
}
