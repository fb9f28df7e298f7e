/*
 * Puts modal questions to the user and returns the answers, or hands them to an installed function
 * instead. Each of the three kinds (message box, file name, colour) has its own responder slot,
 * which is looked up at the moment of the call. The short message and file helpers only fill in a
 * request and pass it to ask() or askFileName(), so the choice between responder and real dialog
 * is made there once for them; color() makes its own.
 */
#include "widgets/Prompt.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>

namespace {

// The slot is created at first use and returned by reference, so the setter can assign to the same
// object that ask() tests and calls.
Prompt::Responder& responder()
{
    static Prompt::Responder s_responder;
    return s_responder;
}

Prompt::FileResponder& fileResponder()
{
    static Prompt::FileResponder s_fileResponder;
    return s_fileResponder;
}

Prompt::ColorResponder& colorResponder()
{
    static Prompt::ColorResponder s_colorResponder;
    return s_colorResponder;
}

// Information leaves the switch and shares the final return, which also gives any value outside
// the enumeration an icon.
QMessageBox::Icon iconOf(Prompt::Kind kind)
{
    switch (kind) {
    case Prompt::Kind::Warning:
        return QMessageBox::Warning;
    case Prompt::Kind::Critical:
        return QMessageBox::Critical;
    case Prompt::Kind::Question:
        return QMessageBox::Question;
    case Prompt::Kind::Information:
        break;
    }
    return QMessageBox::Information;
}

} // namespace

void Prompt::setResponder(Responder answer)
{
    responder() = std::move(answer);
}

QMessageBox::StandardButton Prompt::ask(const Request& request)
{
    // A responder takes over completely: no box is built, so it has to write the check box's state
    // through the request itself.
    if (responder())
        return responder()(request);
    QMessageBox box(iconOf(request.kind), request.title, request.text, request.buttons, request.parent);
    // Without this, Qt would guess the format, and a text such as "<b>x</b>" would show as bold
    // instead of as written.
    box.setTextFormat(Qt::PlainText);
    if (request.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(request.defaultButton);
    QCheckBox* checkBox = nullptr;
    if (!request.checkBoxText.isEmpty()) {
        // The box owns the check box and lives on this stack frame, so the pointer is good until
        // the function returns.
        checkBox = new QCheckBox(request.checkBoxText, &box);
        checkBox->setChecked(request.checkBoxChecked && *request.checkBoxChecked);
        box.setCheckBox(checkBox);
    }
    const auto answer = QMessageBox::StandardButton(box.exec());
    // The state has to be read here, before the box and its check box are destroyed.
    if (checkBox && request.checkBoxChecked)
        *request.checkBoxChecked = checkBox->isChecked();
    return answer;
}

QMessageBox::StandardButton Prompt::information(QWidget* parent, const QString& title, const QString& text)
{
    // The request is filled by position, here and in the helpers below, so the order of the fields
    // in Request must not change without them.
    return ask({Kind::Information, parent, title, text, QMessageBox::Ok, QMessageBox::NoButton, QString(), nullptr});
}

QMessageBox::StandardButton Prompt::warning(QWidget* parent, const QString& title, const QString& text)
{
    return ask({Kind::Warning, parent, title, text, QMessageBox::Ok, QMessageBox::NoButton, QString(), nullptr});
}

QMessageBox::StandardButton Prompt::critical(QWidget* parent, const QString& title, const QString& text)
{
    return ask({Kind::Critical, parent, title, text, QMessageBox::Ok, QMessageBox::NoButton, QString(), nullptr});
}

QMessageBox::StandardButton Prompt::question(QWidget* parent, const QString& title, const QString& text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton)
{
    return ask({Kind::Question, parent, title, text, buttons, defaultButton, QString(), nullptr});
}

void Prompt::setFileResponder(FileResponder answer)
{
    fileResponder() = std::move(answer);
}

QString Prompt::askFileName(const FileRequest& request)
{
    if (fileResponder())
        return fileResponder()(request);
    // Folder mode is settled first because its dialog takes neither a filter nor a place to return
    // one.
    if (request.mode == FileMode::Folder)
        return QFileDialog::getExistingDirectory(request.parent, request.caption, request.directory);
    if (request.mode == FileMode::Save)
        return QFileDialog::getSaveFileName(request.parent, request.caption, request.directory, request.filter,
                                            request.selectedFilter);
    return QFileDialog::getOpenFileName(request.parent, request.caption, request.directory, request.filter,
                                        request.selectedFilter);
}

QString Prompt::openFileName(QWidget* parent, const QString& caption, const QString& directory,
                             const QString& filter)
{
    // The selected filter is left out and keeps its null default.
    return askFileName({FileMode::Open, parent, caption, directory, filter});
}

QString Prompt::saveFileName(QWidget* parent, const QString& caption, const QString& directory,
                             const QString& filter, QString* selectedFilter)
{
    return askFileName({FileMode::Save, parent, caption, directory, filter, selectedFilter});
}

QString Prompt::existingFolder(QWidget* parent, const QString& caption, const QString& directory)
{
    return askFileName({FileMode::Folder, parent, caption, directory, QString()});
}

void Prompt::setColorResponder(ColorResponder answer)
{
    colorResponder() = std::move(answer);
}

QColor Prompt::color(QWidget* parent, const QString& title, const QColor& initial)
{
    if (colorResponder())
        return colorResponder()({parent, title, initial});
    return QColorDialog::getColor(initial, parent, title);
}
