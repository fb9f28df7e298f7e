#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

// Stored shortcut texts: zero or more key sequences in portable text,
// separated by "; ". Parsing keeps the order and drops empty parts and parts
// that name an unknown key, so a damaged text never yields a key nobody
// typed.
QList<QKeySequence> parseKeySequences(const QString& text);
