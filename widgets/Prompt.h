#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// The program's modal message boxes and questions. Every text is shown as
// plain text (Qt::PlainText), since many come from outside (devices, plug-ins,
// files). Tests install a responder that answers in place of a person; it sees
// each request and returns the button "pressed". GUI thread only.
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
};
