#pragma once
// What unify-run needs besides the engine: the keys of records built from the kind's list as the
// window builds them, and a progress that reports each step.

#include "RunOptions.h"

#include "engine/run/Request.h"

#include <QStringList>

#include <functional>

/// A progress that keeps its values and, when asked, reports each change.
class ReportingProgress : public RunProgress {
public:
    /// Called with (progress, maximum) after every change of the progress.
    std::function<void(int, int)> onProgress;

    void setProgress(int value) override;
    void setMaxValue(int value) override { m_max = value; }

private:
    int m_progress = 0;
    int m_max = 100;
};

/// The RecordKey of the listed record with that code, built from its row as the marks build
/// it; throws std::runtime_error when the list has no such record.
QString recordKeyForCode(const KindOfRecord &kind, qint64 code);
/// The keys of the first n listed records other than the principal, in list order.
QStringList firstRecordKeys(const KindOfRecord &kind, qint64 principalCode, int n);
