#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAbstractItemView;
class QTimer;
class QWidget;

// Measurements the control channel reports to the benchmarks of the whole program.
namespace TestControl {
// The longest stretch the user-interface thread could not answer (a timer due every millisecond
// came that much late), since the last take; and the most processor time the thread used in one
// such stretch (on a busy machine a stretch also holds time given to other processes).
class BusyStretchProbe : public QObject {
public:
    explicit BusyStretchProbe(QObject* parent);
    // "<longest stretch> <most processor time in one>", in milliseconds; starts a new measurement.
    QString take();

private:
    QTimer* m_tick;
    QElapsedTimer m_sinceTick;
    qint64 m_longestNs = 0;
    qint64 m_cpuAtTick = -1;
    qint64 m_longestCpuNs = 0;
};

// Time from an action to the shown record list changing and being painted again.
class ListChangeProbe : public QObject {
public:
    // done gets the milliseconds, or a negative number when nothing changed within timeoutMs.
    ListChangeProbe(QAbstractItemView* list, int timeoutMs, std::function<void(double)> done);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void changed();
    void finish(double ms);

    QPointer<QAbstractItemView> m_list;
    QElapsedTimer m_clock;
    bool m_changed = false;
    std::function<void(double)> m_done;
};

// The record list the user sees now (the shown page's), or null.
QAbstractItemView* shownRecordList(QWidget* window);
// Whether every shown record page has loaded its current list and has no change in flight, and
// a shown health page has its check's result.
bool shownPagesSettled(QWidget* window);
} // namespace TestControl
