#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The program's 8-bit argument vector, for the options that start-up reads
// before the application object exists. An option matches a whole argument,
// byte for byte (so "-debugx" and "-DEBUG" are not "-debug").
class RawArguments
{
public:
    RawArguments(int argc, const char* const* argv);

    bool contains(const char* option) const;
    // The argument after each occurrence of `option`, in argument order; an
    // occurrence in the last position has no value and adds nothing.
    QList<QByteArray> valuesOf(const char* option) const;
    // Every argument, the program path first.
    const QList<QByteArray>& all() const { return m_arguments; }

private:
    QList<QByteArray> m_arguments;
};

// Options looked up in the application object's (Unicode) argument list by
// exact comparison of whole arguments.
namespace ListedArguments {

bool contains(const QStringList& arguments, const QString& option);
// The argument `offset` places after the first occurrence of `option`
// (offset 1 is the one right after it); empty when there is none.
QString valueAfter(const QStringList& arguments, const QString& option, int offset = 1);
// Whether the first occurrence of `option` has at least one argument after it.
bool hasValue(const QStringList& arguments, const QString& option);

} // namespace ListedArguments
