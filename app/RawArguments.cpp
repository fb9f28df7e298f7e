/*
 * Looks up command-line options in two forms of the argument list: a private copy of the raw
 * bytes, and the string list a caller passes in. Neither knows which options take a value, so a
 * value equal to an option's name counts as that option.
 */
#include "app/RawArguments.h"

RawArguments::RawArguments(int argc, const char* const* argv)
{
    // The bytes are copied, so later changes to argv do not show here.
    for (int i = 0; i < argc; ++i)
        m_arguments.append(QByteArray(argv[i]));
}

bool RawArguments::contains(const char* option) const
{
    return m_arguments.contains(QByteArray(option));
}

QList<QByteArray> RawArguments::valuesOf(const char* option) const
{
    QList<QByteArray> values;
    // Stops one short of the end so that i + 1 stays valid. For "prog -s -s x", the option "-s"
    // yields "-s" and then "x".
    for (int i = 0; i + 1 < m_arguments.size(); ++i) {
        if (m_arguments.at(i) == option)
            values.append(m_arguments.at(i + 1));
    }
    return values;
}

bool ListedArguments::contains(const QStringList& arguments, const QString& option)
{
    return arguments.contains(option);
}

QString ListedArguments::valueAfter(const QStringList& arguments, const QString& option, int offset)
{
    const int index = arguments.indexOf(option);
    // With three arguments and the option at index 1, offset 1 reads index 2, and offset 2 gives
    // an empty string.
    if (index < 0 || index + offset >= arguments.size())
        return QString();
    return arguments.at(index + offset);
}

bool ListedArguments::hasValue(const QStringList& arguments, const QString& option)
{
    const int index = arguments.indexOf(option);
    return index >= 0 && index + 1 < arguments.size();
}
