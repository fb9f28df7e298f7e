/*
 * Edits a metadata map as a table with one text field per key. The constructor first lists the
 * predefined fields of the channels type, then the map's remaining keys, and appendRow stores each
 * key in the row's header item. metaData rebuilds a map from the headers and fields, so the
 * caller's map is never modified and the result has to be read from the dialog after it is
 * accepted.
 */
#include "dialogs/MetaDataDialog.h"

#include "widgets/QLineEditExt.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>

namespace {

// One predefined row: the key used in the map, the label shown as row header and the description
// shown as tool tip. Plain pointers to literals let the tables below be simple constant arrays.
struct FieldText
{
    const char* key;
    const char* label;
    const char* description;
};

// The array order is the order of the rows. QT_TRANSLATE_NOOP only marks a label for translation,
// and fieldSet looks it up later; the descriptions are not marked and appear as written here.
const FieldText AudioFields[] = {
    {"ICRD", QT_TRANSLATE_NOOP("DataManager", "Creation Date"),
     "Specifies the date the subject of the file was created."},
    {"IENG", QT_TRANSLATE_NOOP("DataManager", "Engineer"), "Stores the name of the engineer who worked on the file."},
    {"ISFT", QT_TRANSLATE_NOOP("DataManager", "Software"),
     "Identifies the name of the software package usd to create the file."},
    {"INAM", QT_TRANSLATE_NOOP("DataManager", "Name/Title"), "Stores the title of the subject of the file."},
    {"IART", QT_TRANSLATE_NOOP("DataManager", "Artist"), "List the artist of the original subject of the file."},
    {"ICOP", QT_TRANSLATE_NOOP("DataManager", "Copyright"), "Records the copyright information for the file."},
    {"ICMT", QT_TRANSLATE_NOOP("DataManager", "Comments"),
     "Provides general comments about the file or the subject of the file."},
    {"ISRC", QT_TRANSLATE_NOOP("DataManager", "Source/Album"), "Identifies the source of original copy of the file."},
    {"TRCK", QT_TRANSLATE_NOOP("DataManager", "Track"), "Identifies the track number from the original source media."},
    {"IGNR", QT_TRANSLATE_NOOP("DataManager", "Genre"), "Describes the original work."},
    {"ITCH", QT_TRANSLATE_NOOP("DataManager", "Technician"),
     "Identifies the technician who digitized the subject file."},
    {"IKEY", QT_TRANSLATE_NOOP("DataManager", "Keywords"),
     "Provides a list of keywords that refer to the file or subject of the file."},
    {"TURL", QT_TRANSLATE_NOOP("DataManager", "URL"), "Associates a web address with the file."},
    {"ISBJ", QT_TRANSLATE_NOOP("DataManager", "Subject"), "Describes the contents of the file."},
    {"LOCA", QT_TRANSLATE_NOOP("DataManager", "Location"), "Indicates where the subject of the file was recorded."},
    {"TVER", QT_TRANSLATE_NOOP("DataManager", "Version"), "Track versioning."},
    {"TORG", QT_TRANSLATE_NOOP("DataManager", "Organization"), "Name of the organization producing the track."},
};

// Labels here are unmarked, and fieldSet uses them untranslated. Some keys are shared with the
// audio table under another label, for example ICRD and ITCH, so a label can be found only when
// the channels type is known.
const FieldText EcgFields[] = {
    {"ICRD", "Record Date", "Specifies the date file was created (yyyy-MM-dd HH:mm:ss)."},
    {"ITZN", "Record Timezone", "Identifies the timezone."},
    {"IPHS", "Record Physician", "Identifies the physician."},
    {"ITCH", "Record Technician", "Identifies the technician who recorded the file."},
    {"IINS", "Record Institution", "Identifies the institution where the file was recorded."},
    {"IRID", "Record ID", "Identifies the record."},
    {"IPNM", "Patient Name", "Identifies the patient name."},
    {"IPID", "Patient ID", "Identifies the patient."},
    {"IPBD", "Patient Birthday", "Specifies the patient birthday (yyyy-MM-dd)."},
    {"IPWT", "Patient Weight", "Specifies the patient weight (in kg)."},
    {"IPHT", "Patient Height", "Specifies the patient weight (in cm)."},
    {"IPGD", "Patient Gender", "Specifies the gender of the patient."},
    {"IPHN", "Patient Handedness", "Specifies the handedness of the patient."},
    {"IPSK", "Patient Smoking", "Specifies if the patient is smoking."},
    {"IPAL", "Patient Alcohol Abuse", "Specifies if the patient is abusing alcohol."},
    {"IPDG", "Patient Drug Abuse", "Specifies if the patient is abusing drugs."},
    {"IPMD", "Patient Medication", "Specifies if the patient is under medication."},
    {"IMNM", "Manufacturer Name", "Specifies the manufacturer name."},
    {"IMMD", "Manufacturer Model", "Specifies the manufacturer model."},
    {"IMVS", "Manufacturer Version", "Specifies the manufacturer version."},
    {"IMSN", "Manufacturer Serial", "Specifies the manufacturer serial."},
    {"IIND", "Indications", "Provides indications about the file or the subject of the file."},
    {"ICMT", "Comments", "Provides general comments about the file or the subject of the file."},
};

// The context must match the one in the QT_TRANSLATE_NOOP marks for the lookup to find anything.
QString translated(const char* text)
{
    return QCoreApplication::translate("DataManager", text);
}

} // namespace

QList<MetaDataDialog::Field> MetaDataDialog::fieldSet(const QString& channelsType)
{
    // The type is compared exactly, including case. Any other type gives an empty list, and the
    // dialog then shows just the keys present in the map, labelled by themselves.
    QList<Field> fields;
    if (channelsType == QLatin1String("audio")) {
        for (const FieldText& field : AudioFields)
            fields.append({QLatin1String(field.key), translated(field.label), QLatin1String(field.description)});
    } else if (channelsType == QLatin1String("ecg")) {
        for (const FieldText& field : EcgFields)
            fields.append({QLatin1String(field.key), QLatin1String(field.label), QLatin1String(field.description)});
    }
    return fields;
}

MetaDataDialog::MetaDataDialog(const MetaData& metaData, const QString& channelsType, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(translated(QT_TRANSLATE_NOOP("DataManager", "Information")));
    setFixedSize(500, 600);

    m_table = new QTableWidget(0, 1, this);
    m_table->horizontalHeader()->hide();
    // The hidden header still controls the column's width, so the single column fills the table.
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->show();

    auto* ok = new QPushButton(translated(QT_TRANSLATE_NOOP("DataManager", "OK")), this);
    auto* cancel = new QPushButton(translated(QT_TRANSLATE_NOOP("DataManager", "Cancel")), this);
    ok->setDefault(true);
    ok->setObjectName(QStringLiteral("ok"));
    cancel->setObjectName(QStringLiteral("cancel"));

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_table, 0, 0, 1, 2);
    layout->addWidget(ok, 1, 0);
    layout->addWidget(cancel, 1, 1);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Remembers the keys that already have a row. Without it a predefined key that is also in the
    // map would get two rows competing for one entry when the map is rebuilt.
    QSet<QString> shown;
    for (const Field& field : fieldSet(channelsType)) {
        // A key missing from the map gives an empty text, so predefined fields appear even when
        // unset and can be filled in.
        appendRow(field.key, field.label, field.description, metaData.value(field.key));
        shown.insert(field.key);
    }
    // Keys outside the predefined set are shown as well, otherwise they would be lost on reading
    // back. For audio and a map with INAM and XYZ, the 17 predefined rows come first, INAM among
    // them, and XYZ follows as row 18.
    for (auto it = metaData.cbegin(); it != metaData.cend(); ++it) {
        if (!shown.contains(it.key()))
            appendRow(it.key(), it.key(), it.key(), it.value());
    }
}

void MetaDataDialog::appendRow(const QString& key, const QString& label, const QString& description,
                               const QString& text)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    auto* header = new QTableWidgetItem(label);
    // The visible header is a label, possibly translated, and cannot be turned back into the key,
    // so the key is kept next to it for metaData.
    header->setData(Qt::UserRole, key);
    header->setToolTip(description);
    m_table->setVerticalHeaderItem(row, header);
    auto* field = new QLineEditExt(text, this);
    field->setToolTip(description);
    // The table takes ownership of the field.
    m_table->setCellWidget(row, 0, field);
}

MetaData MetaDataDialog::metaData() const
{
    MetaData result;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem* header = m_table->verticalHeaderItem(row);
        const auto* field = qobject_cast<const QLineEdit*>(m_table->cellWidget(row, 0));
        // Empty fields are inserted too. An empty map shown for audio and accepted unedited comes
        // back with 17 keys and empty texts, so the result may differ from the input although
        // nothing was typed.
        if (header && field)
            result.insert(header->data(Qt::UserRole).toString(), field->text());
    }
    return result;
}
