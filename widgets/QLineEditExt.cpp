/*
 * Edits a number as text and lets the user step it by dragging, wheel or arrow keys. The text is
 * the only store of the value: value() parses it, and the setters and steps write it, then call
 * endEdit(), which repairs it with the validator and makes a drag-mode field read-only again.
 * Steps follow a fixed size, a curve or a value list, and finishStep() announces them through
 * editingFinished. Label and unit are not part of the text; they are painted into margins kept
 * free for them.
 */
#include "widgets/QLineEditExt.h"
#include "pluginapi/Rounding.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QTouchEvent>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace {

QString formatNumber(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Text that is not a finite number ("abc", but also "nan" and "inf", which the
// conversion would accept) reads as 0, so no non-finite value reaches a caller.
double readNumber(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

} // namespace

// ---------------------------------------------------------------------------
// QValidatorExt

QLineEditExt::QValidatorExt::QValidatorExt(QObject* parent)
    : QValidator(parent)
{
}

void QLineEditExt::QValidatorExt::setRange(double minimum, double maximum, int decimals, bool clampBelow,
                                           bool clampAbove)
{
    m_minimum = minimum;
    m_maximum = maximum;
    m_decimals = decimals;
    m_clampBelow = clampBelow;
    m_clampAbove = clampAbove;
}

void QLineEditExt::QValidatorExt::setValues(const QList<double>& values, bool strict)
{
    m_values = values;
    m_strict = strict;
}

// Never answers Invalid, so no keystroke is refused: with a minimum of 10, a user typing 50 has to
// pass through 5. Intermediate marks the text for fixup() when editing ends.
QValidator::State QLineEditExt::QValidatorExt::validate(QString& input, int&) const
{
    const double v = readNumber(input);
    const bool ranged = m_maximum > m_minimum;
    if (ranged && m_clampBelow && v < m_minimum)
        return Intermediate;
    if (ranged && m_clampAbove && v > m_maximum)
        return Intermediate;
    if (!m_values.isEmpty() && m_strict && !m_values.contains(v))
        return Intermediate;
    return Acceptable;
}

// Each stage reads the text the one before wrote: lower limit, upper limit, value list. With a
// range of 0 to 10, both clamps and 1 decimal, "15" becomes "15.0" and then "10.0".
void QLineEditExt::QValidatorExt::fixup(QString& input) const
{
    const bool ranged = m_maximum > m_minimum;
    if (ranged && m_clampBelow)
        input = formatNumber(std::max(readNumber(input), m_minimum), m_decimals);
    if (ranged && m_clampAbove)
        input = formatNumber(std::min(readNumber(input), m_maximum), m_decimals);
    if (!m_values.isEmpty() && m_strict) {
        const double v = readNumber(input);
        // Snaps down to the last entry not above the value, which needs an ascending list: with 1,
        // 2, 5 the value 3 stops at 5 and takes 2. A value below the first entry takes the first.
        for (int i = 0; i < m_values.size(); ++i) {
            if (m_values.at(i) > v) {
                input = formatNumber(m_values.at(std::max(0, i - 1)), m_decimals);
                return;
            }
        }
        // Without a range in force there is no maximum to respect.
        const double last = m_values.last();
        input = formatNumber(ranged ? std::min(last, m_maximum) : last, m_decimals);
    }
}

// ---------------------------------------------------------------------------
// QLineEditExt

QLineEditExt::QLineEditExt(QWidget* parent)
    : QLineEdit(parent)
    , m_defaultValue(std::numeric_limits<double>::quiet_NaN())
    , m_validator(this)
{
    init();
}

QLineEditExt::QLineEditExt(const QString& text, QWidget* parent)
    : QLineEdit(text, parent)
    , m_defaultValue(std::numeric_limits<double>::quiet_NaN())
    , m_validator(this)
{
    init();
}

QLineEditExt::~QLineEditExt()
{
    // The validator is a member: detach it before QWidget tears down children.
    setValidator(nullptr);
}

void QLineEditExt::init()
{
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(true);
    setValidator(&m_validator);
    // Steps and resets emit this signal too, so endEdit() runs again for them; it does not emit
    // editingFinished itself, so nothing recurses.
    connect(this, &QLineEdit::editingFinished, this, [this] { endEdit(); });
    // A longer number asks its layout for the room to show it whole.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (isNumeric())
            updateGeometry();
    });
}

bool QLineEditExt::isNumeric() const
{
    return m_dragMode || !m_label.isEmpty() || !m_unit.isEmpty();
}

QSize QLineEditExt::minimumSizeHint() const
{
    QSize hint = QLineEdit::minimumSizeHint();
    if (isNumeric())
        hint.setWidth(std::max(hint.width(), wholeTextWidth(shownLabel())));
    return hint;
}

int QLineEditExt::minimumWidthWithLabel(bool shown) const
{
    const int hint = QLineEdit::minimumSizeHint().width();
    return isNumeric() ? std::max(hint, wholeTextWidth(shown ? m_label : QString())) : hint;
}

int QLineEditExt::wholeTextWidth(const QString& label) const
{
    // Label, whole value and unit side by side, within the frame and padding
    // the style gives the line, its side margins of 2 pixels each and the
    // cursor's pixel.
    QStyleOptionFrame option;
    initStyleOption(&option);
    // The difference between the widget and its contents rectangle is the part that is not text,
    // so the current width cancels out.
    const int frame = width() - style()->subElementRect(QStyle::SE_LineEditContents, &option, this).width();
    const QFontMetrics metrics(font());
    const int text = metrics.horizontalAdvance(label) + metrics.horizontalAdvance(this->text())
                     + metrics.horizontalAdvance(m_unit) + 1;
    return frame + 4 + text;
}

QSize QLineEditExt::sizeHint() const
{
    if (m_fittedWidth > 0)
        return QSize(std::max(m_fittedWidth, minimumSizeHint().width()), QLineEdit::sizeHint().height());
    return QLineEdit::sizeHint().expandedTo(minimumSizeHint());
}

// The Fixed policy makes a layout take the width from sizeHint() as it is; the hint can still grow
// when the whole text needs more room.
void QLineEditExt::setFittedWidth(int width)
{
    m_fittedWidth = width;
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Fixed);
    setSizePolicy(policy);
    updateGeometry();
}

QString QLineEditExt::format(double value) const
{
    return formatNumber(value, m_decimals);
}

bool QLineEditExt::ctrlHeld() const
{
    return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
}

// The limits are held twice, here for steps and bar and in the validator for repairs, and must
// change together. The closing endEdit() brings the present text into the new range.
void QLineEditExt::setRange(double minimum, double maximum, int decimals, bool clampBelow, bool clampAbove)
{
    m_minimum = minimum;
    m_maximum = maximum;
    m_decimals = decimals;
    m_clampBelow = clampBelow;
    m_clampAbove = clampAbove;
    m_validator.setRange(minimum, maximum, decimals, clampBelow, clampAbove);
    endEdit();
}

// Clears every step setting, so the setters below call it first and store their values afterwards.
// This also keeps fixed step, curve and list from being set together.
void QLineEditExt::setDragMode(bool on)
{
    m_step = 0.0;
    m_fineStep = 0.0;
    m_stepCount = 0;
    m_fineStepCount = 0;
    m_values.clear();
    m_fineValues.clear();
    m_validator.setValues({}, true);
    m_dragMode = on;
    updateGeometry();
    endEdit();
}

void QLineEditExt::setStep(double step, double fineStep)
{
    setDragMode(step > 0.0);
    m_step = step;
    m_fineStep = fineStep != 0.0 ? fineStep : step;
    endEdit();
}

// A position t from 0 to 1 stands for minimum + t^exponent * span, so an exponent above 1 gives
// finer steps near the minimum. The exponent must not be 0, and without a maximum above the
// minimum the curve is not used.
void QLineEditExt::setStepCurve(int steps, int fineSteps, double exponent)
{
    setDragMode(true);
    m_stepCount = steps;
    m_fineStepCount = fineSteps;
    m_curveExponent = exponent;
    endEdit();
}

void QLineEditExt::setValueList(const QList<double>& values, const QList<double>& fineValues, bool strict)
{
    setDragMode(!values.isEmpty());
    m_values = values;
    m_fineValues = fineValues.isEmpty() ? values : fineValues;
    // The validator gets the fine list, or a strict check would reject values reached with Ctrl.
    // With strict set, coarse values must therefore be in the fine list as well.
    m_validator.setValues(m_fineValues, strict);
    endEdit();
}

void QLineEditExt::setPixelsPerStep(int mouse, int touch)
{
    m_mousePixelsPerStep = mouse;
    // This field is the distance in force; event() switches it for a finger and back. A value of 0
    // or less turns dragging off.
    m_pixelsPerStep = mouse;
    m_touchPixelsPerStep = touch;
}

void QLineEditExt::setDefaultValue(double value)
{
    m_defaultValue = value;
    setText(format(value));
    endEdit();
}

// Emits no editingFinished, so a slot on that signal can call it without triggering itself.
void QLineEditExt::setValue(double value)
{
    setText(format(value));
    endEdit();
}

void QLineEditExt::setLabelAndUnit(const QString& label, const QString& unit, bool valueBar, int rightMargin,
                                   Qt::Alignment alignment)
{
    setContentsMargins(0, 0, rightMargin, 0);
    setAlignment(alignment);
    m_valueBar = valueBar;
    m_label = label.isEmpty() ? QString() : label + QLatin1Char(' ');
    updateTextMargins();
    update();
    m_unit = unit.isEmpty() ? QString() : QLatin1Char(' ') + unit;
    updateTextMargins();
    update();
}

void QLineEditExt::setLabelShown(bool shown)
{
    if (shown == m_labelShown)
        return;
    m_labelShown = shown;
    updateTextMargins();
    updateGeometry();
    update();
}

QString QLineEditExt::shownLabel() const
{
    return m_labelShown ? m_label : QString();
}

void QLineEditExt::setUnit(const QString& unit)
{
    m_unit = unit.isEmpty() ? QString() : QLatin1Char(' ') + unit;
    updateTextMargins();
    update();
}

void QLineEditExt::setValueBar(bool on)
{
    m_valueBar = on;
    update();
}

void QLineEditExt::setBarStyle(BarStyle style, int markerWidth)
{
    m_barStyle = style;
    m_markerWidth = markerWidth;
    update();
}

double QLineEditExt::value() const
{
    return readNumber(text());
}

int QLineEditExt::intValue() const
{
    return roundHalfUpToInt(value());
}

// Nonzero only while finishStep() emits editingFinished, so a listener can tell a step from typed
// input.
int QLineEditExt::stepDirection() const
{
    return m_stepDirection;
}

// Uses the first that is set of fixed step, curve and list. With none set the text stays, but
// finishStep() still announces a step.
void QLineEditExt::stepUp()
{
    const double v = value();
    const bool ctrl = ctrlHeld();
    if (m_step != 0.0) {
        setText(format(v + (ctrl ? m_fineStep : m_step)));
        endEdit();
    } else if (m_stepCount != 0 && m_maximum > m_minimum) {
        const double span = m_maximum - m_minimum;
        // Finds the value's position on the curve, moves one n-th along and maps back. In a range
        // of 0 to 100 with exponent 2 and 10 steps, 25 has t = 0.5, moves to 0.6 and becomes 36.
        double t = std::pow((v - m_minimum) / span, 1.0 / m_curveExponent);
        if (std::isnan(t))  // a value below the range starts the curve at its bottom
            t = 0.0;
        // A missing fine count falls back to the plain one rather than dividing by zero.
        const int n = ctrl && m_fineStepCount != 0 ? m_fineStepCount : m_stepCount;
        double b = t + 1.0 / n;
        if (b < 0.0)
            b = 0.0;
        double candidate = std::pow(b, m_curveExponent) * span + m_minimum;
        // The step must show in the text: from 0 in that range, with 100 steps and no decimals,
        // the curve gives 0.01, which would print as 0, so the value rises by 1.
        if (std::pow(10.0, -m_decimals) > candidate - v)
            candidate = v + std::pow(10.0, -m_decimals);
        setText(format(candidate));
        endEdit();
    } else if (!m_values.isEmpty()) {
        const QList<double>& list = ctrl ? m_fineValues : m_values;
        double next = list.last();
        for (double item : list) {
            if (item > v) {
                next = item;
                break;
            }
        }
        setText(format(next));
        endEdit();
    }
    finishStep(+1);
}

void QLineEditExt::stepDown()
{
    const double v = value();
    const bool ctrl = ctrlHeld();
    if (m_step != 0.0) {
        setText(format(v - (ctrl ? m_fineStep : m_step)));
        endEdit();
    } else if (m_stepCount != 0 && m_maximum > m_minimum) {
        const double span = m_maximum - m_minimum;
        double t = std::pow((v - m_minimum) / span, 1.0 / m_curveExponent);
        if (std::isnan(t))
            t = 0.0;
        const int n = ctrl && m_fineStepCount != 0 ? m_fineStepCount : m_stepCount;
        double b = t - 1.0 / n;
        if (b < 0.0)
            b = 0.0;
        double candidate = std::pow(b, m_curveExponent) * span + m_minimum;
        // At the minimum the curve cannot go lower, so this yields one unit below it; endEdit()
        // brings that back when the lower clamp is on.
        if (std::pow(10.0, -m_decimals) > v - candidate)
            candidate = v - std::pow(10.0, -m_decimals);
        setText(format(candidate));
        endEdit();
    } else if (!m_values.isEmpty()) {
        const QList<double>& list = ctrl ? m_fineValues : m_values;
        double previous = list.last();
        // Takes the entry before the first one not below the value: in 1, 2, 5 both 5 and 3 lead
        // to 2, and 1 stays. A value above them all goes to the last.
        for (int i = 0; i < list.size(); ++i) {
            if (list.at(i) >= v) {
                previous = list.at(std::max(0, i - 1));
                break;
            }
        }
        setText(format(previous));
        endEdit();
    }
    finishStep(-1);
}

void QLineEditExt::finishStep(int direction)
{
    if (!isReadOnly())
        selectAll();
    endEdit();
    // Set only around the emit, so slots called directly see the direction and queued ones find 0
    // again.
    m_stepDirection = direction;
    emit editingFinished();
    m_stepDirection = 0;
}

void QLineEditExt::resetToDefault()
{
    if (std::isnan(m_defaultValue))
        return;
    setText(format(m_defaultValue));
    endEdit();
    endEdit();
    // The release that ends the double-click then counts as the end of a drag.
    m_dragCount = 1;
    emit editingFinished();
}

void QLineEditExt::endEdit()
{
    deselect();
    if (m_keyboardOpened) {
        QGuiApplication::inputMethod()->hide();
        m_keyboardOpened = false;
    }
    QString input = text();
    int pos = 0;
    // setText() lets Intermediate text through, so a value out of range is caught here.
    if (m_validator.validate(input, pos) != QValidator::Acceptable) {
        m_validator.fixup(input);
        setText(input);
    }
    if (m_dragMode) {
        // Read-only is the resting state of drag mode: mouseMoveEvent() steps only while it holds,
        // and a plain click lifts it.
        setReadOnly(true);
        setCursor(Qt::SizeHorCursor);
    }
}

// The margins are pixels of the current font, so this must run again when font, label, its
// visibility or unit changes.
void QLineEditExt::updateTextMargins()
{
    if (m_label.isEmpty() && m_unit.isEmpty())
        return;
    const QFontMetrics metrics(font());
    setTextMargins(metrics.horizontalAdvance(shownLabel()), 0, metrics.horizontalAdvance(m_unit), 0);
}

bool QLineEditExt::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        // Accepting the touch begin makes Qt deliver the updates and the end of that touch here
        // too.
        event->accept();
        const auto* touch = static_cast<QTouchEvent*>(event);
        const QList<QTouchEvent::TouchPoint>& points = touch->touchPoints();
        if (event->type() == QEvent::TouchCancel || points.isEmpty())
            return true;
        const QTouchEvent::TouchPoint& first = points.first();
        const QPointF moved = first.pos() - first.startPos();
        // Only a release at the very point of the press is a tap; the tolerance covers rounding,
        // not a finger's drift.
        if (first.state() == Qt::TouchPointReleased && std::abs(moved.x()) < 1e-12
            && std::abs(moved.y()) < 1e-12 && isEnabled()) {
            // A tap asks the platform's input method for its on-screen keyboard.
            QGuiApplication::inputMethod()->show();
            m_keyboardOpened = true;
        }
        if (points.size() == 1 && first.state() == Qt::TouchPointPressed)
            m_pixelsPerStep = m_touchPixelsPerStep;
        if (points.size() == 1 && first.state() == Qt::TouchPointReleased)
            m_pixelsPerStep = m_mousePixelsPerStep;
        return true;
    }
    default:
        return QLineEdit::event(event);
    }
}

void QLineEditExt::mousePressEvent(QMouseEvent* event)
{
    // mouseMoveEvent() measures from this point, and a count still at 0 lets mouseReleaseEvent()
    // recognise a click.
    m_pressPosition = event->pos();
    m_dragCount = 0;
    QLineEdit::mousePressEvent(event);
}

void QLineEditExt::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isReadOnly()) {
        event->accept();
        return;
    }
    // A click opens the field for typing with the number selected; after a drag, returnPressed
    // reports the end as Enter would. The count is net travel, so a drag that came back to its
    // start ends as a click.
    if (m_dragCount == 0) {
        setReadOnly(false);
        selectAll();
        QLineEdit::mouseReleaseEvent(event);
    } else {
        emit returnPressed();
    }
}

void QLineEditExt::mouseDoubleClickEvent(QMouseEvent*)
{
    resetToDefault();
}

void QLineEditExt::mouseMoveEvent(QMouseEvent* event)
{
    if (!isReadOnly()) {
        QLineEdit::mouseMoveEvent(event);
        return;
    }
    // Mouse tracking also reports moves with no button down, and a distance of 0 would break the
    // division below.
    if (event->buttons() != Qt::LeftButton || m_pixelsPerStep <= 0)
        return;
    // Rightward and upward travel both count up; one step per event at most.
    const int count = ((event->pos().x() - m_pressPosition.x()) + (m_pressPosition.y() - event->pos().y()))
        / m_pixelsPerStep;
    // With 8 pixels per step, 17 right and 3 up give (17 + 3) / 8 = 2. Coming from 0 that is one
    // step, and the count still becomes 2, so the skipped step is not made up.
    if (count > m_dragCount)
        stepUp();
    else if (count < m_dragCount)
        stepDown();
    m_dragCount = count;
}

void QLineEditExt::wheelEvent(QWheelEvent* event)
{
    m_wheelAccumulator += event->angleDelta().y() - event->angleDelta().x();
    // An ordinary wheel notch reports 120 and makes one step; smaller movements add up first.
    // Clearing the sum drops any excess.
    if (m_wheelAccumulator >= 60) {
        stepUp();
        m_wheelAccumulator = 0;
    } else if (m_wheelAccumulator <= -60) {
        stepDown();
        m_wheelAccumulator = 0;
    }
    // Left unaccepted, so an enclosing scroll area still scrolls.
    QWidget::wheelEvent(event);
}

void QLineEditExt::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up)
        stepUp();
    else if (event->key() == Qt::Key_Down)
        stepDown();
    QLineEdit::keyPressEvent(event);
}

void QLineEditExt::focusInEvent(QFocusEvent* event)
{
    // A mouse click leaves the choice to the release: a drag keeps the field read-only.
    if (event->reason() != Qt::MouseFocusReason) {
        setReadOnly(false);
        selectAll();
    }
    QLineEdit::focusInEvent(event);
}

// Places the bar from 0 to 1 by the same rule as the steps, so on a curve equal steps move it
// equally.
double QLineEditExt::barFraction(double v) const
{
    double f = 0.0;
    const double span = m_maximum - m_minimum;
    if (m_step != 0.0) {
        f = (v - m_minimum) / span;
    } else if (m_stepCount != 0) {
        f = std::pow((v - m_minimum) / span, 1.0 / m_curveExponent);
    } else if (!m_values.isEmpty()) {
        const int n = m_fineValues.size();
        // The index sets the position: in 1, 2, 5 the value 2 gives 1 / 2 = 0.5. A value above the
        // list keeps i = n, here 3 / 2, which the final clamp cuts to 1.
        int i = n;
        for (int k = 0; k < n; ++k) {
            if (m_fineValues.at(k) >= v) {
                i = k;
                break;
            }
        }
        f = n > 1 ? double(i) / (n - 1) : 0.0;
    }
    // An empty range divides by zero, and a value below a curve's minimum can give NaN; both put
    // the bar at 0.
    if (!std::isfinite(f))
        return 0.0;
    return std::clamp(f, 0.0, 1.0);
}

void QLineEditExt::paintEvent(QPaintEvent* event)
{
    const QMargins margins = contentsMargins();
    const int x = margins.left();
    const int y = margins.top();
    const int w = width() - margins.left() - margins.right();
    const int h = height() - margins.top() - margins.bottom();

    if (m_valueBar) {
        const QColor background = palette().color(backgroundRole());
        if (background.rgba() != 0) {
            // From here on the field paints its own background, under the bar.
            m_barBackground = background;
            setStyleSheet(styleSheet() + QStringLiteral(" QLineEdit{background: rgba(0,0,0,0);}"));
        }
        // This painter ends with the block, since the base class opens its own on the same widget
        // below.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, false);
        const double f = barFraction(value());
        if (m_barBackground.isValid())
            painter.fillRect(QRect(x, y, w, h), m_barBackground);
        const QColor bar = palette().color(QPalette::AlternateBase);
        // With a width of 200 and f = 0.5, the first style fills the left 100 pixels and the
        // second the right 100. A marker 10 wide starts at (200 - 10) * 0.5 = 95, and at f = 1
        // ends at the right edge.
        switch (m_barStyle) {
        case BarFromLeft:
            painter.fillRect(QRect(x, y, roundHalfUpToInt(w * f), h), bar);
            break;
        case BarToRight:
            painter.fillRect(QRect(x + roundHalfUpToInt(w * f), y, roundHalfUpToInt((1.0 - f) * w), h), bar);
            break;
        case BarMarker:
            painter.fillRect(QRect(x + roundHalfUpToInt((w - m_markerWidth) * f), y, m_markerWidth, h), bar);
            break;
        }
    }

    QLineEdit::paintEvent(event);

    if (m_label.isEmpty() && m_unit.isEmpty())
        return;
    const TextPlaces places = textPlaces();
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QString label = shownLabel();
    if (!label.isEmpty())
        painter.drawText(QPoint(places.label, places.baseline), label);
    if (!m_unit.isEmpty())
        painter.drawText(QPoint(places.unit, places.baseline), m_unit);
}

QLineEditExt::TextPlaces QLineEditExt::textPlaces() const
{
    // The line edit draws its text inside the style's contents rectangle
    // (frame and padding removed), within the text margins that keep room
    // for the label and the unit, and 2 pixels in from either side of them.
    // The label and the unit are drawn beside the value where it really is.
    constexpr int SideMargin = 2;
    constexpr int TopOrBottomMargin = 1;
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QMargins margins = textMargins();
    const QRect line = contents.adjusted(margins.left() + SideMargin, 0, -(margins.right() + SideMargin), 0);
    const QFontMetrics metrics(font());
    const int labelWidth = metrics.horizontalAdvance(shownLabel());
    const int valueWidth = metrics.horizontalAdvance(text());
    const int unitWidth = metrics.horizontalAdvance(m_unit);

    // A value wider than its room scrolls under the cursor; it then starts at
    // the room's left edge as far as the label and the unit are concerned.
    const int used = valueWidth + 1;
    const Qt::Alignment horizontal =
        QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
    int valueLeft = line.left();
    // For room starting at 30 and 100 wide, with used = 40, right alignment gives 30 + 100 - 40 -
    // 1 = 89 and centring 30 - (40 - 100) / 2 = 60.
    if (used <= line.width()) {
        if (horizontal & Qt::AlignRight)
            valueLeft = line.left() + line.width() - used - 1;
        else if (horizontal & Qt::AlignHCenter)
            valueLeft = line.left() - (used - line.width()) / 2;
    }

    TextPlaces places;
    const bool centred = (horizontal & Qt::AlignHCenter) != 0;
    // A centred value has its label directly in front of it, but not beyond the contents' left
    // edge; otherwise the label stays at that edge.
    places.label = centred ? std::max(contents.left(), valueLeft - labelWidth) : contents.left();
    // Unless right-aligned, the unit follows the value and stops at the right edge. QRect::right()
    // is left + width - 1, hence the + 1.
    places.unit = horizontal & Qt::AlignRight ? contents.right() + 1 - unitWidth
                                              : std::min(valueLeft + valueWidth, contents.right() + 1 - unitWidth);
    int top = contents.top() + (contents.height() - metrics.height() + 1) / 2;
    const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
    if (vertical & Qt::AlignTop)
        top = contents.top() + TopOrBottomMargin;
    else if (vertical & Qt::AlignBottom)
        top = contents.bottom() + 1 - metrics.height() - TopOrBottomMargin;
    places.baseline = top + metrics.ascent();
    return places;
}

void QLineEditExt::resizeEvent(QResizeEvent* event)
{
    updateTextMargins();
    QLineEdit::resizeEvent(event);
}

void QLineEditExt::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateTextMargins();
    QLineEdit::changeEvent(event);
}
