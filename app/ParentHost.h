#pragma once

#include <QString>

// The host application that started this program, recognised by the path of
// its executable.
namespace ParentHost {

// The executable of the process that started this one (the target of
// /proc/<parent id>/exe); empty when it cannot be read.
QString parentProcessPath();

// The host name for an executable path: its lower-case form is searched for
// each known host's path fragments, hosts in a fixed order, and the first
// match names the host ("Pro Tools" for a path holding "protools" or
// "pro tools"). Empty when nothing matches, an empty path included.
QString hostNameFor(const QString& executablePath);

} // namespace ParentHost
