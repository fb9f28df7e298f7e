/*
 * Shows a proposed time range as two texts and parses the edited texts back into a Range. One
 * Convert member does both directions, so a text is read in the unit it was written in. It works
 * on the dialog's own copies of the format and transform, which do not change while the dialog is
 * open.
 */
#include "dialogs/TimeEditDialog.h"

#include "widgets/QLineEditExt.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The texts keep the edit manager's translation context, where they began.
QString translated(const char* text)
{
    return QCoreApplication::translate("DataManager", text);
}

} // namespace

// m_convert takes the addresses of m_format and m_transform, so both must stay declared before it
// in the class.
TimeEditDialog::TimeEditDialog(const QString& title, const SamplingFormat& format,
                               const TransformSettings& transform, int timeUnit, Range proposed, QWidget* parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_format(format),
      m_transform(transform),
      // Only the time texts are used.
      m_convert(&m_format, &m_transform, timeUnit, Convert::PowerNormalized, Convert::FreqHertz,
                Convert::ScaleLinear, Convert::FilteringLinear)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    // The fields and labels get no parent here; the layout hands them to the dialog when they are
    // added.
    m_start = new QLineEditExt(m_convert.timeText(double(proposed.start)));
    m_start->setObjectName(QStringLiteral("start"));
    m_length = new QLineEditExt(m_convert.timeText(double(proposed.length)));
    m_length->setObjectName(QStringLiteral("length"));
    layout->addWidget(new QLabel(translated("Start:")));
    layout->addWidget(m_start);
    layout->addWidget(new QLabel(translated("Length:")));
    layout->addWidget(m_length);

    auto* ok = new QPushButton(translated("OK"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(translated("Cancel"), this);
    layout->addWidget(ok);
    layout->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Both texts are parsed at the time of the call, and one that gives no value discards the whole
// range, so a caller never gets a start without its length.
std::optional<Range> TimeEditDialog::range() const
{
    const std::optional<qint64> start = m_convert.timeFromText(m_start->text());
    const std::optional<qint64> length = m_convert.timeFromText(m_length->text());
    if (!start || !length)
        return std::nullopt;
    return Range{*start, *length};
}
