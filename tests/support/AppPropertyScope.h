#pragma once

// Application properties set for the lifetime of the object (the display's
// settings such as "maxtexsize"); each property gets its previous value, or
// none, back at the end.

#include <QByteArray>
#include <QCoreApplication>
#include <QVariant>

#include <initializer_list>
#include <utility>
#include <vector>

namespace TestSupport {

class AppPropertyScope
{
public:
    AppPropertyScope() = default;
    AppPropertyScope(std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        for (const auto& value : values)
            set(value.first, value.second);
    }
    ~AppPropertyScope()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            QCoreApplication::instance()->setProperty(it->first.constData(), it->second);
    }
    AppPropertyScope(const AppPropertyScope&) = delete;
    AppPropertyScope& operator=(const AppPropertyScope&) = delete;

    // An invalid QVariant removes the property while the scope lasts.
    void set(const char* name, const QVariant& value)
    {
        QCoreApplication* application = QCoreApplication::instance();
        m_saved.emplace_back(QByteArray(name), application->property(name));
        application->setProperty(name, value);
    }

private:
    std::vector<std::pair<QByteArray, QVariant>> m_saved;
};

} // namespace TestSupport
