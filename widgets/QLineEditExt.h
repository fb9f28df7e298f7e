#pragma once

#include <QColor>
#include <QLineEdit>
#include <QList>
#include <QValidator>

// The program's numeric input field. The value is the text read as a number
// (text that is not a finite number reads as 0); there is no separate numeric state,
// and every change reaches listeners through QLineEdit's own signals:
// editingFinished after a typed edit, a step or a reset (stepDirection() tells
// a step from a typed edit while it is emitted), returnPressed when a drag ends.
//
// In drag mode the field rests read-only and is stepped by a left-button drag,
// the wheel or the Up/Down keys; a click without drag or keyboard focus makes it
// editable until the edit ends. A range is in force only while maximum > minimum.
// GUI thread only.
class QLineEditExt : public QLineEdit
{
public:
    // Checks and corrects the field's text when an edit ends. Never answers
    // Invalid, so anything may be typed; fixup clamps to the range and snaps to
    // the allowed values when they are strict.
    class QValidatorExt : public QValidator
    {
    public:
        explicit QValidatorExt(QObject* parent = nullptr);

        void setRange(double minimum, double maximum, int decimals, bool clampBelow, bool clampAbove);
        // Allowed values in ascending order; empty allows every value.
        void setValues(const QList<double>& values, bool strict);

        State validate(QString& input, int& pos) const override;
        void fixup(QString& input) const override;

    private:
        double m_minimum = 0.0;
        double m_maximum = 0.0;
        bool m_clampBelow = true;
        bool m_clampAbove = true;
        int m_decimals = 0;
        QList<double> m_values;
        bool m_strict = true;
    };

    enum BarStyle : int { BarFromLeft = 1, BarToRight = 2, BarMarker = 8 };

    explicit QLineEditExt(QWidget* parent = nullptr);
    QLineEditExt(const QString& text, QWidget* parent = nullptr);
    ~QLineEditExt() override;

    // Set-up; each but setPixelsPerStep ends with endEdit, so the current text
    // is checked against the new set-up at once.
    void setRange(double minimum, double maximum, int decimals, bool clampBelow = true, bool clampAbove = true);
    // Starts a new stepping set-up: clears steps, curve and value lists.
    void setDragMode(bool on);
    // Plain steps; fineStep (0 = step) applies while Ctrl is held. A step of 0 leaves drag mode.
    void setStep(double step, double fineStep = 0.0);
    // steps (fineSteps with Ctrl) cover the whole range along t^exponent; needs a range.
    void setStepCurve(int steps, int fineSteps, double exponent);
    // Ascending values stepped through; fineValues (empty = values) apply with Ctrl
    // and are the values the validator accepts when strict.
    void setValueList(const QList<double>& values, const QList<double>& fineValues, bool strict);
    // Pointer travel of one drag step, for mouse and for a one-finger touch.
    void setPixelsPerStep(int mouse, int touch);
    // NaN means no default: double-click and resetToDefault then do nothing.
    void setDefaultValue(double value);
    void setValue(double value);

    // Appearance.
    void setLabelAndUnit(const QString& label, const QString& unit, bool valueBar, int rightMargin,
                         Qt::Alignment alignment);
    void setUnit(const QString& unit);
    // Where something beside the field names it (a heading, a row title),
    // the field may leave its label out: it then neither draws nor makes
    // room for it. Shown by default.
    void setLabelShown(bool shown);
    bool isLabelShown() const { return m_labelShown; }
    void setValueBar(bool on);
    void setBarStyle(BarStyle style, int markerWidth);

    // The label and the unit as last given, without the blanks the field
    // draws between them and the value.
    QString label() const { return m_label.isEmpty() ? QString() : m_label.chopped(1); }
    QString unit() const { return m_unit.isEmpty() ? QString() : m_unit.mid(1); }
    double value() const;
    int intValue() const;              // rounded, halves toward +infinity
    int stepDirection() const;         // +1 / -1 while a step emits editingFinished, else 0
    double defaultValue() const { return m_defaultValue; }
    bool isDragMode() const { return m_dragMode; }

    void stepUp();
    void stepDown();
    void resetToDefault();
    // Clears the selection, closes the touch keyboard this field opened, corrects
    // the text through the validator and, in drag mode, makes the field read-only.
    void endEdit();
    void updateTextMargins();

    // A numeric field (one with a label, a unit or drag stepping) is never
    // laid out narrower than its label, whole value and unit; a plain text
    // field keeps the line edit's hints and scrolls.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    // The minimum width with the label shown or left out, whichever it is now.
    int minimumWidthWithLabel(bool shown) const;
    // Lays a numeric field out `width` pixels wide, or wider when its label,
    // whole value and unit need more (a style sheet's padding, a longer value).
    void setFittedWidth(int width);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A style sheet's font reaches the field after its label and unit were
    // measured: they are measured again with it.
    void changeEvent(QEvent* event) override;

private:
    // Where the field draws its texts, in widget pixels: the left ends of the
    // label and of the unit, and the baseline they share with the value.
    struct TextPlaces
    {
        int label = 0;
        int unit = 0;
        int baseline = 0;
    };
    TextPlaces textPlaces() const;
    // The label as drawn: empty while it is left out.
    QString shownLabel() const;
    // The width that holds `label`, the whole value and the unit.
    int wholeTextWidth(const QString& label) const;

    void init();
    bool isNumeric() const;
    QString format(double value) const;
    bool ctrlHeld() const;
    void finishStep(int direction);
    double barFraction(double value) const;

    double m_minimum = 0.0;
    double m_maximum = 0.0;
    bool m_clampBelow = true;
    bool m_clampAbove = true;
    int m_decimals = 0;
    double m_step = 0.0;
    double m_fineStep = 0.0;
    int m_stepCount = 0;
    int m_fineStepCount = 0;
    double m_curveExponent = 1.0;
    QList<double> m_values;
    QList<double> m_fineValues;
    bool m_dragMode = false;
    double m_defaultValue;
    int m_mousePixelsPerStep = 8;
    int m_touchPixelsPerStep = 12;
    int m_pixelsPerStep = 8;
    QPoint m_pressPosition;
    int m_dragCount = 0;
    int m_wheelAccumulator = 0;
    bool m_keyboardOpened = false;
    int m_stepDirection = 0;
    bool m_valueBar = false;
    BarStyle m_barStyle = BarFromLeft;
    int m_markerWidth = 0;
    int m_fittedWidth = 0;
    QString m_label;
    bool m_labelShown = true;
    QString m_unit;
    QValidatorExt m_validator;
    QColor m_barBackground;
};
