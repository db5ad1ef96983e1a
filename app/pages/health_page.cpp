/*
 * Checks the stored passwords and lists the findings by section. showEvent() or the button starts
 * runCheck(), which reads the records, awaits the check, keeps a shortened digest in m_report and
 * has showReport() fill the list. Checks can overlap, so each takes a number from m_generation and
 * only the newest may change the page. A skin change rebuilds the list from the kept digest
 * without a new check. Finding lines carry their record's id, which a click passes on through
 * recordChosen().
 */
#include "pages/health_page.h"

#include "core/category_provider.h"
#include "core/records/record_store.h"
#include "desktop/memory_trim.h"
#include "skin/app_theme.h"
#include "skin/skin_provider.h"
#include "skin/strength_colors.h"
#include "widgets/flat_button.h"
#include "widgets/skin_label.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QThreadPool>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {
// Item data slot for the record id. Headings and the "还有" lines leave it unset, and that is how a
// click tells them from findings.
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kLinesPerSection = 500;

// A report of a large vault holds hundreds of thousands of texts: it is freed on a worker thread,
// not between two frames, once the page took what it lists.
void releaseOffThread(HealthReport report) {
    // The thread pool stores the task as a std::function, which needs a copyable callable. The
    // shared pointer provides that without ever copying the report.
    auto held = std::make_shared<HealthReport>(std::move(report));
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable {
        // Released before giveBack(), so that the report's memory is already free when the trim
        // runs.
        held.reset();
        MemoryTrim::giveBack();
    });
}

// Name "Mail" with account "alice" gives "Mail (alice)"; without an account it is just "Mail".
QString recordText(const HealthItem& item) {
    return item.account.isEmpty() ? item.name
                                  : item.name + QStringLiteral(" (") + item.account + QStringLiteral(")");
}
} // namespace

HealthPage::HealthPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HealthPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(12);
    auto* header = new QHBoxLayout();
    header->addWidget(new SkinLabel(QStringLiteral("密码体检"), AppTheme::font(22, QFont::Bold), this,
                                    &SkinItem::titleColor),
                      1);
    m_check = new FlatButton(QStringLiteral("重新检查"), this);
    m_check->setPadding(14, 6);
    m_check->setRadius(8);
    header->addWidget(m_check);
    layout->addLayout(header);
    m_summary = new SkinLabel(QString(), AppTheme::font(15), this);
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);
    m_progress = new SkinLabel(QString(), AppTheme::font(12), this, &SkinItem::textColor, 60);
    layout->addWidget(m_progress);
    m_findings = new QListWidget(this);
    m_findings->setObjectName(QStringLiteral("healthFindings"));
    m_findings->setFrameShape(QFrame::NoFrame);
    m_findings->setSelectionMode(QAbstractItemView::NoSelection);
    m_findings->setFont(AppTheme::font(14));
    // Laid out a batch at a time between turns of the event loop: a long list of findings never
    // holds up a frame.
    m_findings->setLayoutMode(QListView::Batched);
    m_findings->setBatchSize(100);
    layout->addWidget(m_findings, 1);

    // The returned task is dropped and the check runs on by itself, so runCheck() has to report
    // its own failures.
    connect(m_check, &QAbstractButton::clicked, this, [this] { runCheck(); });
    connect(m_findings, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QString id = recordIdOf(item);
        if (!id.isEmpty())
            Q_EMIT recordChosen(id);
    });
    followSkin(this, [this] { applySkin(); });
}

// Gives an empty string for a null item as well as for one without an id, so callers need a single
// test.
QString HealthPage::recordIdOf(const QListWidgetItem* item) {
    return item ? item->data(kIdRole).toString() : QString();
}

void HealthPage::applySkin() {
    const SkinItem& skin = currentSkin();
    m_check->setColors(skin.accentColor, skin.onAccentColor, colorAt(skin.accentColor, 85));
    QPalette palette = m_findings->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, skin.textColor);
    m_findings->setPalette(palette);
    // List items hold colours of the skin they were built with, so they are built again. Before
    // the first finished check there is no report to show.
    if (m_report)
        showReport();
}

void HealthPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Coming back to the page starts a new check only if the vault's data changed since the last
    // one began; otherwise the old list stays.
    if (m_checkedVersion != CategoryProvider::instance().dataVersion())
        runCheck();
}

QCoro::Task<void> HealthPage::runCheck() {
    // If one check took number 4 and the button then starts number 5, the first finds 4 != 5 when
    // it resumes and returns without touching the page or emitting checkFinished().
    const quint64 generation = ++m_generation;
    // Noted before the records are read, so a change made during the check still differs from it
    // and causes a new check the next time the page is shown.
    m_checkedVersion = CategoryProvider::instance().dataVersion();
    QPointer<HealthPage> self(this);
    m_progress->setText(QStringLiteral("正在读取记录…"));
    try {
        QList<HealthRecord> records = co_await RecordStore::instance().readForHealthCheck();
        // Repeated after each wait. self must be tested first, because m_generation belongs to a
        // page that may no longer exist.
        if (!self || generation != m_generation)
            co_return;
        // Holds copies of the guarded pointer and the number, so late calls from a replaced check,
        // or after the page is gone, write nothing.
        HealthCheck::Progress progress = [self, generation](int done, int total) {
            if (self && generation == self->m_generation)
                self->m_progress->setText(QStringLiteral("正在检查 %1/%2").arg(done).arg(total));
        };
        HealthReport report = co_await HealthCheck::run(std::move(records), progress);
        if (!self || generation != m_generation)
            co_return;
        // The digest has to be taken before the full report is moved away on the next line.
        m_report = HealthDigest::of(report, kLinesPerSection);
        releaseOffThread(std::move(report));
        m_progress->clear();
        showReport();
    } catch (const std::exception& e) {
        // A replaced check fails silently. For the current one only the progress line changes, and
        // an earlier report stays listed.
        if (!self || generation != m_generation)
            co_return;
        m_progress->setText(QStringLiteral("体检失败: ") + errorText(e));
    }
    // Reached after success and after a reported failure alike, but never by a replaced check.
    m_finishedGeneration = generation;
    Q_EMIT checkFinished();
}

// Needs m_report to be set: runCheck() assigns it just before the call and applySkin() tests it.
void HealthPage::showReport() {
    const HealthDigest& r = *m_report;
    QString summary =
        r.score ? QStringLiteral("安全评分 %1 / 100").arg(*r.score) : QStringLiteral("安全评分 —");
    summary += QStringLiteral("\n弱密码 %1 · 重复使用 %2 · 超过一年未修改 %3 · 未加密的网址 (http) %4")
                   .arg(r.weakCount)
                   .arg(r.reusedRecordCount)
                   .arg(r.oldCount)
                   .arg(r.insecureUrlCount);
    // A status message takes the place of the unreadable count; the two are never shown together.
    if (!r.statusMessage.isEmpty())
        summary += QStringLiteral("\n") + r.statusMessage;
    else if (r.unreadableCount > 0)
        summary += QStringLiteral("\n%1 条密码无法解密，未检查").arg(r.unreadableCount);
    m_summary->setText(summary);

    const SkinItem& skin = currentSkin();
    m_findings->clear();
    // Items are filled in before they join the list, so the list hears of each one once.
    auto heading = [&](const QString& text) {
        auto* item = new QListWidgetItem(text);
        item->setFont(AppTheme::font(15, QFont::Bold));
        item->setForeground(skin.titleColor);
        // Without the selectable flag a heading is plain text, and it gets no id, so clicking it
        // opens nothing.
        item->setFlags(Qt::ItemIsEnabled);
        m_findings->addItem(item);
    };
    auto line = [&](const HealthItem& finding, const QString& text, const QColor& color) {
        auto* item = new QListWidgetItem(QStringLiteral("    ") + text);
        item->setData(kIdRole, finding.id);
        item->setForeground(color);
        item->setToolTip(QStringLiteral("在密码列表中显示"));
        m_findings->addItem(item);
    };
    // A section lists its first lines only (the digest keeps no more): a large vault's thousands of
    // lines would stall the page. The others are counted, never built.
    auto rest = [&](qsizetype total, qsizetype shown) {
        // With 1200 weak passwords and 500 listed, the last line says 700 more. If all are listed,
        // no such line is added.
        if (total <= shown)
            return;
        auto* item = new QListWidgetItem(QStringLiteral("    … 还有 %1 条").arg(total - shown));
        item->setForeground(skin.textColor);
        m_findings->addItem(item);
    };
    if (r.weakCount > 0) {
        heading(QStringLiteral("弱密码 (%1)").arg(r.weakCount));
        for (const HealthItem& item : r.weak)
            line(item, recordText(item) + QStringLiteral(" — ") + item.detail,
                 StrengthColors::forScore(item.score));
        rest(r.weakCount, r.weak.size());
    }
    if (r.reusedGroupCount > 0) {
        heading(QStringLiteral("重复使用 (%1 组)").arg(r.reusedGroupCount));
        for (const HealthDigest::ReusedLine& reused : r.reused)
            line(reused.item,
                 recordText(reused.item) + QStringLiteral(" — %1 个记录使用同一密码").arg(reused.groupSize),
                 skin.textColor);
        // The heading counts groups, but each line is one record, so the remainder is counted in
        // records. Groups of 4, 2 and 2 give a heading of 3 and up to 8 lines.
        rest(r.reusedRecordCount, r.reused.size());
    }
    if (r.oldCount > 0) {
        heading(QStringLiteral("超过一年未修改 (%1)").arg(r.oldCount));
        for (const HealthItem& item : r.old)
            line(item, recordText(item) + QStringLiteral(" — 上次修改 ") + item.detail, skin.textColor);
        rest(r.oldCount, r.old.size());
    }
    if (r.insecureUrlCount > 0) {
        heading(QStringLiteral("未加密的网址 (%1)").arg(r.insecureUrlCount));
        for (const HealthItem& item : r.insecureUrl)
            line(item, recordText(item) + QStringLiteral(" — ") + item.detail, skin.textColor);
        rest(r.insecureUrlCount, r.insecureUrl.size());
    }
    // An empty list means "no problems" only if the check ended with status Ok. For other results
    // the list stays empty.
    if (m_findings->count() == 0 && r.status == HealthReport::Status::Ok)
        heading(QStringLiteral("没有发现问题"));
}
