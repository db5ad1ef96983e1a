#include "pages/health_page.h"

#include "core/category_provider.h"
#include "core/database/db_helper.h"
#include "skin/app_theme.h"
#include "skin/skin_provider.h"
#include "skin/strength_colors.h"
#include "utils/off_thread.h"
#include "widgets/flat_button.h"
#include "widgets/skin_label.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

namespace {
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kLinesPerSection = 500;

QList<HealthRecord> toHealthRecords(const QList<QVariantMap>& rows) {
    QList<HealthRecord> records;
    records.reserve(rows.size());
    for (const QVariantMap& row : rows) {
        HealthRecord r;
        r.id = row.value(QStringLiteral("id")).toString();
        r.name = row.value(QStringLiteral("name")).toString();
        r.account = row.value(QStringLiteral("account")).toString();
        r.url = row.value(QStringLiteral("url")).toString();
        r.updateTime = row.value(QStringLiteral("update_time")).toString();
        r.storedPassword = row.value(QStringLiteral("password")).toString().toUtf8();
        records.append(r);
    }
    return records;
}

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
    layout->addWidget(m_findings, 1);

    connect(m_check, &QAbstractButton::clicked, this, [this] { runCheck(); });
    connect(m_findings, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QString id = recordIdOf(item);
        if (!id.isEmpty())
            Q_EMIT recordChosen(id);
    });
    followSkin(this, [this] { applySkin(); });
}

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
    if (m_report)
        showReport();
}

void HealthPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_checkedVersion != CategoryProvider::instance().dataVersion())
        runCheck();
}

QCoro::Task<void> HealthPage::runCheck() {
    const quint64 generation = ++m_generation;
    m_checkedVersion = CategoryProvider::instance().dataVersion();
    QPointer<HealthPage> self(this);
    m_progress->setText(QStringLiteral("正在读取记录…"));
    try {
        const QList<QVariantMap> rows = co_await DBHelper::getAllPasswords();
        if (!self || generation != m_generation)
            co_return;
        auto convert = [rows] { return toHealthRecords(rows); };
        QList<HealthRecord> records = co_await OffThread::run(convert);
        if (!self || generation != m_generation)
            co_return;
        HealthCheck::Progress progress = [self, generation](int done, int total) {
            if (self && generation == self->m_generation)
                self->m_progress->setText(QStringLiteral("正在检查 %1/%2").arg(done).arg(total));
        };
        HealthReport report = co_await HealthCheck::run(std::move(records), progress);
        if (!self || generation != m_generation)
            co_return;
        m_report = std::move(report);
        m_progress->clear();
        showReport();
    } catch (const std::exception& e) {
        if (!self || generation != m_generation)
            co_return;
        m_progress->setText(QStringLiteral("体检失败: ") + errorText(e));
    }
    Q_EMIT checkFinished();
}

void HealthPage::showReport() {
    const HealthReport& r = *m_report;
    QString summary =
        r.score ? QStringLiteral("安全评分 %1 / 100").arg(*r.score) : QStringLiteral("安全评分 —");
    summary += QStringLiteral("\n弱密码 %1 · 重复使用 %2 · 超过一年未修改 %3 · 未加密的网址 (http) %4")
                   .arg(r.weak.size())
                   .arg(r.reusedRecordCount())
                   .arg(r.old.size())
                   .arg(r.insecureUrl.size());
    if (!r.statusMessage.isEmpty())
        summary += QStringLiteral("\n") + r.statusMessage;
    else if (r.unreadableCount > 0)
        summary += QStringLiteral("\n%1 条密码无法解密，未检查").arg(r.unreadableCount);
    m_summary->setText(summary);

    const SkinItem& skin = currentSkin();
    m_findings->clear();
    auto heading = [&](const QString& text) {
        auto* item = new QListWidgetItem(text, m_findings);
        QFont font = AppTheme::font(15, QFont::Bold);
        item->setFont(font);
        item->setForeground(skin.titleColor);
        item->setFlags(Qt::ItemIsEnabled);
    };
    // A section lists its first lines only: a large vault's thousands of lines would stall the page.
    int shownInSection = 0;
    int hiddenInSection = 0;
    auto line = [&](const HealthItem& finding, const QString& text, const QColor& color) {
        if (shownInSection >= kLinesPerSection) {
            ++hiddenInSection;
            return;
        }
        ++shownInSection;
        auto* item = new QListWidgetItem(QStringLiteral("    ") + text, m_findings);
        item->setData(kIdRole, finding.id);
        item->setForeground(color);
        item->setToolTip(QStringLiteral("在密码列表中显示"));
    };
    auto endSection = [&] {
        if (hiddenInSection > 0) {
            auto* item =
                new QListWidgetItem(QStringLiteral("    … 还有 %1 条").arg(hiddenInSection), m_findings);
            item->setForeground(skin.textColor);
        }
        shownInSection = 0;
        hiddenInSection = 0;
    };
    if (!r.weak.isEmpty()) {
        heading(QStringLiteral("弱密码 (%1)").arg(r.weak.size()));
        for (const HealthItem& item : r.weak)
            line(item, recordText(item) + QStringLiteral(" — ") + item.detail,
                 StrengthColors::forScore(item.score));
        endSection();
    }
    if (!r.reused.isEmpty()) {
        heading(QStringLiteral("重复使用 (%1 组)").arg(r.reused.size()));
        for (const ReusedGroup& group : r.reused) {
            for (const HealthItem& item : group.records)
                line(item,
                     recordText(item) + QStringLiteral(" — %1 个记录使用同一密码").arg(group.records.size()),
                     skin.textColor);
        }
        endSection();
    }
    if (!r.old.isEmpty()) {
        heading(QStringLiteral("超过一年未修改 (%1)").arg(r.old.size()));
        for (const HealthItem& item : r.old)
            line(item, recordText(item) + QStringLiteral(" — 上次修改 ") + item.detail, skin.textColor);
        endSection();
    }
    if (!r.insecureUrl.isEmpty()) {
        heading(QStringLiteral("未加密的网址 (%1)").arg(r.insecureUrl.size()));
        for (const HealthItem& item : r.insecureUrl)
            line(item, recordText(item) + QStringLiteral(" — ") + item.detail, skin.textColor);
        endSection();
    }
    if (m_findings->count() == 0 && r.status == HealthReport::Status::Ok)
        heading(QStringLiteral("没有发现问题"));
}
