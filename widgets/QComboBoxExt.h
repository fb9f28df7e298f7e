#pragma once

#include <QComboBox>

// The program's combo box: the wheel steps exactly one item per notch (60 or
// more of collected angle, in either direction), never more, and never wraps.
// Changes reach listeners through currentIndexChanged only. GUI thread only.
class QComboBoxExt : public QComboBox
{
public:
    explicit QComboBoxExt(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    int m_wheelAccumulator = 0;
};
