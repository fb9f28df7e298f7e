#pragma once

#include "pluginapi/MetaData.h"

#include <QDialog>
#include <QList>
#include <QString>

class QTableWidget;

// The "Information" dialog in which the user edits a project's RIFF INFO
// metadata: one row of the field set chosen by the channels type (audio: 17
// fields with translated labels, "ecg": 23 fields with English labels, any
// other type: none), then one row for every other key already present, in
// the hash's own order, labelled by its key. Any text is accepted.
// GUI thread only; the caller runs it modally and reads metaData() after OK.
class MetaDataDialog : public QDialog
{
    Q_OBJECT

public:
    struct Field
    {
        QString key;         // four-character INFO tag
        QString label;       // as shown (audio labels translated)
        QString description; // tooltip, never translated
    };

    // `channelsType` is compared exactly with "audio" and "ecg".
    MetaDataDialog(const MetaData& metaData, const QString& channelsType, QWidget* parent = nullptr);

    static QList<Field> fieldSet(const QString& channelsType);

    QTableWidget* table() const { return m_table; }

    // Every row's text under its key; empty texts are kept, so every field of
    // the set has an entry.
    MetaData metaData() const;

private:
    void appendRow(const QString& key, const QString& label, const QString& description, const QString& text);

    QTableWidget* m_table = nullptr;
};
