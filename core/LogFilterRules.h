#pragma once

#include <QString>
#include <QStringList>

// The process's logging filter rules ("category.type=false" lines).
// QLoggingCategory::setFilterRules replaces every earlier rule, so the parts
// of the program add their rules here, and the whole set is applied each
// time. A rule given twice is kept once. GUI thread only.
void addLogFilterRule(const QString& rule);

// The rules added so far, in the order they were first added.
QStringList logFilterRules();
