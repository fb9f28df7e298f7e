#pragma once

// The settings a new project reads, with the values the program ships, as
// application properties, for tests and benchmarks that build projects
// without the settings resource; also the file extensions, the session id
// and the brush tools' preview limit that start-up provides.

#include <QCoreApplication>
#include <QVariant>

#include <utility>

namespace TestSupport {

inline const std::pair<const char*, const char*>* projectDefaults(int* count)
{
    static const std::pair<const char*, const char*> defaults[] = {
        {"sampletype", "real"},
        {"channelstype", "audio"},
        {"defaultsamplerate", "48000"},
        {"defaultchannels", "1"},
        {"defaultprojectsizems", "10000"},
        {"defaultwindow", "Blackman-Harris"},
        {"defaulttransformsize", "2048"},
        {"defaultoverlap", "2"},
        {"timeoverlapratio", "4"},
        {"defaulttimeunit", "Decimal"},
        {"defaultpowerunit", "Decibel"},
        {"defaultfrequnit", "Hertz"},
        {"defaultfreqscale", "Mel"},
        {"defaultfiltering", "Cubic"},
        {"defaultgridenable", "false"},
        {"defaultmarkerenable", "true"},
        {"defaultspectralmarkerenable", "true"},
        {"defaultlockspectrogram", "false"},
        {"defaultlockwaveform", "true"},
        {"defaultsnapenable", "false"},
        {"defaultcomposite", "false"},
        {"defaultlowdb", "-90"},
        {"defaulthighdb", "-18"},
        {"defaultgamma", ".5"},
        {"defaultsharpness", "0"},
        {"defaultcolormap", "CubeHelix9"},
        {"waveformdisplay", "0.15"},
        {"fileextension", "kvp"},
        {"backupextension", "kvx"},
        {"sessionid", "2024.01.02-03.04.05.006"},
        {"wysiwyglimit", "2000000"},
    };
    *count = int(sizeof(defaults) / sizeof(defaults[0]));
    return defaults;
}

// Sets every default above as an application property (as text, the way
// the settings resource gives them); with `keepSet`, a property that is
// already set stays as it is.
inline void setProjectDefaults(bool keepSet = false)
{
    QCoreApplication* application = QCoreApplication::instance();
    int count = 0;
    const auto* defaults = projectDefaults(&count);
    for (int i = 0; i < count; ++i) {
        if (keepSet && application->property(defaults[i].first).isValid())
            continue;
        application->setProperty(defaults[i].first, QString::fromLatin1(defaults[i].second));
    }
}

} // namespace TestSupport
