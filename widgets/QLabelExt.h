#pragma once

#include <QLabel>

// A label that emits clicked when pressed with any button. GUI thread only.
class QLabelExt : public QLabel
{
    Q_OBJECT

public:
    explicit QLabelExt(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
