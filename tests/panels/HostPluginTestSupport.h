#pragma once

// A program's workstation bundle beside two workstation plug-in folders, all
// in a temporary folder, for the installer and the pages that use it.

#include "tests/support/AppPropertyScope.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QVariantHash>

namespace HostPluginTest {

inline const QString Bundle = QStringLiteral("Korvane.aaxplugin");

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// An installation's bundle folder and two workstation folders, all below a
// temporary folder, named by the settings while the object lives. The
// workstation folders are not created until a test asks for them.
class Installation
{
public:
    explicit Installation(bool withIncludeSetting = true)
    {
        QDir().mkpath(source());
        writeFile(source() + "/" + Bundle + "/Contents/x64/loader.so", "loader");
        writeFile(source() + "/" + Bundle + "/Contents/Info.plist", "info");
        if (withIncludeSetting) {
            // The setting's path is taken relative to the folder above the program's.
            const QString above = QFileInfo(QCoreApplication::applicationDirPath() + "/..").canonicalFilePath();
            QVariantHash include;
            include.insert("source", "bin/${platform}");
            include.insert("path", QDir(above).relativeFilePath(QFileInfo(source()).canonicalFilePath()));
            include.insert("content", QString());
            m_properties.set("include@aaxplugin", include);
        } else {
            m_properties.set("include@aaxplugin", QVariant());
        }
        m_properties.set("avidfolder@x64", x64());
        m_properties.set("avidfolder@x86", x86());
    }

    QString path(const QString& name) const { return m_root.filePath(name); }
    QString source() const { return path("AAXPlugin"); }
    QString x64() const { return path("Plug-Ins 64"); }
    QString x86() const { return path("Plug-Ins 32"); }
    void set(const char* name, const QVariant& value) { m_properties.set(name, value); }

    // "absent", "folder", "installed" (a full copy), "link" (a link of the
    // bundle's name to a folder elsewhere) or "empty" (the setting is "").
    bool prepare(const char* setting, const QString& folder, const QString& state)
    {
        if (state == "empty") {
            set(setting, QString());
            return true;
        }
        if (state == "absent")
            return true;
        if (!QDir().mkpath(folder))
            return false;
        if (state == "installed")
            return writeFile(folder + "/" + Bundle + "/Contents/x64/loader.so", "loader")
                   && writeFile(folder + "/" + Bundle + "/Contents/Info.plist", "info");
        if (state == "link")
            return writeFile(path("elsewhere/kept.txt"), "kept")
                   && QFile::link(path("elsewhere"), folder + "/" + Bundle);
        return state == "folder";
    }

private:
    QTemporaryDir m_root;
    TestSupport::AppPropertyScope m_properties;
};

} // namespace HostPluginTest
