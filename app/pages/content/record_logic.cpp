/*
 * Holds the record page's logic as free functions that keep no state between calls apart from two
 * compiled patterns. A reorder runs in two halves: moveRow builds the renumbered list and settles
 * the moved row's pinned value, then orderChanges compares that list with the old one to find the
 * rows to store; planReorder runs both. The two halves agree only because both map a new index to
 * its old one through indexBeforeMove, with the same clamped source index. The other functions
 * turn stored values into display text, one-time-code timing, a selection index or a yes/no on
 * opening an address.
 */
#include "pages/content/record_logic.h"

#include "utils/url_menu.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>

namespace RecordLogic {

int indexOfId(const RecordRows& rows, const QString& id) {
    // A null id means that no record is wanted, while an empty but non-null id is still searched
    // for.
    if (id.isNull())
        return -1;
    // Converted once ahead of the loop, since a long list compares it with many rows; the first
    // match wins.
    const QByteArray wanted = id.toUtf8();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).idUtf8() == wanted)
            return i;
    }
    return -1;
}

int selectionAfterLoad(const RecordRows& rows, const QString& keepId) {
    if (rows.isEmpty())
        return -1;
    // A kept record that the new load no longer holds falls through to the first row, so a
    // non-empty list gets a selection either way.
    if (!keepId.isNull()) {
        const int kept = indexOfId(rows, keepId);
        if (kept >= 0)
            return kept;
    }
    return 0;
}

QString formatTime(const QString& stored) {
    const QString unknown = QStringLiteral("未知时间");
    if (stored.isEmpty() || stored == unknown)
        return unknown;
    // Groups 1-3 are the date, 4-6 the time, 7 the fraction, 8 the whole zone and 9-11 its sign,
    // hours and minutes. Separators are optional, so "20240305T0709" matches too, and a zone is
    // accepted only after a time.
    static const QRegularExpression iso(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
        R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch m = iso.match(stored);
    if (!m.hasMatch())
        return stored;
    // A part missing from the text is captured as empty and becomes 0, so "2024-03-05" reads as
    // midnight.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int ms = 0;
    // Padding before the cut gives milliseconds from a fraction of any length: "5" becomes 500 and
    // "123456" becomes 123.
    if (!m.captured(7).isEmpty())
        ms = (m.captured(7) + QStringLiteral("000")).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    // The pattern checks digits, not ranges: "2024-02-30" matches but is no date, so it is shown
    // as stored.
    if (!date.isValid() || !time.isValid())
        return stored;
    QDateTime when;
    const QString zone = m.captured(8).trimmed();
    // Text without a zone is taken as local time already and is not shifted.
    if (zone.isEmpty()) {
        when = QDateTime(date, time, Qt::LocalTime);
    } else {
        int offset = 0;
        // "Z" has no sign group and keeps offset 0; "-0530" gives -(5 * 3600 + 30 * 60) = -19800
        // seconds.
        if (!m.captured(9).isEmpty()) {
            offset = m.captured(10).toInt() * 3600 + m.captured(11).toInt() * 60;
            if (m.captured(9) == QLatin1String("-"))
                offset = -offset;
        }
        when = QDateTime(date, time, QTimeZone(offset)).toLocalTime();
    }
    const QDate d = when.date();
    const QTime t = when.time();
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return QString::number(d.year()) + QLatin1Char('-') + two(d.month()) + QLatin1Char('-') + two(d.day()) +
           QLatin1Char(' ') + two(t.hour()) + QLatin1Char(':') + two(t.minute()) + QLatin1Char(':') +
           two(t.second());
}

// Name, account and password keep their labels even when empty, while an empty address or note
// drops its whole line. The note brings its own leading line break, so without one the text ends
// right after the password.
QString detailsText(const QVariantMap& record, const QString& decryptedPassword) {
    QString text =
        QStringLiteral("名称: ") + record.value(QStringLiteral("name")).toString() + QLatin1Char('\n');
    const QString url = record.value(QStringLiteral("url")).toString();
    if (!url.isEmpty())
        text += QStringLiteral("网址: ") + url + QLatin1Char('\n');
    text += QStringLiteral("账号: ") + record.value(QStringLiteral("account")).toString() + QLatin1Char('\n');
    text += QStringLiteral("密码: ") + decryptedPassword;
    const QString notes = record.value(QStringLiteral("notes")).toString();
    if (!notes.isEmpty())
        text += QStringLiteral("\n备注: ") + notes;
    return text;
}

int totpSecondsLeft(const QDateTime& now) {
    // Second 44 gives 30 - 14 = 16. The result for a valid time is 1 to 30 and never 0;
    // SelectedRecord::tick takes 30 as the start of a new step.
    return 30 - now.time().second() % 30;
}

qint64 totpStep(qint64 msSinceEpoch) {
    // Rounds down for negative times as well: -1 gives -30000 / 30000 = -1, where plain division
    // would give 0 and merge it with the first step after the epoch.
    return msSinceEpoch >= 0 ? msSinceEpoch / 30000 : (msSinceEpoch - 29999) / 30000;
}

bool isOpenableAddress(const QString& url) {
    // A scheme other than http(s) ("file:", "javascript:", "mailto:") is refused before the
    // normalising step could turn it into a web address; "host:port" is not a scheme.
    static const QRegularExpression otherScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?!\\d)"));
    const QString trimmed = url.trimmed();
    if (otherScheme.match(trimmed).hasMatch() &&
        !trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return false;
    const QString address = UrlMenu::normalize(url);
    if (address.isEmpty())
        return false;
    // The normalised text is judged again by its parsed form; a QUrl can be valid without a host,
    // so the host is tested separately.
    const QUrl parsed(address);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !parsed.host().isEmpty();
}

namespace {
// Where the row at index i after a move from `from` to `to` (its new index) was before it: the rows
// between the two places shift by one.
int indexBeforeMove(int i, int from, int to) {
    // Here `to` is the row's final index, not a gap. Moving 1 to 3 turns A B C D into A C D B, so
    // new indices 1, 2, 3 come from 2, 3, 1.
    if (i == to)
        return from;
    if (from < to && i >= from && i < to)
        return i + 1;
    if (from > to && i > to && i <= from)
        return i - 1;
    return i;
}
} // namespace

ReorderPlan moveRow(const RecordRows& rows, int from, int to) {
    ReorderPlan plan;
    const int n = int(rows.size());
    // Must come before the clamps: with no rows the upper bound would be -1, below the lower one,
    // which std::clamp does not allow.
    if (n == 0) {
        plan.rows = rows;
        return plan;
    }
    from = std::clamp(from, 0, n - 1);
    to = std::clamp(to, 0, n);
    // Taking the row out closes one place above a later gap: from 1 to gap 3 lands at index 2,
    // from 3 to gap 1 at index 1. Gaps `from` and `from + 1` both leave the row where it is.
    const int k = from < to ? to - 1 : to;
    // Built in its new order and renumbered in one pass: a long list is copied once, not copied
    // and then shifted.
    plan.rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        plan.rows.append(rows.at(indexBeforeMove(i, from, k)));
        plan.rows.last().sortOrder = i;
    }
    RecordRow& row = plan.rows[k];
    qint64 pinned = row.pinned;
    // Pinned rows sort first, so a row dropped inside one group takes that group's value or it
    // would jump away on the next load. With pinned values 1, 1, 0, 0, moving the last row to
    // index 1 pins it; at index 2, on the border, it keeps its own 0.
    if (k > 0 && k < n - 1) {
        const qint64 above = plan.rows.at(k - 1).pinned;
        const qint64 below = plan.rows.at(k + 1).pinned;
        if (above == 1 && below == 1)
            pinned = 1;
        else if (above == 0 && below == 0)
            pinned = 0;
    } else if (k == 0) {
        // The first place has only a lower neighbour, and a single row has none and keeps its
        // value.
        if (n >= 2 && plan.rows.at(1).pinned == 1)
            pinned = 1;
    } else if (k == n - 1 && plan.rows.at(k - 1).pinned == 0) {
        pinned = 0;
    }
    row.pinned = pinned;
    plan.newIndex = k;
    return plan;
}

QList<OrderChange> orderChanges(const RecordRows& before, const RecordRows& after, int from, int newIndex) {
    QList<OrderChange> changes;
    const int n = int(after.size());
    if (n == 0 || before.size() != after.size() || newIndex < 0)
        return changes;
    // The same clamp as in moveRow; a different source index would pair rows with the wrong old
    // ones.
    from = std::clamp(from, 0, n - 1);
    for (int i = 0; i < n; ++i) {
        const RecordRow& stored = before.at(indexBeforeMove(i, from, newIndex));
        const RecordRow& row = after.at(i);
        // With stored orders 0, 1, 2, 3, moving the last row to index 1 lists three rows and
        // leaves out the first. A row that stayed in place is listed too when its stored number
        // differs from its index.
        if (stored.sortOrder != i || stored.pinned != row.pinned)
            changes.append({row.id(), i, row.pinned});
    }
    return changes;
}

ReorderPlan planReorder(const RecordRows& rows, int from, int to) {
    ReorderPlan plan = moveRow(rows, from, to);
    if (!rows.isEmpty())
        plan.changes =
            orderChanges(rows, plan.rows, std::clamp(from, 0, int(rows.size()) - 1), plan.newIndex);
    return plan;
}

void sortByPinned(RecordRows& rows) {
    // These are the first two sort keys of buildRecordQuery; being stable, the sort leaves ties in
    // the order they had, such as the query's newest-first.
    std::stable_sort(rows.begin(), rows.end(), [](const RecordRow& a, const RecordRow& b) {
        if (a.pinned != b.pinned)
            return a.pinned > b.pinned;
        return a.sortOrder < b.sortOrder;
    });
}

} // namespace RecordLogic
