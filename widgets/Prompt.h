#pragma once

#include <QColor>
#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// The program's modal message boxes, questions and file dialogs. Every text is
// shown as plain text (Qt::PlainText), since many come from outside (devices,
// plug-ins, files). Tests install a responder that answers in place of a
// person; it sees each request and returns the button "pressed" (and sets the
// check box's state, when the request has one), a file responder that
// returns the chosen file or folder name, and a colour responder that returns
// the chosen colour. GUI thread only.
class Prompt
{
public:
    enum class Kind { Information, Warning, Critical, Question };

    struct Request
    {
        Kind kind = Kind::Information;
        QWidget* parent = nullptr;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        // A check box below the text ("Don't ask again") when not empty. Its
        // state goes in through checkBoxChecked and comes back there, whatever
        // button ends the box; null: the box starts unchecked and its state
        // is not wanted.
        QString checkBoxText;
        bool* checkBoxChecked = nullptr;
    };

    using Responder = std::function<QMessageBox::StandardButton(const Request&)>;

    // An empty responder restores the real message boxes.
    static void setResponder(Responder responder);

    static QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text);
    static QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text);
    static QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text);
    static QMessageBox::StandardButton question(
        QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    static QMessageBox::StandardButton ask(const Request& request);

    // Folder: an existing folder, the filter unused.
    enum class FileMode { Open, Save, Folder };

    struct FileRequest
    {
        FileMode mode = FileMode::Open;
        QWidget* parent = nullptr;
        QString caption;
        QString directory;
        QString filter;
        // In: the filter to preselect among `filter`'s ";;"-separated
        // entries; out: the entry the user chose. Null: no filter choice.
        QString* selectedFilter = nullptr;
    };

    // Returns the chosen file name, empty when the request was cancelled;
    // a test responder may write the chosen filter into selectedFilter.
    using FileResponder = std::function<QString(const FileRequest&)>;

    // An empty responder restores the platform's file dialogs.
    static void setFileResponder(FileResponder responder);

    // An existing file to read; empty when none was chosen.
    static QString openFileName(QWidget* parent, const QString& caption, const QString& directory,
                                const QString& filter);
    // A file to write (the platform's dialog confirms replacing one); empty
    // when none was given. With `selectedFilter`, the dialog preselects the
    // filter it names and writes back the one chosen.
    static QString saveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                const QString& filter, QString* selectedFilter = nullptr);
    // An existing folder, starting at `directory`; empty when none was
    // chosen.
    static QString existingFolder(QWidget* parent, const QString& caption, const QString& directory);
    static QString askFileName(const FileRequest& request);

    struct ColorRequest
    {
        QWidget* parent = nullptr;
        QString title;
        QColor initial;
    };

    // Returns the chosen colour, invalid when the request was cancelled.
    using ColorResponder = std::function<QColor(const ColorRequest&)>;

    // An empty responder restores the platform's colour dialog.
    static void setColorResponder(ColorResponder responder);

    // The colour dialog (no options) starting at `initial`; an invalid
    // colour when the user cancelled.
    static QColor color(QWidget* parent, const QString& title, const QColor& initial);
};
