#pragma once
// A progress gauge: a horizontal bar showing how far a run has come, with its percentage.

#include "engine/run/Request.h" // RunProgress

#include <QColor>
#include <QWidget>

/// Horizontal bar gauge from 0 to maxValue; shows the percentage done as text. It repaints
/// itself at once whenever the shown percentage changes, so it advances even while the
/// event loop is busy with the run that drives it.
class Gauge : public QWidget, public RunProgress {
    Q_OBJECT
public:
    explicit Gauge(QWidget *parent = nullptr);

    void setProgress(int value) override;
    int progress() const { return m_progress; }
    void setMaxValue(int value) override;
    int maxValue() const { return m_max; }
    /// Whole percent done, truncated (0 when the range is empty).
    int percentDone() const;

    void setBarColor(const QColor &color);
    QColor barColor() const { return m_barColor; }
    /// The colour of the percentage where it lies over the bar: white on a dark bar, black on a
    /// light one (black on the white of the empty part).
    static QColor TextColourOn(const QColor &background);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void changed(int oldPercent);

    int m_progress = 0;
    int m_max = 100;
    QColor m_barColor = Qt::black;
};
