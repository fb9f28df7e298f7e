/*
 * Keeps the rules in one function-local list and hands Qt the newline-joined whole on each add,
 * even for a rule already listed.
 */
#include "core/LogFilterRules.h"

#include <QLoggingCategory>

namespace {

QStringList& rules()
{
    static QStringList s_rules;
    return s_rules;
}

} // namespace

void addLogFilterRule(const QString& rule)
{
    if (!rules().contains(rule))
        rules().append(rule);
    QLoggingCategory::setFilterRules(rules().join(QLatin1Char('\n')));
}

QStringList logFilterRules()
{
    return rules();
}
